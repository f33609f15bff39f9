#include "biometrics/calidad_huella.h"

#include "biometrics/nfiq/nfiq.h"

#include <new>
#include <vector>

namespace kez {

namespace {

bool calidadCargada = false;
bool wsqCargada = false;

}  // namespace

bool LoadQualityLibrary()
{
    calidadCargada = true;
    return calidadCargada;
}

bool LoadWsqLibrary()
{
    wsqCargada = true;
    return wsqCargada;
}

bool QualityLibraryLoaded() { return calidadCargada; }
bool WsqLibraryLoaded() { return wsqCargada; }

bool FetchQualityLibrary() { return false; }

int GradeFinger(const wsq::Image& picture, int& quality)
{
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < std::size_t(picture.width) * std::size_t(picture.height))
        return kFaltaImagen;
    // The grading is linked in: a library not loaded yet is loaded here, never fetched.
    if (!calidadCargada && !LoadQualityLibrary())
        return kFaltaBiblioteca;
    try {
        const int ancho = picture.width / 4 * 4;
        const int alto = picture.height;
        std::vector<std::uint8_t> buffer(std::size_t(ancho) * std::size_t(alto));
        for (int y = 0; y < alto; ++y)
            std::copy_n(picture.pixels.begin() + std::ptrdiff_t(y) * picture.width, ancho,
                        buffer.begin() + std::ptrdiff_t(y) * ancho);
        const nfiq::Result r = nfiq::grade(buffer.data(), ancho, alto);
        quality = r.grade;
        return r.code;
    } catch (const std::bad_alloc&) {
        return kFaltaMemoria;
    }
}

QString textoResultado(int status)
{
    switch (status) {
    case kImagenVacia: return QStringLiteral("Imagen vacía");
    case kFaltanMinucias: return QStringLiteral("Faltan minucias");
    case kFaltaBiblioteca: return QStringLiteral("ERROR: Falta GBNFIQ.DLL");
    case kFaltaImagen: return QStringLiteral("Falta cargar la imagen");
    case kFaltaMemoria: return QStringLiteral("Falta memoria para procesar la imagen");
    default: return QString();
    }
}

QString textoCalidad(int quality)
{
    switch (quality) {
    case 0: return QStringLiteral("Error: falta huella!");
    case 1: return QStringLiteral("Excelente");
    case 2: return QStringLiteral("Muy buena");
    case 3: return QStringLiteral("Buena");
    case 4: return QStringLiteral("Regular");
    case 5: return QStringLiteral("Mala");
    case kCalidadSinImpresiones: return QStringLiteral("Error: No hay impresiones");
    default: return QString();
    }
}

QString textoGrado(const EstadoDedo& dedo)
{
    QString t = QString::number(dedo.quality) + QStringLiteral(" (") + textoCalidad(dedo.quality);
    const QString r = textoResultado(dedo.status);
    if (!r.isEmpty())
        t += QStringLiteral(", ") + r;
    return t + QLatin1Char(')');
}

int promedioCalidad(const Dedos& dedos)
{
    int suma = 0, n = 0;
    for (const EstadoDedo& d : dedos)
        if (d.status == kCalificada) {
            suma += d.quality;
            ++n;
        }
    return n == 0 ? kCalidadSinImpresiones : suma / n;
}

QString nombreDedo(int n)
{
    static const char* const nombres[10] = {
        "Pulgar Derecho", "Indice Derecho", "Medio Derecho", "Anular Derecho", "Meñique Derecho",
        "Pulgar Izquierdo", "Indice Izquierdo", "Medio Izquierdo", "Anular Izquierdo", "Meñique Izquierdo",
    };
    if (n < 1 || n > 10)
        return QStringLiteral("Desconocido");
    return QString::fromUtf8(nombres[n - 1]);
}

int ShowGradeList(const QString& title, const Dedos& dedos, VistaCalidad& vista)
{
    vista.iniciar(title, 10);
    QStringList texto{title, QString()};
    vista.lineas(texto);
    for (int n = 1; n <= 10; ++n) {
        texto << nombreDedo(n) + QStringLiteral(" = ") + textoGrado(dedos[std::size_t(n - 1)]);
        vista.lineas(texto);
        vista.progreso(n);
    }
    const int promedio = promedioCalidad(dedos);
    texto[1] = QStringLiteral("Promedio = ") + QString::number(promedio) + QStringLiteral(" (") +
               textoCalidad(promedio) + QLatin1Char(')');
    vista.lineas(texto);
    vista.estado(QStringLiteral("Listo!"));
    return promedio;
}

}  // namespace kez

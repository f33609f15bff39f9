#include "biometrics/ficha/ficha.h"

#include "biometrics/imagen_gris.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <array>

namespace kez {

namespace {

constexpr std::array<LugarDedo, 10> kLugares{{
    {1095, 1510}, {1745, 1510}, {2345, 1510}, {2945, 1510}, {3530, 1510},  // right hand, upper row
    {1095, 460},  {1745, 460},  {2345, 460},  {2945, 460},  {3530, 460},   // left hand, lower row
}};

bool falla(QString* error, const QString& texto)
{
    if (error)
        *error = texto;
    return false;
}

bool leer(const QString& archivo, wsq::Image& imagen, QString* error)
{
    QFile f(archivo);
    if (!f.open(QIODevice::ReadOnly))
        return falla(error, QStringLiteral("No se puede leer %1").arg(QDir::toNativeSeparators(archivo)));
    QString motivo;
    if (!leerBmpGris(f.readAll(), imagen, &motivo))
        return falla(error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(archivo), motivo));
    return true;
}

}  // namespace

LugarDedo lugarDedo(int dedo)
{
    return kLugares.at(std::size_t(dedo - 1));
}

QString archivoFichaModelo(const QString& carpetaPrograma)
{
    const QDir carpeta(carpetaPrograma);
    for (const QString& archivo : {carpeta.filePath(QLatin1String(kArchivoFichaModelo)),
                                   carpeta.filePath(QStringLiteral("instalacion/") + QLatin1String(kArchivoFichaModelo))})
        if (QFile::exists(archivo))
            return archivo;
    return {};
}

void mezclarDedo(wsq::Image& ficha, const wsq::Image& dedo, LugarDedo lugar)
{
    const int w = dedo.width, h = dedo.height, W = ficha.width, H = ficha.height;
    // Finger pixel (i, j), j from the bottom, falls on card pixel
    // (x + i - w/2, y + j - h/2); both divisions truncate and sizes are
    // positive, so C++'s division is the one meant.
    const int x0 = lugar.x - w / 2, y0 = lugar.y - h / 2;
    for (int j = std::max(0, -y0); j < h && y0 + j < H; ++j) {
        const std::uint8_t* f = dedo.pixels.data() + std::size_t(h - 1 - j) * w;
        std::uint8_t* c = ficha.pixels.data() + std::size_t(H - 1 - (y0 + j)) * W;
        for (int i = std::max(0, -x0); i < w && x0 + i < W; ++i) {
            // F/255 x C/255 x 255 = F*C/255, never above 255. F*C/255 is
            // never exactly half-way between two levels (that would need
            // 2*F*C = 255 x odd), so rounding to nearest settles every
            // value and the tie rule never applies.
            const unsigned p = unsigned(f[i]) * c[x0 + i];
            c[x0 + i] = std::uint8_t((2 * p + 255) / 510);
        }
    }
}

bool ComposeCard(const QString& salida, const QString& prefijo, const QString& modelo, QString* error)
{
    wsq::Image ficha;
    if (!leer(modelo, ficha, error))
        return false;
    for (int n = 1; n <= 10; ++n) {
        wsq::Image dedo;
        if (leer(prefijo + QString::number(n) + QStringLiteral(".bmp"), dedo, nullptr))
            mezclarDedo(ficha, dedo, lugarDedo(n));
    }
    QSaveFile f(salida);
    if (!f.open(QIODevice::WriteOnly) || f.write(escribirBmpGris(ficha)) < 0 || !f.commit())
        return falla(error, QStringLiteral("No se puede escribir %1").arg(QDir::toNativeSeparators(salida)));
    return true;
}

}  // namespace kez

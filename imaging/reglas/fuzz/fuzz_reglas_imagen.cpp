// Any bytes as an image file: the properties, the card check and the
// document check give an answer, never a fault. A refusal shows exactly
// one message, the one of the last failing rule; an acceptance agrees with
// the bounds read back.
#include "common/dialogos.h"
#include "imaging/reglas/reglas_imagen.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

const QString& ruta()
{
    static const QString r = QStringLiteral("%1/kez-fuzz-reglas-%2.tif")
                                 .arg(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm")
                                                                : QDir::tempPath())
                                 .arg(getpid());
    return r;
}

void exigir(bool condicion)
{
    if (!condicion)
        std::abort();
}

bool iguales(const kez::PropiedadesImagen& a, const kez::PropiedadesImagen& b)
{
    return a.tipoArchivo == b.tipoArchivo && a.ancho == b.ancho && a.alto == b.alto
           && a.resolucionX == b.resolucionX && a.resolucionY == b.resolucionY
           && a.tipoCompresion == b.tipoCompresion && a.infoCompresion == b.infoCompresion
           && a.tipoPagina == b.tipoPagina && a.calidadJpeg == b.calidadJpeg
           && a.compresionTiff == b.compresionTiff;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kez;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    const PropiedadesImagen p = leerPropiedades(b);
    exigir(p.calidadJpeg >= 0 && p.calidadJpeg <= 100);
    exigir(p.infoCompresion == 0
           || (p.infoCompresion == kInfoJpegMedia && p.tipoCompresion == kCompresionJpeg
               && p.calidadJpeg >= kCalidadJpegMediaMinima && p.calidadJpeg <= kCalidadJpegMediaMaxima));

    {
        QFile f(ruta());
        exigir(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
    }
    exigir(iguales(p, leerPropiedades(ruta())));

    DialogosGuion guion;
    Dialogos::instalar(&guion);
    const bool tarjeta = CheckCardImage(ruta());
    const bool documento = CheckDocumentImage(ruta());
    Dialogos::instalar(nullptr);

    const QString mt = motivoRechazoTarjeta(p), md = motivoRechazoDocumento(p);
    exigir(tarjeta == mt.isEmpty() && documento == md.isEmpty());
    QStringList esperados;
    if (!tarjeta)
        esperados << mt;
    if (!documento)
        esperados << md;
    exigir(guion.textos() == esperados);
    for (const auto& m : guion.mensajes)
        exigir(m.titulo == QStringLiteral("Error") && m.tipo == Dialogos::Tipo::Error);

    if (tarjeta)
        exigir(p.tipoArchivo == kArchivoTiff && p.alto >= 600 && p.alto <= 1800 && p.ancho >= 1200
               && p.ancho <= 3000 && p.resolucionX == 300 && p.resolucionY == 300
               && p.tipoCompresion == kCompresionJpeg && p.tipoPagina == kPaginaGris8
               && p.calidadJpeg >= kCalidadJpegMediaMinima && p.calidadJpeg <= kCalidadJpegMediaMaxima);
    if (documento)
        exigir(p.tipoArchivo == kArchivoTiff && p.resolucionX >= 200 && p.resolucionX <= 400
               && p.resolucionY >= 200 && p.resolucionY <= 400
               && (p.tipoCompresion == kCompresionJpeg || p.tipoCompresion == kCompresionGrupo4)
               && (p.tipoPagina == kPaginaGris8 || p.tipoPagina == kPaginaBlancoNegro));
    return 0;
}

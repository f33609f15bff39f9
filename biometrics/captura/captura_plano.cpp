/*
 * Does the file steps of the ten-finger flat capture in the program folder: naming each finger's
 * BMP and the stored archive, finding the amputation picture, and saving a flipped capture. It
 * also converts and packs the ten BMPs into a ZIP, and unpacks a stored archive back into BMPs.
 * grabarDedos and cargarFichaGuardada are the two multi-step operations. Both use the WSQ files as
 * intermediates, delete them when done, and rely on archivo_dedos for the ZIP work.
 */
#include "biometrics/captura/captura_plano.h"

#include "biometrics/calidad_huella.h"
#include "biometrics/captura/archivo_dedos.h"
#include "biometrics/imagen_gris.h"
#include "biometrics/lector/finger_scan.h"
#include "biometrics/wsq_operaciones.h"
#include "common/carpeta.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>


namespace kez {

QString nombreBmpDedo(int n) { return QStringLiteral("dedo%1.bmp").arg(n); }

QString nombreFichaGuardada(bool oficial, qlonglong pedido, qlonglong regional)
{
    // For example, (true, 123, 4) gives "z123.4" and (false, 123, 4) gives "zp123.4".
    return QStringLiteral("%1%2.%3").arg(oficial ? QStringLiteral("z") : QStringLiteral("zp")).arg(pedido).arg(regional);
}

QString archivoAmputado(const QString& carpetaPrograma)
{
    // The empty entry stands for the program folder itself, which is searched before instalacion;
    // the first case-insensitive match of amputado.bmp wins.
    for (const QString& sub : {QString(), QStringLiteral("instalacion")}) {
        const QDir d(sub.isEmpty() ? carpetaPrograma : QDir(carpetaPrograma).filePath(sub));
        for (const QString& n : d.entryList(QDir::Files))
            if (n.compare(QLatin1String("amputado.bmp"), Qt::CaseInsensitive) == 0)
                return d.filePath(n);
    }
    return {};
}

bool guardarCaptura(const QByteArray& bmp, int n, bool flipHor, bool flipVer)
{
    wsq::Image imagen;
    if (!leerBmpGris(bmp, imagen))
        return false;
    voltearHuella(imagen, flipHor, flipVer);
    // QSaveFile keeps the finger's earlier picture until commit, so a failed write leaves that
    // picture in place.
    QSaveFile f(enCarpeta(nombreBmpDedo(n)));
    const QByteArray datos = escribirBmpGris(imagen);
    if (!f.open(QIODevice::WriteOnly) || f.write(datos) != datos.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

ResultadoGrabacion grabarDedos(const QString& zip, const std::function<void(int, const QString&)>& avance)
{
    ResultadoGrabacion r;
    r.ok = true;
    QStringList listados;
    // Stops at the first missing BMP or failed conversion, and r.dedo names that finger.
    for (int n = 1; n <= 10 && r.ok; ++n) {
        const QString bmp = nombreBmpDedo(n), wsq = nombreWsqDedo(n);
        if (!QFile::exists(enCarpeta(bmp))) {
            r = {false, n, QStringLiteral("Error: falta el ") + nombreDedo(n) + QStringLiteral("!")};
            break;
        }
        if (avance)
            avance(n, QStringLiteral("Convirtiendo a WSQ el ") + nombreDedo(n));
        // A stale WSQ from an earlier run is removed first, so the existence check below reflects
        // only this conversion.
        borrarArchivo(wsq);
        QString mensaje;
        if (!ConvertBmpToWsq(bmp, wsq, mensaje)) {
            r = {false, n,
                 QStringLiteral("Error: convirtiendo el ") + nombreDedo(n) + QStringLiteral("! . Mensaje:") + mensaje};
            break;
        }
        listados << wsq;
        r.ok = QFile::exists(enCarpeta(wsq));
    }
    // Packed also after a failure: the archive is only taken when all went well.
    QString razon;
    // A packing failure replaces the result only when every finger succeeded, so the first finger
    // error is the one reported.
    if (!empaquetarDedos(zip, listados, razon) && r.ok)
        r = {false, 0, QStringLiteral("Error al generar archivo Zip: Mensaje: ") + razon};
    for (const QString& w : std::as_const(listados))
        borrarArchivo(w);
    return r;
}

bool cargarFichaGuardada(const QString& archivo, const std::function<void(int)>& avance, QString& mensaje)
{
    QString razon;
    if (!extraerDedos(archivo, razon)) {
        mensaje = QStringLiteral("ERROR: No se pudo descomprimir archivo zip: Mensaje: ") + razon;
        return false;
    }
    bool ok = true;
    // This step needs all ten fingers: a missing WSQ ends the load with an error.
    for (int n = 1; n <= 10 && ok; ++n) {
        if (avance)
            avance(n);
        const QString wsq = nombreWsqDedo(n);
        if (!QFile::exists(enCarpeta(wsq))) {
            mensaje = QStringLiteral("ERROR: No existe archivo a decodificar: ") + wsq;
            ok = false;
        } else if (!DecodeWsqToBmp(wsq, nombreBmpDedo(n), razon)) {
            mensaje = QStringLiteral("ERROR: No se pudo decodificar archivo wsq: Mensaje: ") + razon +
                      QStringLiteral("- Archivo: ") + wsq;
            ok = false;
        }
    }
    // Nothing of a failed load is left behind for the next capture.
    for (int n = 1; n <= 10; ++n) {
        // WSQ files are always removed. BMPs are kept only on success, for the capture window to
        // show.
        borrarArchivo(nombreWsqDedo(n));
        if (!ok)
            borrarArchivo(nombreBmpDedo(n));
    }
    return ok;
}

}  // namespace kez

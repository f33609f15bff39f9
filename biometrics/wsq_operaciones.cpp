#include "biometrics/wsq_operaciones.h"

#include "biometrics/imagen_gris.h"
#include "common/archivos.h"
#include "common/carpeta.h"
#include "common/espera.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

namespace kez {

namespace {

bool leerArchivo(const QString& ruta, QByteArray& datos)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    datos = f.readAll();
    return f.error() == QFileDevice::NoError;
}

// Written whole or not at all: a failed write leaves no file behind, and
// `motivo` says why in the operator's words.
bool escribirArchivo(const QString& ruta, const QByteArray& datos, QString& motivo)
{
    QSaveFile f(ruta);
    const bool ok = f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
    return terminarEscritura(f, ok, &motivo);
}

// The fixed text, then the cause of a failed write on a line of its own.
QString conMotivo(const QString& texto, const QString& motivo)
{
    return motivo.isEmpty() ? texto : texto + QStringLiteral("\rMotivo: ") + motivo;
}

}  // namespace

bool ConvertBmpToWsq(const QString& bmpName, const QString& wsqName, QString& message)
{
    const QString bmp = bmpName.trimmed();
    const QString wsqNombre = wsqName.trimmed();
    if (!QFile::exists(enCarpeta(bmp))) {
        message = QStringLiteral("ERROR: No existe archivo origen");
        return false;
    }
    borrarArchivo(wsqNombre);

    QByteArray datos;
    wsq::Image imagen;
    QString motivo;
    if (leerArchivo(enCarpeta(bmp), datos) && leerBmpGris(datos, imagen)) {
        wsq::EncodeOptions opciones;
        opciones.bitRate = kTasaWsq;
        const wsq::EncodeResult r = wsq::encode(imagen.pixels, imagen.width, imagen.height, opciones);
        if (r.ok)
            escribirArchivo(enCarpeta(wsqNombre),
                            QByteArray(reinterpret_cast<const char*>(r.data.data()), qsizetype(r.data.size())),
                            motivo);
    }
    if (!QFile::exists(enCarpeta(wsqNombre))) {
        message = conMotivo(QStringLiteral("ERROR: No se pudo generar ") + wsqNombre, motivo);
        return false;
    }
    return true;
}

bool DecodeWsqToBmp(const QString& wsqName, const QString& bmpName, QString& message)
{
    const QString wsqNombre = wsqName.trimmed();
    if (!QFile::exists(enCarpeta(wsqNombre))) {
        message = QStringLiteral("ERROR: No existe archivo origen");
        return false;
    }
    const QString archivo = QFileInfo(wsqNombre).fileName();
    const qsizetype punto = archivo.lastIndexOf(u'.');
    if (punto < 0 || archivo.mid(punto) != QStringLiteral(".wsq")) {
        message = QStringLiteral("ERROR: El archivo origen debe tener extensión wsq");
        return false;
    }
    borrarArchivo(bmpName);

    QByteArray datos;
    QString motivo;
    if (leerArchivo(enCarpeta(wsqNombre), datos)) {
        const wsq::DecodeResult r =
            wsq::decode({reinterpret_cast<const std::uint8_t*>(datos.constData()), std::size_t(datos.size())});
        if (r.ok)
            escribirArchivo(enCarpeta(bmpName), escribirBmpGris(r.image), motivo);
    }
    if (!QFile::exists(enCarpeta(bmpName))) {
        message = conMotivo(QStringLiteral("No se pudo convertir el archivo: ") + wsqNombre, motivo);
        return false;
    }
    if (!borrarArchivo(wsqNombre)) {
        message = QStringLiteral("No se pudo eliminar archivo origen: ") + wsqNombre;
        return false;
    }
    return true;
}

bool CompressToWsq(const wsq::Image& bitmap, QByteArray& data, int& size)
{
    if (bitmap.width <= 0)
        return false;
    wsq::EncodeOptions opciones;
    opciones.bitRate = kTasaWsq;
    opciones.ppi = 500;
    const wsq::EncodeResult r = wsq::encode(bitmap.pixels, bitmap.width, bitmap.height, opciones);
    if (!r.ok)
        return false;
    data = QByteArray(reinterpret_cast<const char*>(r.data.data()), qsizetype(r.data.size()));
    size = int(data.size());
    return true;
}

bool RunAndWait(const QString& program, const QString& arguments, ModoVentana showMode)
{
    // A console program has no window here to show or hide.
    Q_UNUSED(showMode);
    const QString ruta = enCarpeta(program);
    QProcess proceso;
    proceso.setProgram(ruta);
    proceso.setArguments(QProcess::splitCommand(arguments));
    proceso.setWorkingDirectory(QFileInfo(ruta).absolutePath());
    proceso.setProcessChannelMode(QProcess::ForwardedChannels);
    proceso.start();
    if (!proceso.waitForStarted(-1))
        return false;
    // The program's wait: the windows repaint, no command starts, and the
    // operator may stop the conversion.
    Espera espera(QStringLiteral("que termine %1").arg(QFileInfo(ruta).fileName()));
    QObject::connect(&proceso, &QProcess::finished, &proceso, [&espera] { espera.terminar(); });
    QObject::connect(&proceso, &QProcess::errorOccurred, &proceso, [&espera] { espera.terminar(); });
    espera.alCortar = [&proceso] { proceso.kill(); };
    if (proceso.state() == QProcess::NotRunning)
        espera.terminar();
    const bool cortada = espera.ejecutar() != Espera::Fin::Terminada;
    proceso.waitForFinished(-1);
    return !cortada;
}

}  // namespace kez

#include "store/archivos_pedido.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/tdm.h"

#include <QFile>
#include <QSaveFile>

namespace kez {

QString nombreArchivoPedido(const QString& prefijo, const QVariant& cPed, const QVariant& cReg)
{
    if (cPed.isNull() || cReg.isNull())
        return {};
    return QStringLiteral("%1%2.%3").arg(prefijo).arg(cPed.toLongLong()).arg(cReg.toLongLong());
}

bool reemplazarArchivo(const QString& origen, const QString& destino, QString* error)
{
    QFile entrada(enCarpeta(origen));
    if (!entrada.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("No se puede leer %1: %2").arg(origen, entrada.errorString());
        return false;
    }
    // A temporary file beside the target, synced and renamed over it.
    QSaveFile salida(enCarpeta(destino));
    if (!salida.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("No se puede escribir %1: %2").arg(destino, salida.errorString());
        return false;
    }
    QByteArray bloque;
    while (!(bloque = entrada.read(1 << 20)).isEmpty()) {
        if (salida.write(bloque) != bloque.size())
            break;
    }
    if (entrada.error() != QFileDevice::NoError || !salida.commit()) {
        if (error)
            *error = QStringLiteral("No se puede escribir %1: %2").arg(destino, salida.errorString());
        salida.cancelWriting();
        return false;
    }
    entrada.close();
    borrarArchivo(origen);
    return true;
}

namespace {
QString nombre(const Dataset* d, const char* prefijo)
{
    return nombreArchivoPedido(QString::fromLatin1(prefijo), d->valor(QStringLiteral("C_PED")),
                               d->valor(QStringLiteral("C_REG")));
}
}  // namespace

QString Tdm::ArchivoHuella() const { return nombre(ped, "h"); }
QString Tdm::ArchivoDedos() const { return nombre(ped, "z"); }
QString Tdm::ArchivoContestacion() const { return nombre(ped, "c"); }
QString Tdm::ArchivoDocumentos() const { return nombre(ped, "d"); }
QString Tdm::ArchivoHuellaP() const { return nombre(pedp, "hp"); }
QString Tdm::ArchivoDedosP() const { return nombre(pedp, "zp"); }
QString Tdm::ArchivoContestacionP() const { return nombre(pedp, "cp"); }
QString Tdm::ArchivoDocumentosP() const { return nombre(pedp, "dp"); }

bool Tdm::AbrirConAsociado(const QString& ruta)
{
    Dialogos::actual().abrirConAsociado(ruta);
    return true;
}

}  // namespace kez

#include "common/archivos.h"

#include "common/carpeta.h"

#include <QFile>
#include <QSaveFile>

namespace kez {

QString motivoEscritura(QFileDevice::FileError error, const QString& detalle)
{
    // Qt reports a full disk (ENOSPC) as a resource error.
    if (error == QFileDevice::ResourceError)
        return QStringLiteral("no queda espacio libre en el disco");
    if (error == QFileDevice::PermissionsError)
        return QStringLiteral("no hay permiso para escribir en la carpeta");
    return detalle;
}

QString motivoEscritura(const QFileDevice& archivo)
{
    // A library that gave up on its own leaves no error on the file.
    if (archivo.error() == QFileDevice::NoError)
        return QStringLiteral("no se pudo escribir %1").arg(archivo.fileName());
    return motivoEscritura(archivo.error(), archivo.errorString());
}

bool terminarEscritura(QSaveFile& archivo, bool ok, QString* error, const QString& fallo)
{
    if (ok && archivo.commit())
        return true;
    if (error)
        *error = !ok && !fallo.isEmpty() ? fallo : motivoEscritura(archivo);
    if (archivo.isOpen())
        archivo.cancelWriting();
    return false;
}

bool copiarArchivo(const QString& origen, const QString& destino, QString* error)
{
    QFile entrada(enCarpeta(origen));
    if (!entrada.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("No se puede leer %1: %2").arg(origen, entrada.errorString());
        return false;
    }
    QSaveFile salida(enCarpeta(destino));
    bool ok = salida.open(QIODevice::WriteOnly);
    QByteArray bloque;
    while (ok && !(bloque = entrada.read(1 << 20)).isEmpty())
        ok = salida.write(bloque) == bloque.size();
    if (ok && entrada.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("No se puede leer %1: %2").arg(origen, entrada.errorString());
        salida.cancelWriting();
        return false;
    }
    QString motivo;
    if (!terminarEscritura(salida, ok, &motivo)) {
        if (error)
            *error = QStringLiteral("No se puede escribir %1: %2").arg(destino, motivo);
        return false;
    }
    return true;
}

}  // namespace kez

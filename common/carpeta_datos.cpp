#include "common/carpeta_datos.h"

#include "common/carpeta.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>

#include <cerrno>

namespace kez {

namespace {

bool dentroDe(const QString& ruta, const QString& carpeta)
{
    return carpeta != QLatin1String("/") && (ruta == carpeta || ruta.startsWith(carpeta + u'/'));
}

QString motivo(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("sin permiso de escritura");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("el disco está lleno");
    case EROFS:
        return QStringLiteral("el disco es de solo lectura");
    case ENOTDIR:
        return QStringLiteral("una parte de la ruta no es una carpeta");
    default:
        return QStringLiteral("error del sistema %1").arg(error);
    }
}

// Creates a folder and whatever of its path is missing, each owner-only.
// An existing folder is left as it is: the office may have set it up.
bool crearPropia(const QString& carpeta, QString* error)
{
    if (QFileInfo(carpeta).isDir())
        return true;
    QStringList faltan;
    QString ruta = carpeta;
    while (!QFileInfo::exists(ruta) && ruta != QFileInfo(ruta).path()) {
        faltan.prepend(ruta);
        ruta = QFileInfo(ruta).path();
    }
    constexpr auto kPropia = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString& f : faltan) {
        errno = 0;
        if (QDir().mkdir(f, kPropia))
            continue;
        const int e = errno;
        // Another start may have made it meanwhile.
        if (!QFileInfo(f).isDir()) {
            if (error)
                *error = QStringLiteral("No se pudo crear la carpeta de datos %1 (%2).")
                             .arg(QDir::toNativeSeparators(f), motivo(e));
            return false;
        }
    }
    if (!QFileInfo(carpeta).isDir()) {
        if (error)
            *error = QStringLiteral("%1 no es una carpeta.").arg(QDir::toNativeSeparators(carpeta));
        return false;
    }
    return true;
}

// Whole or not at all: a copy cut short must not pass for the file later.
bool copiar(const QString& origen, const QString& destino, QString* error)
{
    QFile entrada(origen);
    if (!entrada.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("No se pudo leer el archivo de instalación %1.").arg(QDir::toNativeSeparators(origen));
        return false;
    }
    const QByteArray datos = entrada.readAll();
    QSaveFile salida(destino);
    errno = 0;
    if (entrada.error() != QFileDevice::NoError || !salida.open(QIODevice::WriteOnly)
        || salida.write(datos) != datos.size() || !salida.commit()) {
        const int e = errno;
        if (error)
            *error = QStringLiteral("No se pudo copiar el archivo de instalación %1 a %2 (%3).")
                         .arg(QDir::toNativeSeparators(origen), QDir::toNativeSeparators(destino), motivo(e));
        return false;
    }
    return true;
}

}  // namespace

EleccionCarpeta elegirCarpetaPrograma(const QString& carpetaEjecutable, const QProcessEnvironment& entorno)
{
    EleccionCarpeta r;
    const QString bin = QDir::cleanPath(QDir(carpetaEjecutable).absolutePath());
    const QString prefijo = QFileInfo(bin).path();
    const QString instalacion = QDir(prefijo).filePath(QStringLiteral("share/kez-regional/instalacion"));
    if (QFileInfo(bin).fileName() != QLatin1String("bin") || !QFileInfo(instalacion).isDir()) {
        r.carpeta = bin.endsWith(u'/') ? bin : bin + u'/';
        return r;
    }
    const QString variable = QString::fromLatin1(kVariableCarpetaDatos);
    QString datos = entorno.value(variable);
    if (!datos.isEmpty()) {
        if (!QDir::isAbsolutePath(datos)) {
            r.error = QStringLiteral("%1 debe nombrar la carpeta de datos con su ruta completa (ahora es «%2»).")
                          .arg(variable, datos);
            return r;
        }
    } else {
        // The base directory rules: a relative XDG_DATA_HOME is ignored.
        QString base = entorno.value(QStringLiteral("XDG_DATA_HOME"));
        if (!QDir::isAbsolutePath(base)) {
            const QString home = entorno.value(QStringLiteral("HOME"));
            if (!QDir::isAbsolutePath(home)) {
                r.error = QStringLiteral("No se sabe cuál es la carpeta personal del usuario (HOME): "
                                         "indique la carpeta de datos con %1.")
                              .arg(variable);
                return r;
            }
            base = home + QStringLiteral("/.local/share");
        }
        datos = base + QStringLiteral("/kez-regional");
    }
    datos = QDir::cleanPath(datos);
    // The package's files belong to the package manager, which replaces or
    // deletes them: the office's data never lives among them.
    if (dentroDe(datos, prefijo) || dentroDe(datos, QStringLiteral("/usr"))) {
        r.error = QStringLiteral("La carpeta de datos %1 está dentro de la instalación del programa (%2): "
                                 "indique otra con %3.")
                      .arg(QDir::toNativeSeparators(datos), QDir::toNativeSeparators(prefijo), variable);
        return r;
    }
    r.carpeta = datos.endsWith(u'/') ? datos : datos + u'/';
    r.instalacion = instalacion;
    return r;
}

bool prepararCarpetaDatos(const EleccionCarpeta& eleccion, QString* error)
{
    if (!eleccion.instalado())
        return true;
    const QDir carpeta(eleccion.carpeta);
    const QString destino = carpeta.filePath(QStringLiteral("instalacion"));
    if (!crearPropia(carpeta.path(), error) || !crearPropia(destino, error))
        return false;
    const QDir origen(eleccion.instalacion);
    for (const QFileInfo& archivo : origen.entryInfoList(QDir::Files, QDir::Name)) {
        const QString copia = QDir(destino).filePath(archivo.fileName());
        if (QFileInfo::exists(copia))
            continue;
        if (!copiar(archivo.filePath(), copia, error))
            return false;
    }
    return true;
}

bool abrirCarpetaPrograma(const QString& carpetaEjecutable, QString* error)
{
    const EleccionCarpeta eleccion = elegirCarpetaPrograma(carpetaEjecutable, QProcessEnvironment::systemEnvironment());
    if (!eleccion.error.isEmpty()) {
        if (error)
            *error = eleccion.error;
        return false;
    }
    if (!prepararCarpetaDatos(eleccion, error))
        return false;
    fijarCarpetaPrograma(eleccion.carpeta);
    return true;
}

}  // namespace kez

#include "store/disco.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <sqlite3.h>

#include <cerrno>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kez {

namespace {

QString usuario(uid_t uid)
{
    if (const passwd* p = ::getpwuid(uid))
        return QString::fromLocal8Bit(p->pw_name);
    return QString::number(uid);
}

DiagnosticoDisco sinPermiso(const QString& ruta, const QString& nombre)
{
    struct stat st {};
    QString texto = QStringLiteral("el usuario «%1» no tiene permiso para escribir %2")
                        .arg(usuario(::geteuid()), nombre);
    if (::stat(QFile::encodeName(ruta).constData(), &st) == 0 && st.st_uid != ::geteuid())
        texto += QStringLiteral(" (pertenece a «%1»)").arg(usuario(st.st_uid));
    return {FalloDisco::SinPermiso, texto};
}

}  // namespace

QString DiagnosticoDisco::consejo() const
{
    switch (fallo) {
    case FalloDisco::Lleno: return QStringLiteral("Libere espacio en ese disco y vuelva a iniciar el programa.");
    case FalloDisco::SinPermiso:
        return QStringLiteral("Inicie el programa con el usuario dueño de la carpeta, o pida al administrador "
                              "que le dé permiso.");
    case FalloDisco::SoloLectura:
        return QStringLiteral("Inicie el programa desde una carpeta en la que se pueda escribir.");
    case FalloDisco::Ninguno: break;
    }
    return {};
}

DiagnosticoDisco diagnosticarEscritura(const QString& carpeta, const QStringList& archivos, bool lleno)
{
    const QString absoluta = QDir(carpeta).absolutePath();
    const QByteArray c = QFile::encodeName(absoluta);
    struct statvfs vfs {};
    const bool conVfs = ::statvfs(c.constData(), &vfs) == 0;
    const QString soloLectura = QStringLiteral("la carpeta %1 está en un disco de solo lectura").arg(absoluta);
    if (conVfs && (vfs.f_flag & ST_RDONLY))
        return {FalloDisco::SoloLectura, soloLectura};
    if (::access(c.constData(), W_OK | X_OK) != 0) {
        if (errno == EROFS)
            return {FalloDisco::SoloLectura, soloLectura};
        if (errno == EACCES || errno == EPERM)
            return sinPermiso(absoluta, QStringLiteral("en la carpeta %1").arg(absoluta));
    }
    for (const QString& nombre : archivos) {
        const QString ruta = QDir(absoluta).filePath(nombre);
        const QByteArray r = QFile::encodeName(ruta);
        struct stat st {};
        if (::lstat(r.constData(), &st) != 0 || ::access(r.constData(), R_OK | W_OK) == 0)
            continue;
        if (errno == EROFS)
            return {FalloDisco::SoloLectura, soloLectura};
        if (errno == EACCES || errno == EPERM)
            return sinPermiso(ruta, nombre);
    }
    const qint64 libre = conVfs ? qint64(vfs.f_bavail) * qint64(vfs.f_frsize) : kMinimoLibre;
    if (lleno || libre < kMinimoLibre)
        return {FalloDisco::Lleno, QStringLiteral("el disco de la carpeta %1 está lleno (quedan %2 libres)")
                                       .arg(absoluta, QLocale(QLocale::Spanish).formattedDataSize(libre))};
    return {};
}

bool esDiscoLleno(int codigoSqlite) { return (codigoSqlite & 0xFF) == SQLITE_FULL; }

}  // namespace kez

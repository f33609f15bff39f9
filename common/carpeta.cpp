#include "common/carpeta.h"

#include <QDir>
#include <QFile>

namespace kez {

namespace {
QString& carpeta()
{
    static QString valor = [] {
        QString c = QDir::currentPath();
        if (!c.endsWith(u'/'))
            c += u'/';
        return c;
    }();
    return valor;
}
}  // namespace

QString carpetaPrograma() { return carpeta(); }

void fijarCarpetaPrograma(const QString& c)
{
    QString valor = QDir(c).absolutePath();
    if (!valor.endsWith(u'/'))
        valor += u'/';
    carpeta() = valor;
    QDir::setCurrent(valor);
}

QString enCarpeta(const QString& nombre)
{
    if (QDir::isAbsolutePath(nombre))
        return nombre;
    return carpeta() + nombre;
}

bool borrarArchivo(const QString& nombre)
{
    const QString ruta = enCarpeta(nombre);
    return !QFile::exists(ruta) || QFile::remove(ruta);
}

}  // namespace kez

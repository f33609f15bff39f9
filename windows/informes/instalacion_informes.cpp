#include "windows/informes/instalacion_informes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kez {

namespace {

// The program folder first; a fresh installation keeps its files in "instalacion".
QString buscar(const QString& carpeta, const char* nombre)
{
    const QDir dir(carpeta);
    for (const QString& ruta : {dir.filePath(QString::fromLatin1(nombre)),
                                dir.filePath(QStringLiteral("instalacion/") + QString::fromLatin1(nombre))})
        if (QFileInfo::exists(ruta))
            return ruta;
    return {};
}

}  // namespace

InstalacionInformes::InstalacionInformes(const QString& carpetaPrograma)
{
    if (const QString logo = buscar(carpetaPrograma, kArchivoLogo); !logo.isEmpty())
        logo_.load(logo);

    QFile f(buscar(carpetaPrograma, kArchivoTextos));
    if (f.fileName().isEmpty() || !f.open(QIODevice::ReadOnly))
        return;
    const QStringList lineas = QString::fromUtf8(f.readAll()).split(u'\n');
    for (qsizetype i = 1; i < lineas.size(); ++i) {
        QString linea = lineas[i];
        if (linea.endsWith(u'\r'))
            linea.chop(1);
        const qsizetype tab = linea.indexOf(u'\t');
        if (tab > 0)
            textos_.insert(linea.left(tab).trimmed(), linea.mid(tab + 1));
    }
}

}  // namespace kez

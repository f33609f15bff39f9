// Raw message bytes from the mailbox to the saved attachments: the reader
// never crashes, and whatever it writes stays inside the target folder.
#include "exchange/mime.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam)
{
    static QTemporaryDir base;
    const QString crudo = base.filePath(QStringLiteral("crudo.eml"));
    {
        QFile f(crudo);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(datos), static_cast<qint64>(tam));
    }
    const QString carpeta = base.filePath(QStringLiteral("salida/"));
    QDir(carpeta).removeRecursively();
    QDir().mkpath(carpeta);
    kez::mime::Mensaje m;
    QString err;
    kez::mime::leerArchivo(crudo, m, err);
    QStringList guardados;
    kez::mime::guardarAdjuntos(crudo, carpeta, &guardados, err);
    for (const QString& g : guardados)
        if (QFileInfo(g).absolutePath() != QDir(carpeta).absolutePath())
            std::abort();
    // Nothing appears beside the target folder.
    if (QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() != 2)
        std::abort();
    return 0;
}

#pragma once
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A program folder with the demo installation, for the benches.
inline QString prepararCarpetaBench(const QTemporaryDir& dir)
{
    QDir().mkpath(dir.filePath(QStringLiteral("instalacion")));
    const QDir demo(QStringLiteral(KEZ_SOURCE_DIR "/instalacion/demo"));
    for (const auto& f : demo.entryList({QStringLiteral("*.tsv")}, QDir::Files))
        QFile::copy(demo.filePath(f), dir.filePath(QStringLiteral("instalacion/") + f));
    return dir.path() + u'/';
}

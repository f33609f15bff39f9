/*
 * Mounts a size-limited tmpfs without setuid or device files over a temporary folder; on failure
 * the errno text is kept in error_ and nothing is unmounted later. libres reads free space fresh
 * each call, llenar appends to one file until it falls to the target, and vaciar deletes that
 * file.
 */
#include "tests/support/disco_pequeno.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace kez::prueba {

namespace {
const char* kRelleno = "relleno.bin";
}

DiscoPequeno::DiscoPequeno(qint64 bytes)
{
    if (!carpeta_.isValid()) {
        error_ = QStringLiteral("no se pudo crear la carpeta temporal");
        return;
    }
    const QByteArray opciones = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(carpeta_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                opciones.constData())
        != 0) {
        error_ = QStringLiteral("no se puede montar un tmpfs (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    montado_ = true;
}

DiscoPequeno::~DiscoPequeno()
{
    if (montado_)
        ::umount2(QFile::encodeName(carpeta_.path()).constData(), MNT_DETACH);
}

qint64 DiscoPequeno::libres() const
{
    QStorageInfo info(carpeta_.path());
    info.refresh();
    return info.bytesAvailable();
}

bool DiscoPequeno::llenar(qint64 libres)
{
    QFile f(QDir(carpeta_.path()).filePath(QLatin1String(kRelleno)));
    if (!f.open(QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray bloque(4096, 'x');
    // Each write is capped at the bytes still over the target: if free space drops by what is
    // written, 10000 free with target 0 takes 4096, 4096, then 1808. A zero or failed write ends
    // the loop, and the final check decides.
    while (this->libres() > libres)
        if (f.write(bloque.constData(), qMin<qint64>(bloque.size(), this->libres() - libres)) <= 0)
            break;
    return this->libres() <= libres;
}

void DiscoPequeno::vaciar() { QFile::remove(QDir(carpeta_.path()).filePath(QLatin1String(kRelleno))); }

}  // namespace kez::prueba

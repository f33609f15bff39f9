#pragma once
// A small disk of the test's own, to fill up: a tmpfs mounted on a
// temporary folder. Root ignores file modes, not a full file system.
#include <QString>
#include <QTemporaryDir>

namespace kez::prueba {

class DiscoPequeno {
public:
    explicit DiscoPequeno(qint64 bytes = 8 << 20);
    ~DiscoPequeno();
    DiscoPequeno(const DiscoPequeno&) = delete;
    DiscoPequeno& operator=(const DiscoPequeno&) = delete;

    // False when no tmpfs can be mounted here; error() says why (to skip).
    bool montado() const { return montado_; }
    QString error() const { return error_; }
    QString ruta() const { return carpeta_.path(); }

    // Fills the disk with one file until no more than `libres` bytes are
    // left; vaciar() gives the space back.
    bool llenar(qint64 libres = 0);
    void vaciar();
    qint64 libres() const;

private:
    QTemporaryDir carpeta_;
    bool montado_ = false;
    QString error_;
};

}  // namespace kez::prueba

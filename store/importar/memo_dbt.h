#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

namespace kez::importar {

// Reads the memos of a dBASE .DBT file. Every pointer and every length is
// checked against the file, since a damaged memo file must stop the import
// rather than bring garbage into the store.
class LectorDbt {
public:
    enum class Formato {
        DbaseIII,  // 512-byte blocks; a memo ends with 1A 1A
        DbaseIV,  // block size in the header; a memo starts with FF FF 08 00 and its length
    };

    // No memo of the program comes near this (a card image is a few MB):
    // a longer one is damage, and is refused before it is read.
    static constexpr qint64 kMaximo = 64 * 1024 * 1024;

    bool abrir(const QString& ruta, Formato formato, QString* error);
    // The memo that starts at `bloque`; false with the reason otherwise.
    bool leer(quint32 bloque, QByteArray* datos, QString* motivo);
    QString nombre() const { return nombre_; }
    quint32 tamanioBloque() const { return bloque_; }

private:
    QFile archivo_;
    QString nombre_;
    Formato formato_ = Formato::DbaseIII;
    qint64 tamanio_ = 0;
    quint32 bloque_ = 512;
};

}  // namespace kez::importar

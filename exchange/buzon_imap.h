#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <memory>

namespace kez {

class TdmMail;
class SesionCurl;

// The office's mailbox as the desktop mail program showed it, over IMAP:
// `\Seen` stands for "UnRead", the UID for "EntryID", the server's Trash
// folder for the deleted items.
class BuzonImap {
public:
    explicit BuzonImap(TdmMail& mail);
    ~BuzonImap();

    struct Elemento {
        qint64 uid = 0;        // EntryID
        bool noLeido = false;  // UnRead
        QString asunto;
        qint64 bytes = 0;
        bool fallido = false;  // its handler failed in an earlier pass
    };

    // Logs on and selects the inbox.
    bool abrir(QString& err);
    // The unread messages of the inbox (and those whose taking was cut
    // short), in server order.
    bool elementos(QList<Elemento>& lista, QString& err);
    // The raw message into `destino` (at most `limite` bytes), leaving it
    // unread.
    bool mensaje(qint64 uid, QIODevice& destino, qint64 limite, QString& err);
    // Read also ends the taking begun by `mensaje`.
    bool marcarLeido(qint64 uid, bool leido, QString& err);
    // Its handler failed: it waits behind the newer messages. Read (above)
    // clears the mark.
    bool marcarFallido(qint64 uid, QString& err);
    // Moves the message to the Trash folder, tagged as moved by this program.
    bool eliminar(qint64 uid, QString& err);
    // Removes from Trash only what `eliminar` moved there.
    bool vaciarMovidos(QString& err);

private:
    bool comando(const QString& carpeta, const QByteArray& orden, QByteArray* respuesta, QString& err);
    TdmMail& mail_;
    std::unique_ptr<SesionCurl> sesion_;
};

}  // namespace kez

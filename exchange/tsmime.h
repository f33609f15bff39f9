#pragma once
#include <QString>
#include <QStringList>

namespace kez {

// The mail transport the data module creates at start-up. The sending and
// reception passes are built on it by the exchange subsystem.
class TSMime {
public:
    virtual ~TSMime() = default;
    bool GuardaAdjuntos = false;   // save received attachments
    bool BorraProcesados = false;  // delete processed messages
    bool UsaOutlook = false;       // the mail-program route is in use
    // Sends one message; attachment names are relative to the program
    // folder. True when it was handed over.
    virtual bool Enviar(const QString& destinatario, const QString& asunto, QStringList adjuntos,
                        const QString& cuerpo)
    {
        return false;
    }
    // Empties the mail program's deleted-items folder (at the end of the run).
    virtual void vaciarEliminados() {}
};

}  // namespace kez

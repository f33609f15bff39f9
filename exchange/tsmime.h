#pragma once

namespace kez {

// The mail transport the data module creates at start-up. The sending and
// reception passes are built on it by the exchange subsystem.
class TSMime {
public:
    virtual ~TSMime() = default;
    bool GuardaAdjuntos = false;   // save received attachments
    bool BorraProcesados = false;  // delete processed messages
    // Empties the mail program's deleted-items folder (at the end of the run).
    virtual void vaciarEliminados() {}
};

}  // namespace kez

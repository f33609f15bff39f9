#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kez {

class Tdm;
class TdmMail;
class BuzonImap;

// The mail transport the data module creates at start-up: one send
// operation over the route the configuration chooses (the desktop mailbox
// over IMAP, or the office's own POP3/SMTP account).
class TSMime {
public:
    TSMime(Tdm& dm, TdmMail& mail);
    virtual ~TSMime();
    TSMime(const TSMime&) = delete;
    TSMime& operator=(const TSMime&) = delete;

    // Key `usaOutlook` = "S": the desktop mailbox route (IMAP here).
    bool UsaOutlook = false;
    // The mailbox link was opened and its inbox answered.
    bool OutlookListo = false;
    bool GuardaAdjuntos = false;   // save received attachments
    bool BorraProcesados = false;  // delete processed messages
    // The program folder, with a trailing separator; attachment names given
    // to `Enviar` and files saved by the reception are relative to it.
    QString DirTrabajo;

    // Opens the mailbox link of the desktop route.
    void IniciarOutlook();
    // Sends one message by the route in use; true when it was handed over.
    // `adjuntos` are file names relative to `DirTrabajo`.
    virtual bool Enviar(const QString& destinatario, const QString& asunto, QStringList adjuntos,
                        const QString& cuerpo);
    // Removes from the deleted-items folder the messages this program moved
    // there (never the operator's own).
    virtual bool VaciarEliminados();

    // The main window's status text, set by the program (empty in headless
    // runs). The activity report is reached through the data module.
    struct Pantalla {
        std::function<void(const QString&)> MostrarEstado;
    } pantalla;

    Tdm& dm() const { return dm_; }
    TdmMail& mail() const { return mail_; }
    // The desktop route's mailbox; null until `IniciarOutlook`.
    BuzonImap* buzon() const { return buzon_.get(); }

protected:
    Tdm& dm_;
    TdmMail& mail_;
    std::unique_ptr<BuzonImap> buzon_;
};

// The transport with the reception passes.
class TSMimeReg : public TSMime {
public:
    TSMimeReg(Tdm& dm, TdmMail& mail);

    // The answer handlers, one per handled subject; each reads the working
    // files and returns true when it applied them.
    struct Manejadores {
        std::function<bool(Tdm&)> ProcesaContestacion, ProcesaConfirmo, ProcesaContestacionP, ProcesaEstado,
            ProcesaRechazo, ProcesaRechazoP;
    } manejadores;

    // The own-account pass.
    void ProcesarCorreoIndy();
    // One message of the own account: 1 handled and removed, 0 forwarded and
    // removed, -1 failed (left on the server; `err` says why).
    int RecibirMsgIndyToKez(int indice, QString& err);
    bool BorroAdjuntosTempEnDisco(const QString& carpeta, QString& err);
    bool ProcesaMsgIndyToKEZ(const QString& asunto, QString& err);
    bool EsAsuntoConocido(const QString& asunto) const;
    // The desktop mailbox pass.
    void RecibirMsgOutlook();

private:
    bool correr(const std::function<bool(Tdm&)>& manejador);
    void estado(const QString& texto);
    void reporte(const QString& linea);
    // The missing settings the timer's passes have already told.
    QString faltaAvisada_;
};

// The data module's reception: one pass, guarded by `CorreoLibre` and
// skipped while a request is being edited.
void RecibirCorreo(Tdm& dm);
// True when every setting of the own account is filled in; otherwise tells
// the user what is missing.
bool ChequeaConfigCorreo(const TdmMail& mail);
// The own account's settings that are missing, each after a "\r"; empty
// when every one is filled in.
QString FaltaConfigCorreo(const TdmMail& mail);
// Wires the transport into the data module: the mail module (owned by the
// data module, so it outlives the transport), the transport's factory (run
// at creation) and the reception pass of the timer and the main window.
TdmMail& instalarCorreo(Tdm& dm);

}  // namespace kez

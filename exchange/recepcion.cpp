/*
 * Receives answer messages and hands each to the answer handler that matches its subject.
 * TSMimeReg has two routes. ProcesarCorreoIndy walks the inbox by index through TdmMail, and
 * RecibirMsgOutlook walks the items of a BuzonImap. Both save the attachments of a known subject
 * into the working folder under the names the handlers read, run the handler and only then remove
 * the message. Other messages are forwarded on the first route and left alone on the second.
 * RecibirCorreo is the entry point and holds CorreoLibre against re-entry, while instalarCorreo
 * creates the TdmMail and wires the factory and the receive hook into the data module.
 */
#include "exchange/recepcion.h"

#include "common/dialogos.h"
#include "exchange/buzon_imap.h"
#include "exchange/frecest.h"
#include "exchange/mime.h"
#include "exchange/tdmmail.h"
#include "store/tdm.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <stdexcept>

namespace kez {

namespace {

// The four answer files the handlers may read. The desktop route puts the message counter in front
// of each, as in "7resp.dat".
const QStringList kArchivosRespuesta = {QStringLiteral("resp.dat"), QStringLiteral("resp.tif"),
                                        QStringLiteral("EstOfi.DAT"), QStringLiteral("EstPriv.DAT")};

// An error of a pipeline step, caught at the end of the message or pass.
struct Fallo {
    QString texto;
};

// File names compare without regard to case: the sender's RESP.DAT is the
// working file resp.dat. `prefijo`: the message counter of the desktop route.
QStringList deTrabajo(const QString& carpeta, const QString& prefijo)
{
    QStringList filtros;
    for (const QString& nombre : kArchivosRespuesta)
        filtros << prefijo + nombre;
    // Hidden and system files are listed too, so such a file is still found, renamed or deleted.
    return QDir(carpeta).entryList(filtros, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
}

bool borrarDeTrabajo(const QString& carpeta, const QString& prefijo, QString& err)
{
    for (const QString& nombre : deTrabajo(carpeta, prefijo)) {
        // Stops at the first file that cannot be removed; files removed before it stay deleted.
        if (!QFile::remove(carpeta + nombre)) {
            err = QStringLiteral("Error DeleteFile:") + carpeta + nombre;
            return false;
        }
    }
    return true;
}

// The saved answer files under the names the handlers read.
bool nombresDeTrabajo(const QString& carpeta, const QString& prefijo, QString& err)
{
    const QStringList hallados = deTrabajo(carpeta, prefijo);
    for (const QString& nombre : kArchivosRespuesta) {
        const QString propio = prefijo + nombre;
        QStringList mismos;
        for (const QString& h : hallados)
            if (h.compare(propio, Qt::CaseInsensitive) == 0)
                mismos << h;
        // Two files that differ only in case, such as RESP.DAT and resp.dat, are refused rather
        // than one replacing the other. A single match in another case is renamed to the exact
        // name, for example "7RESP.DAT" to "7resp.dat".
        if (mismos.size() > 1) {
            err = QStringLiteral("El mensaje trae más de un adjunto llamado %1").arg(nombre);
            return false;
        }
        if (!mismos.isEmpty() && mismos.first() != propio
            && !QFile::rename(carpeta + mismos.first(), carpeta + propio)) {
            err = QStringLiteral("No se pudo renombrar %1 como %2").arg(carpeta + mismos.first(), propio);
            return false;
        }
    }
    return true;
}

}  // namespace

// Filled by the answer handlers' unit.
TSMimeReg::Manejadores manejadoresRespuesta();

// The handler table is filled once, when the object is built.
TSMimeReg::TSMimeReg(Tdm& dm, TdmMail& mail) : TSMime(dm, mail), manejadores(manejadoresRespuesta()) {}

void TSMimeReg::estado(const QString& texto)
{
    if (pantalla.MostrarEstado)
        pantalla.MostrarEstado(texto);
}

// Both calls do nothing while the window has not installed its callback. The report line has its
// control characters escaped.
void TSMimeReg::reporte(const QString& linea)
{
    if (dm_.ventanasRespuestas.agregarReporte)
        dm_.ventanasRespuestas.agregarReporte(mime::visible(linea));
}

bool TSMimeReg::EsAsuntoConocido(const QString& asunto) const
{
    // Configured subjects match only when their setting is not empty. Every comparison, fixed
    // words included, is exact and case-sensitive.
    for (const char* clave : {"x_msgexp", "x_msgexpp", "x_msgconfp"}) {
        const QString valor = dm_.LeerConfig(QString::fromLatin1(clave));
        if (!valor.isEmpty() && asunto == valor)
            return true;
    }
    for (const char* fijo : {"CONFIRMO", "RECHAZO", "RECHAZOP", "SETESTADO"})
        if (asunto == QLatin1String(fijo))
            return true;
    return false;
}

bool TSMimeReg::correr(const std::function<bool(Tdm&)>& manejador)
{
    // A handler that was never installed counts as a failure.
    return manejador && manejador(dm_);
}

bool TSMimeReg::ProcesaMsgIndyToKEZ(const QString& asunto, QString& err)
{
    err.clear();
    try {
        if (!EsAsuntoConocido(asunto))
            throw Fallo{QStringLiteral("No se puede procesar pedido. Asunto desconocido")};
        const auto es = [&](const char* clave) {
            const QString v = dm_.LeerConfig(QString::fromLatin1(clave));
            return !v.isEmpty() && asunto == v;
        };
        // The checks are not exclusive: a subject equal to several configured values runs each
        // matching handler. The first handler that fails ends the call with its message.
        if (es("x_msgexp") && !correr(manejadores.ProcesaContestacion))
            throw Fallo{QStringLiteral("Error al procesar pedido oficial contestado")};
        if (asunto == QLatin1String("CONFIRMO") && !correr(manejadores.ProcesaConfirmo))
            throw Fallo{QStringLiteral("Error al confirmar pedido oficial")};
        if ((es("x_msgexpp") || es("x_msgconfp")) && !correr(manejadores.ProcesaContestacionP))
            throw Fallo{QStringLiteral("Error al procesar confirmo/contestación de pedido privado")};
        if (asunto == QLatin1String("SETESTADO") && !correr(manejadores.ProcesaEstado))
            throw Fallo{QStringLiteral("Error al procesar estado")};
        if (asunto == QLatin1String("RECHAZO") && !correr(manejadores.ProcesaRechazo))
            throw Fallo{QStringLiteral("ERROR: No se pudo procesar un rechazo de pedido oficial")};
        if (asunto == QLatin1String("RECHAZOP") && !correr(manejadores.ProcesaRechazoP))
            throw Fallo{QStringLiteral("ERROR: No se pudo procesar un rechazo de pedido privado")};
        return true;
    } catch (const Fallo& f) {
        err = QStringLiteral("ERROR ProcesaMsgIndyToKEZ: ") + f.texto;
        return false;
    }
}

bool TSMimeReg::BorroAdjuntosTempEnDisco(const QString& carpeta, QString& err)
{
    err.clear();
    QString e;
    if (!borrarDeTrabajo(carpeta, {}, e)) {
        err = QStringLiteral("Error BorroAdjuntosTempEnDisco: ") + e;
        return false;
    }
    return true;
}

QString FaltaConfigCorreo(const TdmMail& mail)
{
    // Each missing field adds "\r" and its label, so the result is empty exactly when everything
    // is set. Blank texts count as missing, and so do ports of zero or less: missing host and port
    // give "\rServidor Pop3\rPuerto Pop3".
    const CuentaCorreo& c = mail.cuenta;
    QString falta;
    if (c.pop3Host.trimmed().isEmpty())
        falta += QStringLiteral("\rServidor Pop3");
    if (c.pop3Port <= 0)
        falta += QStringLiteral("\rPuerto Pop3");
    if (c.pop3User.trimmed().isEmpty())
        falta += QStringLiteral("\rUsuario Pop3");
    if (c.pop3Pass.trimmed().isEmpty())
        falta += QStringLiteral("\rContraseña Usuario");
    if (c.email.trimmed().isEmpty())
        falta += QStringLiteral("\rCorreo electrónico");
    if (c.smtpHost.trimmed().isEmpty())
        falta += QStringLiteral("\rServidor Smtp");
    if (c.smtpPort <= 0)
        falta += QStringLiteral("\rPuerto Smtp");
    if (c.emailFwd.trimmed().isEmpty())
        falta += QStringLiteral("\rCuenta de reenvío");
    return falta;
}

bool ChequeaConfigCorreo(const TdmMail& mail)
{
    const QString falta = FaltaConfigCorreo(mail);
    if (falta.isEmpty())
        return true;
    Dialogos::actual().mensaje(QStringLiteral("Falta configurar datos del correo: ") + falta);
    return false;
}

// Returns 1 when an answer was handled and deleted, and 0 when another message was forwarded to
// emailFwd and deleted. It returns -1 when configuration is missing or any step fails, and no
// later step runs after a failure.
int TSMimeReg::RecibirMsgIndyToKez(int i, QString& err)
{
    err.clear();
    if (!ChequeaConfigCorreo(mail_))
        return -1;
    THeaderMsg h;
    // What the sender wrote reaches the log with its control characters escaped.
    const auto linea = [&](const char* paso) {
        mail_.log(QStringLiteral("%1 - From: %2 - Tema: %3 - MailIndex: %4 - %5 OK - MsgId: %6")
                      .arg(TdmMail::fechaHora(), mime::visible(h.From), mime::visible(h.Subject))
                      .arg(i)
                      .arg(QString::fromLatin1(paso), mime::visible(h.MsgId)));
    };
    try {
        QString e;
        if (!mail_.GetHeadMail(i, h, e))
            throw Fallo{e};
        mail_.log(QStringLiteral("\n\r%1 - From: %2 - Tema: %3 - MailIndex: %4 - GetHeadMail OK - MsgId: %5")
                      .arg(TdmMail::fechaHora(), mime::visible(h.From), mime::visible(h.Subject))
                      .arg(i)
                      .arg(mime::visible(h.MsgId)));
        if (EsAsuntoConocido(h.Subject)) {
            // Working files of an earlier message are removed first, so a handler never reads
            // stale answer files.
            if (!BorroAdjuntosTempEnDisco(DirTrabajo, e))
                throw Fallo{QStringLiteral("No se pudo eliminar adjuntos temporales en disco:") + e};
            linea("BorroAdjuntosTempEnDisco");
            if (!mail_.SaveAllAttachToPath(i, DirTrabajo, e) || !nombresDeTrabajo(DirTrabajo, {}, e))
                throw Fallo{QStringLiteral("No se pudo guardar adjuntos en disco:") + e};
            linea("SaveAllAttachToPath");
            if (!ProcesaMsgIndyToKEZ(h.Subject, e))
                throw Fallo{QStringLiteral("No se pudo procesar el mensaje en la base KEZ: ") + e};
            linea("ProcesaMsgIndyToKEZ");
            // Only now, with the handler's post committed, may it go.
            if (!mail_.DeleteMail(i, e))
                throw Fallo{QStringLiteral("No se pudo eliminar mensaje de la bandeja de entrada:") + e};
            linea("DeleteMail");
            return 1;
        }
        if (!mail_.ForwardMail(i, mail_.cuenta.emailFwd, e))
            throw Fallo{QStringLiteral("No se pudo reenviar mensaje de la bandeja de entrada:") + e};
        linea("ForwardMail");
        if (!mail_.DeleteMail(i, e))
            throw Fallo{QStringLiteral("No se pudo eliminar mensaje de la bandeja de entrada:") + e};
        linea("DeleteMail");
        return 0;
    } catch (const Fallo& f) {
        // The whole text, MsgId included, is escaped because it goes to the report and the log.
        err = mime::visible(QStringLiteral("Error RecibirMsgIndyToKez: ") + f.texto + QStringLiteral(" - MsgId: ")
                            + h.MsgId);
        return -1;
    }
}

void TSMimeReg::ProcesarCorreoIndy()
{
    const QString falta = FaltaConfigCorreo(mail_);
    if (!falta.isEmpty()) {
        // Without the timer, the dialog is shown on every call.
        if (!dm_.recepcionDelTemporizador) {
            ChequeaConfigCorreo(mail_);
            return;
        }
        // A box on every tick would come back over whatever the clerk is
        // doing: the status bar and the activity report say it once.
        if (falta != faltaAvisada_) {
            faltaAvisada_ = falta;
            const QString texto = QStringLiteral("Falta configurar datos del correo: ")
                                  + falta.mid(1).replace(u'\r', QStringLiteral(", "));
            estado(texto);
            reporte(TdmMail::fechaHora() + QStringLiteral(" - ") + texto);
        }
        return;
    }
    // Cleared so that a setting that goes missing later is announced again.
    faltaAvisada_.clear();
    RelojDeArena reloj;
    estado(QStringLiteral("Procesando mensajes de correo..."));
    int procesados = 0, reenviados = 0, noProcesados = 0;
    // i advances only on failure. A handled or forwarded message is deleted, so the next one takes
    // its index, and the total is reread after each message. With three messages all handled, i
    // stays 1 while the total goes 3, 2, 1, 0.
    int i = 1;
    try {
        int n = 0;
        QString e;
        if (!mail_.GetTotMsgInbox(n, e))
            throw Fallo{e};
        while (i <= n) {
            estado(QStringLiteral("Procesando mensajes de correo...(Procesados: %1 -  No Procesados: %2 - "
                                  "Reenviados: %3) - Total en el servidor: %4")
                       .arg(procesados)
                       .arg(noProcesados)
                       .arg(reenviados)
                       .arg(n));
            QString err;
            const int rc = RecibirMsgIndyToKez(i, err);
            if (rc == 1)
                ++procesados;
            else if (rc == 0)
                ++reenviados;
            else {
                reporte(TdmMail::fechaHora() + QStringLiteral(" - Error al procesar correo: ") + err);
                mail_.log(QStringLiteral("%1 - MailIndex: %2 - ERROR: %3 ").arg(TdmMail::fechaHora()).arg(i).arg(err));
                ++i;
                ++noProcesados;
            }
            if (!mail_.GetTotMsgInbox(n, e))
                throw Fallo{e};
        }
        estado(QStringLiteral("Total mensajes de correo: Procesados: %1 - No procesados: %2 - Reenviados: %3 ")
                   .arg(procesados)
                   .arg(noProcesados)
                   .arg(reenviados));
        // The report window opens only when some message failed and the window has installed the
        // callback.
        if (noProcesados > 0 && dm_.ventanasRespuestas.mostrarReporte)
            dm_.ventanasRespuestas.mostrarReporte();
    } catch (const Fallo& f) {
        estado(QStringLiteral("Error al procesar mensajes de correo: ") + f.texto);
    }
}

void TSMimeReg::RecibirMsgOutlook()
{
    // Runs only when OutlookListo is set and a mailbox exists. Each unread item with a known
    // subject gets its attachments saved and its handler run. A handled item is marked read and,
    // with BorraProcesados, deleted after the loop, while a failing one is marked failed and left
    // unread.
    if (!OutlookListo || !buzon_)
        return;
    RelojDeArena reloj;
    QList<qint64> entradas;
    FRecEst& barra = mail_.frecEst();
    barra.mostrar();
    // Hides the progress bar on every return path, the early ones included.
    struct Ocultar {
        FRecEst& b;
        ~Ocultar() { b.ocultar(); }
    } ocultar{barra};

    QString e;
    QList<BuzonImap::Elemento> lista;
    if (!buzon_->elementos(lista, e)) {
        estado(QStringLiteral("Error al procesar mensajes de correo: ") + e);
        reporte(TdmMail::fechaHora() + QStringLiteral(" - Error al procesar correo: ") + e);
        return;
    }
    const int n = static_cast<int>(lista.size());
    // What failed in an earlier pass waits until the newer messages are
    // done, and a failure does not count towards the limit of the pass: one
    // answer that keeps failing never holds up the others.
    std::stable_partition(lista.begin(), lista.end(), [](const BuzonImap::Elemento& el) { return !el.fallido; });
    const auto anotarFallo = [this](const BuzonImap::Elemento& el, const QString& motivo) {
        reporte(TdmMail::fechaHora() + QStringLiteral(" - Error al procesar correo: ") + motivo);
        // An item already marked failed is only reported again, never marked twice.
        QString err;
        if (!el.fallido)
            buzon_->marcarFallido(el.uid, err);
    };
    int manejados = 0;
    // n was taken before the partition, which keeps the size, so pos visits every item, previously
    // failed ones last.
    for (int pos = 1; pos <= n; ++pos) {
        const BuzonImap::Elemento& el = lista[pos - 1];
        if (el.noLeido && EsAsuntoConocido(el.asunto)) {
            // The counter grows for every known unread item, even when its save later fails, so
            // each attempt gets a fresh file prefix. That prefix's leftover files are removed
            // first.
            ++dm_.ContadorMensajes;
            const QString k = QString::number(dm_.ContadorMensajes);
            borrarDeTrabajo(DirTrabajo, k, e);
            bool seguir = true;
            if (GuardaAdjuntos) {
                QString err;
                bool rechazado = false;
                bool cancelado = false;
                bool guardado = false;
                // An item above maxBytesMensaje is never downloaded; it is reported and marked
                // failed below.
                if (el.bytes > mail_.cuenta.maxBytesMensaje)
                    err = QStringLiteral("El mensaje tiene %1 bytes y supera el máximo permitido de %2 bytes")
                              .arg(el.bytes)
                              .arg(mail_.cuenta.maxBytesMensaje);
                else {
                    QTemporaryFile tmp;
                    if (!tmp.open())
                        err = tmp.errorString();
                    else if (buzon_->mensaje(el.uid, tmp, mail_.cuenta.maxBytesMensaje, err) && tmp.flush()) {
                        tmp.close();
                        const auto renombrar = [&k](const QString& nombre) {
                            // Names are prefixed, lower-cased, and ".tiff" shortened to ".tif".
                            // With counter 7, "RESP.TIFF" becomes "7resp.tif", and "EstOfi.DAT"
                            // becomes "7estofi.dat" until nombresDeTrabajo restores "7EstOfi.DAT".
                            QString r = (k + nombre).toLower();
                            if (r.endsWith(QStringLiteral(".tiff")))
                                r.chop(1);
                            return r;
                        };
                        guardado = guardarAdjuntosAparte(tmp.fileName(), DirTrabajo, nullptr, err, renombrar, 3,
                                                         &rechazado, &cancelado);
                        // Two attachments with the same name in different cases count as a refused
                        // message, not as a failed save.
                        if (guardado && !nombresDeTrabajo(DirTrabajo, k, err)) {
                            guardado = false;
                            rechazado = true;
                        }
                    } else
                        rechazado = true;  // not read: leave it and go on
                }
                if (cancelado) {
                    // The operator stopped the pass: this one stays unread,
                    // what was handled before is still removed.
                    estado(QStringLiteral("Error al procesar mensajes de correo: ") + err);
                    reporte(TdmMail::fechaHora() + QStringLiteral(" - Error al procesar correo: ") + err);
                    break;
                }
                if (!guardado) {
                    // A refused or oversized item is marked failed and the pass goes on. Any other
                    // save failure shows a dialog and ends the pass at once, so items already
                    // handled in it are not deleted.
                    if (rechazado || el.bytes > mail_.cuenta.maxBytesMensaje) {
                        // The message stays unread in the inbox.
                        anotarFallo(el, err);
                        seguir = false;
                    } else {
                        Dialogos::actual().mensaje(
                            QStringLiteral("No se pudo grabar contestación. Pongase en contacto con soporte Técnico"));
                        return;
                    }
                }
            }
            if (seguir) {
                const QString s = el.asunto;
                const auto es = [&](const char* clave) {
                    const QString v = dm_.LeerConfig(QString::fromLatin1(clave));
                    return !v.isEmpty() && s == v;
                };
                bool ok = true;
                // The checks are not exclusive. Each match overwrites ok, so when several match
                // only the last handler's result counts.
                if (es("x_msgexp"))
                    ok = correr(manejadores.ProcesaContestacion);
                if (s == QLatin1String("CONFIRMO"))
                    ok = correr(manejadores.ProcesaConfirmo);
                if (es("x_msgexpp") || es("x_msgconfp"))
                    ok = correr(manejadores.ProcesaContestacionP);
                if (s == QLatin1String("SETESTADO"))
                    ok = correr(manejadores.ProcesaEstado);
                if (s == QLatin1String("RECHAZO")) {
                    ok = correr(manejadores.ProcesaRechazo);
                    if (!ok)
                        Dialogos::actual().mensaje(QStringLiteral("ERROR: No se pudo procesar un rechazo"));
                }
                if (s == QLatin1String("RECHAZOP")) {
                    ok = correr(manejadores.ProcesaRechazoP);
                    if (!ok)
                        Dialogos::actual().mensaje(QStringLiteral("ERROR: No se pudo procesar un rechazo"));
                }
                if (ok) {
                    ++manejados;
                    QString err;
                    // An item is queued for deletion only when marking it read succeeds and
                    // BorraProcesados is set. It still counts toward MaxContestaciones if marking
                    // fails.
                    if (buzon_->marcarLeido(el.uid, true, err) && BorraProcesados)
                        entradas << el.uid;
                } else
                    // Left unread for the next pass, as the own account does.
                    anotarFallo(el, QStringLiteral("No se pudo procesar el mensaje en la base KEZ: ") + s);
            }
        }
        barra.setProg(n < 1 ? 100 : (pos + 1) * 100 / n);
        if (manejados >= dm_.MaxContestaciones)
            break;
    }
    if (!entradas.isEmpty()) {
        // Queued items are deleted after the loop, last queued first, with errors ignored. The
        // progress bar restarts for this phase.
        for (int j = static_cast<int>(entradas.size()) - 1; j >= 0; --j) {
            QString err;
            buzon_->eliminar(entradas[j], err);
            barra.setProg((static_cast<int>(entradas.size()) - j) * 100 / static_cast<int>(entradas.size()));
        }
    }
}

void RecibirCorreo(Tdm& dm)
{
    // Nothing happens while another reception holds CorreoLibre or an edit is in progress. The
    // flag is taken before the remaining checks, and Liberar gives it back on every return.
    if (!dm.CorreoLibre || dm.EdicionEnCurso())
        return;
    dm.CorreoLibre = false;
    struct Liberar {
        Tdm& dm;
        ~Liberar() { dm.CorreoLibre = true; }
    } liberar{dm};
    // Only a TSMimeReg receives; any other TSMime in dm.correo makes the call do nothing.
    auto* reg = dynamic_cast<TSMimeReg*>(dm.correo.get());
    if (!dm.Inicializado || !reg)
        return;
    if (reg->UsaOutlook)
        reg->RecibirMsgOutlook();
    else
        reg->ProcesarCorreoIndy();
}

TdmMail& instalarCorreo(Tdm& dm)
{
    // A child of the data module: destroyed after its destructor has let the
    // transport go.
    TdmMail& mail = *new TdmMail(dm, &dm);
    // The configuration is reread each time a TSMimeReg is built, so a new instance picks up
    // changed settings. Both hooks capture dm and mail by reference, and mail is destroyed only
    // with dm.
    dm.fabricaCorreo = [&dm, &mail]() -> std::unique_ptr<TSMime> {
        mail.LeerConfigCorreo();
        return std::make_unique<TSMimeReg>(dm, mail);
    };
    dm.RecibirCorreo = [&dm] { RecibirCorreo(dm); };
    return mail;
}

}  // namespace kez

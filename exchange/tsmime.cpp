/*
 * Builds the mail transport. The constructor reads the `usaOutlook` setting and, when it is "S",
 * opens the IMAP mailbox at once; it then fixes the working folder that every attachment name is
 * joined to. Both branches of `Enviar` hand the message to the mail module's `SendMail` with
 * priority 2. The desktop route keeps only attachments that exist and shows nothing on failure,
 * while the own-account route passes every name and shows the error text.
 */
#include "exchange/tsmime.h"

#include "common/dialogos.h"
#include "exchange/buzon_imap.h"
#include "exchange/tdmmail.h"
#include "store/tdm.h"

#include <QDir>
#include <QFileInfo>

namespace kez {

TSMime::TSMime(Tdm& dm, TdmMail& mail) : dm_(dm), mail_(mail)
{
    if (dm_.LeerConfig(QStringLiteral("usaOutlook")) == QLatin1String("S")) {
        UsaOutlook = true;
        IniciarOutlook();
    }
    // The program folder (the current folder of the program).
    DirTrabajo = dm_.DirEjecutable.isEmpty() ? QDir::currentPath() : dm_.DirEjecutable;
    // The trailing separator lets `DirTrabajo + nombre` in `Enviar` form a path: folder "/opt/kez"
    // and "a.pdf" give "/opt/kez/a.pdf".
    if (!DirTrabajo.endsWith(u'/'))
        DirTrabajo += u'/';
}

TSMime::~TSMime() = default;

void TSMime::IniciarOutlook()
{
    buzon_ = std::make_unique<BuzonImap>(mail_);
    QString err;
    // `OutlookListo` gates both `Enviar` and `VaciarEliminados`; a failure that leaves `err` empty
    // is not shown to the user.
    OutlookListo = buzon_->abrir(err);
    if (!OutlookListo && !err.isEmpty())
        Dialogos::actual().mensaje(err, Dialogos::Tipo::Error);
}

bool TSMime::Enviar(const QString& destinatario, const QString& asunto, QStringList adjuntos,
                    const QString& cuerpo)
{
    if (UsaOutlook) {
        if (!OutlookListo || !buzon_)
            return false;
        RelojDeArena reloj;
        // The desktop mail program skipped missing attachments silently.
        QStringList existentes;
        for (const QString& nombre : adjuntos)
            if (QFileInfo::exists(DirTrabajo + nombre))
                existentes << DirTrabajo + nombre;
        THeaderMsg cabecera;
        cabecera.Recipients = destinatario;
        cabecera.Subject = asunto;
        cabecera.Priority = 2;
        QString err;
        return mail_.SendMail(cabecera, {cuerpo}, existentes, err);
    }
    RelojDeArena reloj;
    THeaderMsg cabecera;
    cabecera.Recipients = destinatario;
    cabecera.Subject = asunto;
    cabecera.Priority = 2;
    for (QString& nombre : adjuntos)
        nombre = DirTrabajo + nombre;
    QString err;
    const bool ok = mail_.SendMail(cabecera, {cuerpo}, adjuntos, err);
    if (!ok)
        Dialogos::actual().mensaje(QStringLiteral("Error al enviar: ") + err);
    return ok;
}

bool TSMime::VaciarEliminados()
{
    if (!OutlookListo || !buzon_)
        return false;
    QString err;
    buzon_->vaciarMovidos(err);
    return true;
}

}  // namespace kez

#include "exchange/buzon_imap.h"

#include "exchange/curl_sesion.h"
#include "exchange/tdmmail.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace kez {

namespace {

// The flag that marks what this program moved to the deleted items.
constexpr char kMarcaMovido[] = "$KezProcesado";
// The flag of a message being taken: reading it whole marks it read, and
// until its handler has committed it still counts as unread.
constexpr char kMarcaEnCurso[] = "$KezEnCurso";
// libcurl counts every response line of a command of ours as a header and
// refuses a response whose lines pass 300 KB by its count, which can be
// many times their size: commands that answer one line per message ask
// for a few messages at a time.
constexpr int kPorTanda = 10;

// The untagged FETCH answers of a response stream, with their literals.
struct Fetch {
    qint64 uid = 0;
    QByteArray flags;
    QByteArray literal;
    qint64 tam = -1;
    QByteArray asunto;  // ENVELOPE subject, quoted or literal
    bool asuntoLiteral = false;
};

QList<Fetch> leerFetch(const QByteArray& flujo)
{
    QList<Fetch> r;
    static const QRegularExpression reUid(QStringLiteral("UID (\\d+)"));
    static const QRegularExpression reFlags(QStringLiteral("FLAGS \\(([^)]*)\\)"));
    static const QRegularExpression reTam(QStringLiteral("RFC822\\.SIZE (\\d+)"));
    static const QRegularExpression reLiteral(QStringLiteral("\\{(\\d+)\\}\\r?$"));
    qsizetype pos = 0;
    while (pos < flujo.size()) {
        qsizetype fin = flujo.indexOf('\n', pos);
        if (fin < 0)
            fin = flujo.size() - 1;
        const QByteArray linea = flujo.mid(pos, fin - pos + 1);
        pos = fin + 1;
        if (!linea.startsWith("* ") || !linea.contains(" FETCH ("))
            continue;
        Fetch f;
        const QString texto = QString::fromLatin1(linea);
        if (auto m = reUid.match(texto); m.hasMatch())
            f.uid = m.captured(1).toLongLong();
        if (auto m = reFlags.match(texto); m.hasMatch())
            f.flags = m.captured(1).toLatin1();
        if (auto m = reTam.match(texto); m.hasMatch())
            f.tam = m.captured(1).toLongLong();
        // ENVELOPE ("date" "subject" ...
        const qsizetype env = linea.indexOf("ENVELOPE (");
        if (env >= 0) {
            qsizetype p = env + 10;
            auto saltarCadena = [&](QByteArray* valor) {
                if (p < linea.size() && linea[p] == '"') {
                    ++p;
                    while (p < linea.size() && linea[p] != '"') {
                        if (linea[p] == '\\' && p + 1 < linea.size())
                            ++p;
                        if (valor)
                            valor->append(linea[p]);
                        ++p;
                    }
                    ++p;
                } else if (linea.mid(p, 3) == "NIL")
                    p += 3;
                else if (p < linea.size() && linea[p] == '{')
                    f.asuntoLiteral = true;
                while (p < linea.size() && linea[p] == ' ')
                    ++p;
            };
            saltarCadena(nullptr);
            saltarCadena(&f.asunto);
        }
        if (auto m = reLiteral.match(texto); m.hasMatch() && !f.asuntoLiteral) {
            const qsizetype n = m.captured(1).toLongLong();
            f.literal = flujo.mid(pos, n);
            pos += n;
        }
        r.append(f);
    }
    return r;
}

}  // namespace

BuzonImap::BuzonImap(TdmMail& mail) : mail_(mail), sesion_(std::make_unique<SesionCurl>()) {}

BuzonImap::~BuzonImap() = default;

bool BuzonImap::comando(const QString& carpeta, const QByteArray& orden, QByteArray* respuesta, QString& err)
{
    const CuentaCorreo& c = mail_.cuenta;
    sesion_->configurar(SesionCurl::Protocolo::Imap, c.imapHostEfectivo(), c.imapPortEfectivo(),
                        c.imapUserEfectivo(), c.pop3Pass, c.imapTls, c.archivoCA, mail_.TiempoEsperaMs);
    SesionCurl::Transferencia t;
    t.ruta = carpeta.isEmpty() ? QStringLiteral("/") : u'/' + QString::fromLatin1(QUrl::toPercentEncoding(carpeta));
    t.orden = orden;
    t.respuestas = respuesta;
    if (!respuesta)
        t.sinCuerpo = true;
    QByteArray descarte;
    if (respuesta)
        t.cuerpo = &descarte;
    return sesion_->ejecutar(t, err);
}

bool BuzonImap::abrir(QString& err)
{
    QByteArray r;
    if (!comando(QStringLiteral("INBOX"), "NOOP", &r, err)) {
        err = QStringLiteral("No se pudo abrir el buzón de correo: ") + err;
        return false;
    }
    return true;
}

bool BuzonImap::elementos(QList<Elemento>& lista, QString& err)
{
    lista.clear();
    QByteArray r;
    // NOOP brings in what arrived since the mailbox was selected.
    if (!comando(QStringLiteral("INBOX"), "NOOP", &r, err))
        return false;
    r.clear();
    if (!comando(QStringLiteral("INBOX"), QByteArray("UID SEARCH OR UNSEEN KEYWORD ") + kMarcaEnCurso, &r, err))
        return false;
    QList<QByteArray> uids;
    for (const QByteArray& linea : r.split('\n'))
        if (linea.startsWith("* SEARCH"))
            uids = linea.mid(8).simplified().split(' ');
    uids.removeAll(QByteArray());
    std::sort(uids.begin(), uids.end(), [](const QByteArray& a, const QByteArray& b) { return a.toLongLong() < b.toLongLong(); });
    for (qsizetype i = 0; i < uids.size(); i += kPorTanda) {
        r.clear();
        const QByteArray tanda = uids.mid(i, kPorTanda).join(',');
        if (!comando(QStringLiteral("INBOX"), "UID FETCH " + tanda + " (UID FLAGS RFC822.SIZE ENVELOPE)", &r, err))
            return false;
        for (const Fetch& f : leerFetch(r)) {
            Elemento e;
            e.uid = f.uid;
            e.noLeido = !f.flags.contains("\\Seen") || f.flags.contains(kMarcaEnCurso);
            e.bytes = f.tam;
            // A subject that needs a literal (quotes, 8-bit) is no handled one.
            e.asunto = f.asuntoLiteral ? QString() : QString::fromUtf8(f.asunto);
            lista.append(e);
        }
    }
    return true;
}

bool BuzonImap::mensaje(qint64 uid, QIODevice& destino, qint64 limite, QString& err)
{
    QByteArray r;
    const QByteArray n = QByteArray::number(uid);
    if (!comando(QStringLiteral("INBOX"), "UID STORE " + n + " +FLAGS.SILENT (" + kMarcaEnCurso + ")", &r, err))
        return false;
    // The message itself as the transfer's data (a literal of a command of
    // ours would go through the response lines, see above). This marks it
    // read; it is unread again at once and counts as such meanwhile.
    const CuentaCorreo& c = mail_.cuenta;
    sesion_->configurar(SesionCurl::Protocolo::Imap, c.imapHostEfectivo(), c.imapPortEfectivo(),
                        c.imapUserEfectivo(), c.pop3Pass, c.imapTls, c.archivoCA, mail_.TiempoEsperaMs);
    SesionCurl::Transferencia t;
    t.ruta = QStringLiteral("/INBOX;UID=") + QString::number(uid);
    t.destino = &destino;
    t.limite = limite;
    QByteArray respuestas;
    t.respuestas = &respuestas;
    const bool leido = sesion_->ejecutar(t, err);
    QString e2;
    const bool restituido = comando(QStringLiteral("INBOX"), "UID STORE " + n + " -FLAGS.SILENT (\\Seen)", &r, e2);
    if (!leido) {
        if (!respuestas.contains(" FETCH "))
            err = QStringLiteral("El mensaje %1 ya no está en el buzón: %2").arg(uid).arg(err);
        return false;
    }
    if (!restituido) {
        err = e2;
        return false;
    }
    return true;
}

bool BuzonImap::marcarLeido(qint64 uid, bool leido, QString& err)
{
    QByteArray r;
    const QByteArray n = QByteArray::number(uid);
    return comando(QStringLiteral("INBOX"), "UID STORE " + n + (leido ? " +" : " -") + "FLAGS.SILENT (\\Seen)", &r, err)
           && (!leido
               || comando(QStringLiteral("INBOX"), "UID STORE " + n + " -FLAGS.SILENT (" + kMarcaEnCurso + ")", &r,
                          err));
}

bool BuzonImap::eliminar(qint64 uid, QString& err)
{
    QByteArray r;
    const QByteArray n = QByteArray::number(uid);
    return comando(QStringLiteral("INBOX"), "UID STORE " + n + " +FLAGS.SILENT (" + kMarcaMovido + ")", &r, err)
           && comando(QStringLiteral("INBOX"), "UID MOVE " + n + " Trash", &r, err);
}

bool BuzonImap::vaciarMovidos(QString& err)
{
    QByteArray r;
    if (!comando(QStringLiteral("Trash"), QByteArray("UID SEARCH KEYWORD ") + kMarcaMovido, &r, err))
        return false;
    QByteArray uids;
    for (const QByteArray& linea : r.split('\n'))
        if (linea.startsWith("* SEARCH"))
            uids = linea.mid(8).trimmed();
    if (uids.isEmpty())
        return true;
    // UID EXPUNGE answers one line per message.
    const QList<QByteArray> lista = uids.simplified().split(' ');
    for (qsizetype i = 0; i < lista.size(); i += kPorTanda) {
        const QByteArray tanda = lista.mid(i, kPorTanda).join(',');
        r.clear();
        if (!comando(QStringLiteral("Trash"), "UID STORE " + tanda + " +FLAGS.SILENT (\\Deleted)", &r, err)
            || !comando(QStringLiteral("Trash"), "UID EXPUNGE " + tanda, &r, err))
            return false;
    }
    return true;
}

}  // namespace kez

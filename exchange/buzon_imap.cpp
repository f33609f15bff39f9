#include "exchange/buzon_imap.h"

#include "exchange/curl_sesion.h"
#include "exchange/mime.h"
#include "exchange/tdmmail.h"

#include <QIODevice>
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

// Marks a message whose handler failed: it waits behind the newer ones.
constexpr char kMarcaFallido[] = "$KezFallido";
// The subject is read from its header lines as the own account reads it
// (folded, encoded); a handled subject is far shorter than this.
constexpr int kMaxCabeceraAsunto = 4096;

// The untagged FETCH answers of a response stream. Literals are taken by
// their length, so nothing inside one is read as a response line.
struct Fetch {
    qint64 uid = 0;
    QByteArray flags;
    qint64 tam = -1;
    QByteArray cabecera;  // the Subject header lines
    bool cabeceraCortada = false;
};

// The value at `p` (atom, quoted string, literal, NIL or list) into `v`
// (lists whole); `p` moves past it.
bool valorImap(const QByteArray& f, qsizetype& p, QByteArray* v, int nivel = 0)
{
    if (p >= f.size() || nivel > 32)
        return false;
    const char c = f[p];
    if (c == '"') {
        QByteArray r;
        for (++p; p < f.size() && f[p] != '"'; ++p) {
            if (f[p] == '\\' && p + 1 < f.size())
                ++p;
            r += f[p];
        }
        if (p >= f.size())
            return false;
        ++p;
        if (v)
            *v = r;
        return true;
    }
    if (c == '{') {
        const qsizetype cierre = f.indexOf('}', p);
        bool ok = false;
        const qint64 n = cierre < 0 ? -1 : f.mid(p + 1, cierre - p - 1).toLongLong(&ok);
        if (!ok || n < 0)
            return false;
        p = cierre + 1;
        if (p < f.size() && f[p] == '\r')
            ++p;
        if (p >= f.size() || f[p] != '\n' || n > f.size() - p - 1)
            return false;
        ++p;
        if (v)
            *v = f.mid(p, n);
        p += n;
        return true;
    }
    if (c == '(') {
        const qsizetype inicio = p++;
        while (true) {
            while (p < f.size() && f[p] == ' ')
                ++p;
            if (p >= f.size())
                return false;
            if (f[p] == ')')
                break;
            if (!valorImap(f, p, nullptr, nivel + 1))
                return false;
        }
        ++p;
        if (v)
            *v = f.mid(inicio, p - inicio);
        return true;
    }
    // An atom; a section in brackets may hold blanks and parentheses.
    const qsizetype inicio = p;
    int corchetes = 0;
    for (; p < f.size(); ++p) {
        const char d = f[p];
        if (d == '[')
            ++corchetes;
        else if (d == ']')
            --corchetes;
        else if (corchetes <= 0 && (d == ' ' || d == '(' || d == ')' || d == '\r' || d == '\n'))
            break;
    }
    if (p == inicio)
        return false;
    if (v)
        *v = f.mid(inicio, p - inicio);
    return true;
}

// The attributes of one FETCH answer, from its opening parenthesis.
bool leerAtributos(const QByteArray& f, qsizetype& p, Fetch& r)
{
    if (p >= f.size() || f[p] != '(')
        return false;
    ++p;
    while (true) {
        while (p < f.size() && f[p] == ' ')
            ++p;
        if (p >= f.size())
            return false;
        if (f[p] == ')') {
            ++p;
            return true;
        }
        QByteArray nombre, valor;
        if (!valorImap(f, p, &nombre))
            return false;
        while (p < f.size() && f[p] == ' ')
            ++p;
        if (!valorImap(f, p, &valor))
            return false;
        nombre = nombre.toUpper();
        if (nombre == "UID")
            r.uid = valor.toLongLong();
        else if (nombre == "FLAGS")
            r.flags = valor.mid(1, valor.size() - 2);
        else if (nombre == "RFC822.SIZE")
            r.tam = valor.toLongLong();
        else if (nombre.startsWith("BODY[HEADER.FIELDS")) {
            r.cabecera = valor == "NIL" ? QByteArray() : valor;
            r.cabeceraCortada = valor.size() >= kMaxCabeceraAsunto;
        }
    }
}

QList<Fetch> leerFetch(const QByteArray& flujo)
{
    QList<Fetch> r;
    qsizetype pos = 0;
    while (pos < flujo.size()) {
        qsizetype p = pos;
        if (flujo.mid(p, 2) == "* ") {
            p += 2;
            const qsizetype numero = p;
            while (p < flujo.size() && flujo[p] >= '0' && flujo[p] <= '9')
                ++p;
            if (p > numero && flujo.mid(p, 8).toUpper() == " FETCH (") {
                p += 7;
                Fetch f;
                if (leerAtributos(flujo, p, f))
                    r.append(f);
            }
        }
        const qsizetype fin = flujo.indexOf('\n', std::max(p, pos));
        pos = fin < 0 ? flujo.size() : fin + 1;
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
        if (!comando(QStringLiteral("INBOX"),
                     "UID FETCH " + tanda + " (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER.FIELDS (SUBJECT)]<0."
                         + QByteArray::number(kMaxCabeceraAsunto) + ">)",
                     &r, err))
            return false;
        for (const Fetch& f : leerFetch(r)) {
            // Only the answers to this command (others carry no size).
            if (f.uid <= 0 || f.tam < 0)
                continue;
            Elemento e;
            e.uid = f.uid;
            const QList<QByteArray> banderas = f.flags.split(' ');
            const auto tiene = [&](const char* b) {
                return std::any_of(banderas.begin(), banderas.end(),
                                   [b](const QByteArray& x) { return x.compare(b, Qt::CaseInsensitive) == 0; });
            };
            e.noLeido = !tiene("\\Seen") || tiene(kMarcaEnCurso);
            e.fallido = tiene(kMarcaFallido);
            e.bytes = f.tam;
            if (!f.cabeceraCortada)
                e.asunto = mime::asunto(f.cabecera);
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
               || comando(QStringLiteral("INBOX"),
                          "UID STORE " + n + " -FLAGS.SILENT (" + kMarcaEnCurso + ' ' + kMarcaFallido + ")", &r, err));
}

bool BuzonImap::marcarFallido(qint64 uid, QString& err)
{
    QByteArray r;
    return comando(QStringLiteral("INBOX"),
                   "UID STORE " + QByteArray::number(uid) + " +FLAGS.SILENT (" + kMarcaFallido + ")", &r, err);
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

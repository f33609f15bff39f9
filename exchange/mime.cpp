/*
 * Wraps GMime for the mail exchange. It parses raw messages from a file or from memory into a
 * Mensaje, saves decoded leaf parts or all attachments to disk, composes a plain-text message with
 * file attachments, and rewrites a received message for forwarding. Each public entry point that
 * touches GMime calls iniciar first, and GObject references are held in Ref so they are released
 * on every return path. Parts are addressed by their position in the depth-first leaf list that
 * hojas builds, the same numbering llenar stores as the attachment index and guardarParte looks
 * up.
 */
#include "exchange/mime.h"

#include "common/detalle_tecnico.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTimeZone>

#include <gmime/gmime.h>

#include <fcntl.h>

#include <memory>

namespace kez::mime {

namespace {

void iniciar()
{
    // A function-local static is initialised once even when first reached from several threads, so
    // g_mime_init runs at most once per process.
    static const bool hecho = [] {
        g_mime_init();
        return true;
    }();
    (void)hecho;
}

struct LiberaGObject {
    // Deleter for Ref: drops the one GObject reference the pointer owns. A null pointer is
    // skipped, so an empty Ref can be reset or destroyed.
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <class T>
using Ref = std::unique_ptr<T, LiberaGObject>;

QString texto(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Takes ownership of a string GMime allocated and frees it with g_free. Only owned strings may be
// passed; const strings from getters go through texto.
QString textoLibre(char* s)
{
    QString r = texto(s);
    g_free(s);
    return r;
}

QString listaDirecciones(InternetAddressList* lista)
{
    // An absent or empty list gives an empty string without calling the formatter. Otherwise the
    // list is formatted without encoding and the returned copy freed.
    if (!lista || internet_address_list_length(lista) == 0)
        return {};
    return textoLibre(internet_address_list_to_string(lista, nullptr, FALSE));
}

GMimeStream* abrirLectura(const QString& archivo, QString& err)
{
    // On failure the GError message becomes a technical detail line appended to err, and the error
    // is freed. On success err is left untouched.
    GError* error = nullptr;
    GMimeStream* s = g_mime_stream_fs_open(QFile::encodeName(archivo).constData(), O_RDONLY, 0, &error);
    if (!s) {
        err = QStringLiteral("No se puede abrir el archivo %1.").arg(archivo)
              + lineaDetalleTecnico(error ? QString::fromUtf8(error->message) : QString());
        if (error)
            g_error_free(error);
    }
    return s;
}

GMimeStream* abrirEscritura(const QString& archivo, QString& err)
{
    GError* error = nullptr;
    // Creates the file or truncates an existing one, with permissions 0644. Failures are reported
    // as in abrirLectura.
    GMimeStream* s = g_mime_stream_fs_open(QFile::encodeName(archivo).constData(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0644, &error);
    if (!s) {
        err = QStringLiteral("No se puede crear el archivo %1.").arg(archivo)
              + lineaDetalleTecnico(error ? QString::fromUtf8(error->message) : QString());
        if (error)
            g_error_free(error);
    }
    return s;
}

void anotarCorte(gint64, GMimeParserWarning aviso, const gchar*, gpointer datos)
{
    // Only truncated or malformed-message warnings set the bool passed as user data; every other
    // parser warning is ignored.
    if (aviso == GMIME_WARN_TRUNCATED_MESSAGE || aviso == GMIME_WARN_MALFORMED_MESSAGE)
        *static_cast<bool*>(datos) = true;
}

// `entero`: a message cut short (a multipart without its closing boundary)
// is refused, so nothing of it is saved.
Ref<GMimeMessage> analizar(GMimeStream* flujo, QString& err, bool entero = false)
{
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(flujo));
    // With the stream persisted, parts refer to the stream instead of copying their content.
    // Callers therefore declare the stream before the message, so it is destroyed after it.
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    bool cortado = false;
    GMimeParserOptions* opciones = g_mime_parser_options_new();
    g_mime_parser_options_set_warning_callback(opciones, &anotarCorte, &cortado);
    Ref<GMimeMessage> m(g_mime_parser_construct_message(parser.get(), opciones));
    // The options are needed only while the message is constructed.
    g_mime_parser_options_free(opciones);
    if (!m)
        err = QStringLiteral("El mensaje no tiene un formato MIME válido");
    else if (entero && cortado) {
        err = QStringLiteral("El mensaje llegó incompleto: una parte múltiple no tiene su límite de cierre");
        m.reset();
    }
    return m;
}

// The leaf parts in order; a text part without a file name is text, any
// other part an attachment.
struct Hoja {
    GMimeObject* objeto;
    bool adjunto;
};

void hojas(GMimeObject* o, QList<Hoja>& lista)
{
    // Nested multiparts are flattened depth-first and never appear themselves. Example:
    // mixed(alternative(text/plain, text/html), pdf) gives plain, html and pdf at indices 0, 1 and
    // 2.
    if (GMIME_IS_MULTIPART(o)) {
        GMimeMultipart* mp = GMIME_MULTIPART(o);
        const int n = g_mime_multipart_get_count(mp);
        for (int i = 0; i < n; ++i)
            hojas(g_mime_multipart_get_part(mp, i), lista);
        return;
    }
    bool adjunto = true;
    if (GMIME_IS_PART(o)) {
        const char* nombre = g_mime_part_get_filename(GMIME_PART(o));
        // A text part is body only when it has no file name or an empty one. A leaf that is not a
        // GMimePart, such as an embedded message, stays an attachment.
        adjunto = (nombre && *nombre) || !GMIME_IS_TEXT_PART(o);
    }
    lista.append({o, adjunto});
}

// GMime hands a parameter over as a C string: a %00 of an RFC 2231 value
// would end the name there ("resp.dat%00.tif" read as "resp.dat"). The
// raw header shows it; the NUL is kept in the name so the name is refused.
bool nuloCodificado(GMimeObject* o, const char* cabecera)
{
    // Matches an extended parameter ("name*=" or "filename*0*=") whose value before the next ";"
    // contains %00.
    static const QRegularExpression extendido(QStringLiteral("\\*\\s*=[^;]*%00"));
    const char* crudo = g_mime_object_get_header(o, cabecera);
    return crudo && extendido.match(QString::fromLatin1(crudo)).hasMatch();
}

QString nombreDe(GMimeObject* o)
{
    QString n;
    // The name comes from the part's file name when it is a GMimePart. Otherwise it comes from the
    // disposition's filename, and failing that from the content type's name.
    if (GMIME_IS_PART(o))
        n = texto(g_mime_part_get_filename(GMIME_PART(o)));
    else if (const char* d = g_mime_object_get_content_disposition_parameter(o, "filename"))
        n = texto(d);
    else
        n = texto(g_mime_object_get_content_type_parameter(o, "name"));
    if (nuloCodificado(o, "Content-Disposition") || nuloCodificado(o, "Content-Type"))
        n += QChar(0);
    return n;
}

QString tipoDe(GMimeObject* o)
{
    GMimeContentType* ct = g_mime_object_get_content_type(o);
    // The MIME type string is owned, hence textoLibre. Lower-casing lets callers compare with
    // "multipart/mixed" whatever case the sender used.
    return ct ? textoLibre(g_mime_content_type_get_mime_type(ct)).toLower() : QString();
}

// Writes the decoded content of a leaf part to `destino`.
bool guardarHoja(GMimeObject* o, const QString& destino, QString& err)
{
    // Opening the destination creates or truncates it before any content is written.
    Ref<GMimeStream> salida(abrirEscritura(destino, err));
    if (!salida)
        return false;
    gint64 escritos = 0;
    // A GMimePart writes its decoded content, and an embedded message is written whole. Any other
    // object writes nothing, which still counts as success and leaves an empty file.
    if (GMIME_IS_PART(o)) {
        GMimeDataWrapper* contenido = g_mime_part_get_content(GMIME_PART(o));
        escritos = contenido ? g_mime_data_wrapper_write_to_stream(contenido, salida.get()) : 0;
    } else if (GMIME_IS_MESSAGE_PART(o)) {
        GMimeMessage* interno = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o));
        escritos = interno ? g_mime_object_write_to_stream(GMIME_OBJECT(interno), nullptr, salida.get()) : 0;
    }
    if (escritos < 0 || g_mime_stream_flush(salida.get()) != 0) {
        err = QStringLiteral("No se pudo escribir %1").arg(destino);
        // The stream is closed before the partial file is removed, so no half-written file stays
        // under the destination name.
        salida.reset();
        QFile::remove(destino);
        return false;
    }
    return true;
}

void llenar(GMimeMessage* msg, Mensaje& m)
{
    // Fills every header field except Index and Bytes, then the body lines and attachment rows.
    // Those two lists are cleared first, so a reused Mensaje keeps no earlier entries.
    FilaCabecera& c = m.cabecera;
    c.Subject = texto(g_mime_message_get_subject(msg));
    c.From = listaDirecciones(g_mime_message_get_from(msg));
    c.Recipients = listaDirecciones(g_mime_message_get_to(msg));
    c.CC = listaDirecciones(g_mime_message_get_cc(msg));
    m.bcc = listaDirecciones(g_mime_message_get_bcc(msg));
    GMimeObject* o = GMIME_OBJECT(msg);
    c.Receipt = texto(g_mime_object_get_header(o, "Disposition-Notification-To")).trimmed();
    c.Organization = texto(g_mime_object_get_header(o, "Organization")).trimmed();
    const char* id = g_mime_message_get_message_id(msg);
    c.MsgId = id ? QStringLiteral("<%1>").arg(texto(id)) : QString();
    // When the message has no readable date, c.Date keeps whatever value it already had.
    if (GDateTime* f = g_mime_message_get_date(msg))
        c.Date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(f));
    // Defaults to 3, and only a leading digit 1 to 5 of X-Priority counts. "2 (High)" gives 2,
    // while "High" or "0" leaves 3.
    c.Priority = 3;
    const QString prioridad = texto(g_mime_object_get_header(o, "X-Priority")).trimmed();
    static const QRegularExpression digito(QStringLiteral("^([1-5])"));
    const auto r = digito.match(prioridad);
    if (r.hasMatch())
        c.Priority = r.captured(1).toInt();
    GMimeObject* cuerpo = g_mime_message_get_mime_part(msg);
    // A message without a MIME part reads as text/plain, with no body lines and no attachments.
    m.tipoContenido = cuerpo ? tipoDe(cuerpo) : QStringLiteral("text/plain");
    c.ContentType = m.tipoContenido;
    m.cuerpo.clear();
    m.adjuntos.clear();
    if (!cuerpo)
        return;
    QList<Hoja> lista;
    hojas(cuerpo, lista);
    // The index stored with each attachment is its position among all leaves, text parts included.
    // It is the number guardarParte expects: in plain, html, pdf the pdf row gets index 2.
    for (int i = 0; i < lista.size(); ++i) {
        if (!lista[i].adjunto) {
            const QString t = textoLibre(g_mime_text_part_get_text(GMIME_TEXT_PART(lista[i].objeto)));
            // Each text part adds its own lines, split on LF or CR LF.
            m.cuerpo << t.split(QRegularExpression(QStringLiteral("\r?\n")));
        } else
            m.adjuntos.append({i, nombreDe(lista[i].objeto), tipoDe(lista[i].objeto)});
    }
}

}  // namespace

QString visible(const QString& texto)
{
    QString r;
    r.reserve(texto.size());
    for (QChar c : texto) {
        const char16_t u = c.unicode();
        // C0 controls, DEL and the C1 range 0x80 to 0x9F become two lower-case hex digits. "a\tb"
        // turns into "a\x09b", and other non-ASCII letters pass unchanged.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            r += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QChar(u'0'));
        else
            r += c;
    }
    return r;
}

QString asunto(const QByteArray& cabecera)
{
    Mensaje m;
    QString err;
    // The bytes are parsed as a whole message. If parsing fails the subject is empty.
    return leerDatos(cabecera, m, err) ? m.cabecera.Subject : QString();
}

std::optional<QString> nombreSimple(const QString& nombre)
{
    const QString n = nombre.trimmed();
    // The name is checked and returned trimmed. "." and any name containing "..", even inside as
    // in "a..b", are refused.
    if (n.isEmpty() || n == u'.' || n.contains(QStringLiteral("..")))
        return std::nullopt;
    for (QChar c : n)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'/' || c == u'\\' || c == u':')
            return std::nullopt;
    // Device names of the desktop the central unit also serves.
    static const QRegularExpression dispositivo(
        QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    // The whole base name must match. "con", "COM1.txt" and "nul.tar.gz" are refused, while
    // "console" and "com10" pass.
    if (dispositivo.match(n).hasMatch())
        return std::nullopt;
    return n;
}

QList<QByteArray> direcciones(const QString& lista)
{
    iniciar();
    QList<QByteArray> r;
    QString normal = lista;
    // ";" becomes "," so both separator styles parse. Example: "Ana <a@b>; c@d" gives "a@b" and
    // "c@d".
    normal.replace(u';', u',');
    Ref<InternetAddressList> l(internet_address_list_parse(nullptr, normal.toUtf8().constData()));
    if (!l)
        return r;
    const int n = internet_address_list_length(l.get());
    for (int i = 0; i < n; ++i) {
        InternetAddress* a = internet_address_list_get_address(l.get(), i);
        // Group entries are skipped, and a list that does not parse gives an empty result.
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            r << QByteArray(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
    }
    return r;
}

bool leerArchivo(const QString& archivo, Mensaje& m, QString& err)
{
    iniciar();
    Ref<GMimeStream> flujo(abrirLectura(archivo, err));
    if (!flujo)
        return false;
    // Parsed without entero, so a message cut short still fills m as far as it was read.
    Ref<GMimeMessage> msg = analizar(flujo.get(), err);
    if (!msg)
        return false;
    llenar(msg.get(), m);
    return true;
}

bool leerDatos(const QByteArray& crudo, Mensaje& m, QString& err)
{
    iniciar();
    Ref<GMimeStream> flujo(g_mime_stream_mem_new_with_buffer(crudo.constData(), crudo.size()));
    Ref<GMimeMessage> msg = analizar(flujo.get(), err);
    if (!msg)
        return false;
    llenar(msg.get(), m);
    return true;
}

bool guardarParte(const QString& archivo, int parte, const QString& destino, QString& err)
{
    iniciar();
    Ref<GMimeStream> flujo(abrirLectura(archivo, err));
    if (!flujo)
        return false;
    // With entero, a message without its closing boundary saves nothing. An index out of range is
    // an error, including any index on a message without a MIME part.
    Ref<GMimeMessage> msg = analizar(flujo.get(), err, true);
    if (!msg)
        return false;
    QList<Hoja> lista;
    if (GMimeObject* cuerpo = g_mime_message_get_mime_part(msg.get()))
        hojas(cuerpo, lista);
    if (parte < 0 || parte >= lista.size()) {
        err = QStringLiteral("El mensaje no tiene la parte %1").arg(parte);
        return false;
    }
    return guardarHoja(lista[parte].objeto, destino, err);
}

bool guardarAdjuntos(const QString& archivo, const QString& carpeta, QStringList* guardados, QString& err,
                     const std::function<QString(const QString&)>& renombrar, int intentos, bool* nombreRechazado)
{
    // The flag is reset on entry. A message without a MIME part, or of any type other than
    // multipart/mixed or application/octet-stream, succeeds with nothing saved.
    if (nombreRechazado)
        *nombreRechazado = false;
    iniciar();
    Ref<GMimeStream> flujo(abrirLectura(archivo, err));
    if (!flujo)
        return false;
    Ref<GMimeMessage> msg = analizar(flujo.get(), err, true);
    if (!msg) {
        if (nombreRechazado)
            *nombreRechazado = true;
        return false;
    }
    GMimeObject* cuerpo = g_mime_message_get_mime_part(msg.get());
    if (!cuerpo)
        return true;
    const QString tipo = tipoDe(cuerpo);
    QList<QPair<GMimeObject*, QString>> aGuardar;
    // Only the top-level type decides. Inside multipart/mixed, nested multiparts are flattened by
    // hojas and every non-body leaf is saved.
    if (tipo.contains(QStringLiteral("multipart/mixed"))) {
        QList<Hoja> lista;
        hojas(cuerpo, lista);
        for (const Hoja& h : lista)
            if (h.adjunto)
                aGuardar.append({h.objeto, nombreDe(h.objeto)});
    } else if (tipo.contains(QStringLiteral("application/octet-stream"))) {
        aGuardar.append({cuerpo, nombreDe(cuerpo)});
    }
    // Every name is checked before any file is written.
    for (auto& par : aGuardar) {
        const auto simple = nombreSimple(par.second);
        if (!simple) {
            err = QStringLiteral("El nombre de adjunto \"%1\" no es un nombre de archivo válido")
                      .arg(visible(par.second));
            if (nombreRechazado)
                *nombreRechazado = true;
            return false;
        }
        // renombrar receives the trimmed, checked name, and its result is appended to carpeta as
        // returned.
        par.second = renombrar ? renombrar(*simple) : *simple;
    }
    for (const auto& par : aGuardar) {
        const QString destino = carpeta + par.second;
        // carpeta must end with a separator because the name is appended directly. An existing
        // file is deleted first, and if that fails the call stops, with files already written for
        // earlier parts left on disk.
        if (QFileInfo::exists(destino) && !QFile::remove(destino)) {
            err = QStringLiteral("Error DeleteFile:") + destino;
            return false;
        }
        QString detalle;
        bool guardado = false;
        // At least one attempt is made even when intentos is zero or negative. An attempt counts
        // only if the file exists afterwards, and detalle holds the most recent failure's message.
        for (int i = 0; i < std::max(1, intentos) && !guardado; ++i)
            guardado = guardarHoja(par.first, destino, detalle) && QFileInfo::exists(destino);
        if (!guardado) {
            err = QStringLiteral("Error SaveToFile:") + destino + QStringLiteral(" - ") + detalle;
            return false;
        }
        if (guardados)
            *guardados << destino;
    }
    return true;
}

bool componer(const THeaderMsg& cabecera, const QString& remitente, const QString& texto,
              const QStringList& adjuntos, const QString& destino, QString& err)
{
    iniciar();
    // Builds a text/plain body, or a multipart/mixed with the text first and then one base64 part
    // per file. The file parts are typed from their extension by QMimeDatabase.
    Ref<GMimeMessage> msg(g_mime_message_new(TRUE));
    GMimeObject* o = GMIME_OBJECT(msg.get());
    auto agregar = [](InternetAddressList* destinoLista, const QString& lista) {
        // A blank list adds nothing, and a list that does not parse is dropped without an error.
        if (lista.trimmed().isEmpty())
            return;
        QString normal = lista;
        normal.replace(u';', u',');
        Ref<InternetAddressList> l(internet_address_list_parse(nullptr, normal.toUtf8().constData()));
        if (l)
            internet_address_list_append(destinoLista, l.get());
    };
    agregar(g_mime_message_get_from(msg.get()), remitente);
    agregar(g_mime_message_get_to(msg.get()), cabecera.Recipients);
    agregar(g_mime_message_get_cc(msg.get()), cabecera.CC);
    g_mime_message_set_subject(msg.get(), cabecera.Subject.toUtf8().constData(), "utf-8");
    Ref<GDateTime> ahora(nullptr);
    GDateTime* fecha = g_date_time_new_now_local();
    g_mime_message_set_date(msg.get(), fecha);
    g_date_time_unref(fecha);
    const QList<QByteArray> propia = direcciones(remitente);
    const QByteArray dominio = propia.isEmpty() ? QByteArray("localhost") : propia.first().mid(propia.first().indexOf('@') + 1);
    char* id = g_mime_utils_generate_message_id(dominio.constData());
    g_mime_message_set_message_id(msg.get(), id);
    g_free(id);
    // Sent priority 0 (highest) to 4 becomes X-Priority 1 to 5.
    g_mime_object_set_header(o, "X-Priority", QByteArray::number(std::clamp(cabecera.Priority, 0, 4) + 1).constData(),
                             nullptr);
    if (!cabecera.Receipt.trimmed().isEmpty())
        g_mime_object_set_header(o, "Disposition-Notification-To", cabecera.Receipt.toUtf8().constData(), "utf-8");

    GMimeTextPart* cuerpo = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(cuerpo, texto.toUtf8().constData());
    std::vector<GMimeStream*> abiertos;
    if (adjuntos.isEmpty()) {
        // Each container takes its own reference, so the local one is released as soon as the
        // object is handed over.
        g_mime_message_set_mime_part(msg.get(), GMIME_OBJECT(cuerpo));
        g_object_unref(cuerpo);
    } else {
        GMimeMultipart* mixto = g_mime_multipart_new_with_subtype("mixed");
        g_mime_multipart_add(mixto, GMIME_OBJECT(cuerpo));
        g_object_unref(cuerpo);
        QMimeDatabase tipos;
        for (const QString& ruta : adjuntos) {
            QString detalle;
            GMimeStream* f = abrirLectura(ruta, detalle);
            if (!f) {
                // Releasing the multipart also drops the text part and the parts already added.
                // The message itself goes with msg.
                g_object_unref(mixto);
                err = detalle;
                return false;
            }
            const QStringList tipo = tipos.mimeTypeForFile(ruta, QMimeDatabase::MatchExtension).name().split(u'/');
            GMimePart* parte = g_mime_part_new_with_type(tipo.value(0, QStringLiteral("application")).toUtf8().constData(),
                                                         tipo.value(1, QStringLiteral("octet-stream")).toUtf8().constData());
            Ref<GMimeDataWrapper> datos(g_mime_data_wrapper_new_with_stream(f, GMIME_CONTENT_ENCODING_DEFAULT));
            // The data wrapper keeps the file stream, so only the local reference is dropped here.
            g_object_unref(f);
            g_mime_part_set_content(parte, datos.get());
            g_mime_part_set_filename(parte, QFileInfo(ruta).fileName().toUtf8().constData());
            g_mime_part_set_content_encoding(parte, GMIME_CONTENT_ENCODING_BASE64);
            g_mime_multipart_add(mixto, GMIME_OBJECT(parte));
            g_object_unref(parte);
        }
        g_mime_message_set_mime_part(msg.get(), GMIME_OBJECT(mixto));
        g_object_unref(mixto);
    }
    // Runs on the whole message before writing, so every part, the text body included, gets a
    // transfer encoding that fits 7-bit transport.
    g_mime_object_encode(o, GMIME_ENCODING_CONSTRAINT_7BIT);

    // The destination is opened only after the message is fully built, so a missing attachment
    // leaves no file behind.
    Ref<GMimeStream> salida(abrirEscritura(destino, err));
    if (!salida)
        return false;
    GMimeFormatOptions* formato = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(formato, GMIME_NEWLINE_FORMAT_DOS);
    const gint64 escritos = g_mime_object_write_to_stream(o, formato, salida.get());
    g_mime_format_options_free(formato);
    if (escritos < 0 || g_mime_stream_flush(salida.get()) != 0) {
        err = QStringLiteral("No se pudo componer el mensaje en %1").arg(destino);
        return false;
    }
    return true;
}

bool reenvio(const QString& archivo, const QString& direccion, const QString& destino, QString& err)
{
    iniciar();
    Ref<GMimeStream> flujo(abrirLectura(archivo, err));
    if (!flujo)
        return false;
    // Parsed without entero, so a message cut short is forwarded as far as it was read. direccion
    // is parsed as given, without the ";" to "," change, and one that does not parse leaves no
    // recipient.
    Ref<GMimeMessage> msg = analizar(flujo.get(), err);
    if (!msg)
        return false;
    const QString asunto = texto(g_mime_message_get_subject(msg.get())) + QStringLiteral(" (REENVIO KEZ REGIONAL)");
    g_mime_message_set_subject(msg.get(), asunto.toUtf8().constData(), "utf-8");
    internet_address_list_clear(g_mime_message_get_to(msg.get()));
    internet_address_list_clear(g_mime_message_get_cc(msg.get()));
    internet_address_list_clear(g_mime_message_get_bcc(msg.get()));
    Ref<InternetAddressList> l(internet_address_list_parse(nullptr, direccion.toUtf8().constData()));
    if (l)
        internet_address_list_append(g_mime_message_get_to(msg.get()), l.get());
    // Trace headers of this delivery stay with the copy kept here.
    g_mime_object_remove_header(GMIME_OBJECT(msg.get()), "Delivered-To");
    g_mime_object_remove_header(GMIME_OBJECT(msg.get()), "Cc");
    g_mime_object_remove_header(GMIME_OBJECT(msg.get()), "Bcc");
    Ref<GMimeStream> salida(abrirEscritura(destino, err));
    if (!salida)
        return false;
    GMimeFormatOptions* formato = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(formato, GMIME_NEWLINE_FORMAT_DOS);
    const gint64 escritos = g_mime_object_write_to_stream(GMIME_OBJECT(msg.get()), formato, salida.get());
    g_mime_format_options_free(formato);
    if (escritos < 0 || g_mime_stream_flush(salida.get()) != 0) {
        err = QStringLiteral("No se pudo preparar el reenvío en %1").arg(destino);
        return false;
    }
    return true;
}

}  // namespace kez::mime

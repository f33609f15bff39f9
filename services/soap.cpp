/*
 * Implements SOAP 1.1 document/literal calls: EscribirEnvoltura builds the request,
 * ClienteSoap::llamar posts it through ClienteHttp, and LeerRespuestaSoap turns the answer into a
 * map of the response element's simple children or a classified failure. texto, entero and largo
 * sit on llamar, taking the "<operation>Result" element and parsing it with LeerXsdInt or
 * LeerXsdLong. Every failure comes back as a value whose message starts with "Error <operation>:
 * ", while the library's own text goes to detalle for the log.
 */
#include "services/soap.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace kez {

namespace {

const QString kSobre = QString::fromLatin1(kEspacioSobreSoap);
const QString kXsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

template <class T>
std::optional<T> leerEntero(QStringView texto)
{
    // XML whitespace only; the value's own characters are checked one by one.
    qsizetype i = 0, f = texto.size();
    // Only the four XML whitespace characters are trimmed, so " 42\n" reads as 42 while a
    // non-breaking space makes the text invalid.
    auto blanco = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (i < f && blanco(texto[i]))
        ++i;
    while (f > i && blanco(texto[f - 1]))
        --f;
    if (i == f)
        return std::nullopt;
    bool negativo = false;
    if (texto[i] == u'+' || texto[i] == u'-') {
        negativo = texto[i] == u'-';
        // A lone "+" or "-" has no digits and is rejected.
        if (++i == f)
            return std::nullopt;
    }
    // Accumulated negatively so the minimum fits.
    const qint64 minimo = std::numeric_limits<T>::min();
    const qint64 maximo = std::numeric_limits<T>::max();
    qint64 v = 0;
    for (; i < f; ++i) {
        const QChar c = texto[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Each digit gives v = v*10 - digit; for qint32 the test against the minimum catches
        // overflow, for qint64 the builtins do. For example "2147483648" reaches -2147483648,
        // which still fits the qint32 minimum.
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_sub_overflow(v, c.unicode() - u'0', &v) || v < minimo)
            return std::nullopt;
    }
    if (!negativo) {
        // Without a minus sign the magnitude must not exceed the maximum: "2147483648" is rejected
        // here for qint32, while "-2147483648" is accepted.
        if (v < -maximo)
            return std::nullopt;
        v = -v;
    }
    // v lies within T's range here, so the cast keeps the value.
    return static_cast<T>(v);
}

}  // namespace

std::optional<qint32> LeerXsdInt(QStringView texto) { return leerEntero<qint32>(texto); }

std::optional<qint64> LeerXsdLong(QStringView texto) { return leerEntero<qint64>(texto); }

QString AccionSoap::para(const QString& operacion) const
{
    if (!patron)
        return valor;
    QString r = valor;
    return r.replace(QLatin1String("%operationName%"), operacion);
}

QByteArray EscribirEnvoltura(const QString& espacio, const QString& operacion, const QList<ParametroSoap>& parametros)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    // Prefixes declared before the first start element are written on Envelope, so the whole
    // document uses them.
    w.writeNamespace(kSobre, QStringLiteral("soap"));
    w.writeNamespace(kXsi, QStringLiteral("xsi"));
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    w.writeStartElement(kSobre, QStringLiteral("Envelope"));
    w.writeStartElement(kSobre, QStringLiteral("Body"));
    // Declared as default namespace, the operation element and its parameters are written without
    // a prefix.
    w.writeDefaultNamespace(espacio);
    w.writeStartElement(espacio, operacion);
    // Parameters are written in the given order, their text escaped by the writer.
    for (const auto& p : parametros)
        w.writeTextElement(espacio, p.nombre, p.valor);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

LecturaSoap LeerRespuestaSoap(const QByteArray& xml, const QString& espacio, const QString& operacion)
{
    LecturaSoap l;
    // Clearing elementos keeps a failed reading from carrying partial values.
    auto mal = [&](const QString& texto) {
        l.falla = FallaSoap::RespuestaInvalida;
        l.error = texto;
        l.elementos.clear();
        return l;
    };
    QXmlStreamReader r(xml);
    // The reader's own text goes to the detail, never to the operator.
    auto malFormada = [&] {
        l.detalle = r.errorString();
        return mal(QStringLiteral("la respuesta no es un XML válido (está incompleta o mal codificada)"));
    };
    // Find the envelope's body; anything but whitespace, comments and the
    // declaration before it is not a SOAP answer.
    int nivel = 0;
    bool enCuerpo = false;
    while (!r.atEnd() && !enCuerpo) {
        switch (r.readNext()) {
        case QXmlStreamReader::DTD:
            return mal(QStringLiteral("la respuesta trae una declaración de tipo de documento, que no se acepta"));
        case QXmlStreamReader::StartElement:
            if (nivel == 0 && (r.namespaceUri() != kSobre || r.name() != u"Envelope"))
                return mal(QStringLiteral("la respuesta no es un sobre SOAP"));
            // Children of Envelope other than Body, such as a Header, are skipped whole; nivel
            // only climbs past Envelope itself.
            if (nivel == 1 && r.namespaceUri() == kSobre && r.name() == u"Body")
                enCuerpo = true;
            else if (nivel == 1)
                r.skipCurrentElement();
            else
                ++nivel;
            break;
        case QXmlStreamReader::EndElement:
            --nivel;
            break;
        default:
            break;
        }
    }
    if (r.hasError())
        return malFormada();
    if (!enCuerpo)
        return mal(QStringLiteral("la respuesta no tiene cuerpo SOAP"));
    // An empty Body leaves readNextStartElement false at the Body end tag, with no reader error.
    if (!r.readNextStartElement())
        return r.hasError() ? malFormada() : mal(QStringLiteral("el cuerpo de la respuesta está vacío"));
    // faultcode and faultstring are matched by local name in any namespace; an empty faultstring
    // leaves the code as the message, e.g. "soap:Server".
    if (r.namespaceUri() == kSobre && r.name() == u"Fault") {
        QString codigo, texto;
        while (r.readNextStartElement()) {
            if (r.name() == u"faultcode")
                codigo = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            else if (r.name() == u"faultstring")
                texto = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            else
                r.skipCurrentElement();
        }
        if (r.hasError())
            return malFormada();
        l.falla = FallaSoap::Fault;
        l.codigoFault = codigo;
        l.error = texto.isEmpty() ? codigo : texto;
        return l;
    }
    // Both the local name, e.g. "GetFechaByBoletaResponse", and the service namespace must match.
    const QString esperado = operacion + QStringLiteral("Response");
    if (r.name() != esperado)
        return mal(QStringLiteral("se esperaba %1 y llegó %2").arg(esperado, r.name().toString()));
    if (r.namespaceUri() != espacio)
        return mal(QStringLiteral("la respuesta %1 llegó en el espacio de nombres \"%2\" y se esperaba \"%3\"")
                       .arg(esperado, r.namespaceUri().toString(), espacio));
    // Children in other namespaces are ignored rather than rejected.
    while (r.readNextStartElement()) {
        if (r.namespaceUri() != espacio) {
            r.skipCurrentElement();
            continue;
        }
        const QString nombre = r.name().toString();
        // Only the literal value "true" marks a nil element.
        const bool nulo = r.attributes().value(kXsi, QStringLiteral("nil")) == u"true";
        // ErrorOnUnexpectedElement turns a child with element content into a reader error,
        // reported as a value that is not simple.
        const QString texto = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (r.hasError())
            return mal(QStringLiteral("el elemento %1 no es un valor simple").arg(nombre));
        // With a repeated name the first occurrence wins.
        if (!l.elementos.contains(nombre))
            l.elementos.insert(nombre, nulo ? std::nullopt : std::optional<QString>(texto));
    }
    // The rest of the document must be well formed too.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError())
        return malFormada();
    return l;
}

ClienteSoap::ClienteSoap(QUrl direccion, QString espacio, AccionSoap accion, AjustesHttp ajustes,
                         QString errorConfiguracion)
    : direccion_(std::move(direccion)), espacio_(std::move(espacio)), accion_(std::move(accion)),
      ajustes_(std::move(ajustes)), errorConfiguracion_(std::move(errorConfiguracion))
{
}

ClienteSoap::Llamada ClienteSoap::llamar(const QString& operacion, const QList<ParametroSoap>& parametros,
                                         const QStringList& salidas)
{
    Llamada ll;
    const QString prefijo = QStringLiteral("Error %1: ").arg(operacion);
    // A configuration error stops the call before anything is sent.
    if (!errorConfiguracion_.isEmpty()) {
        ll.falla = FallaSoap::Configuracion;
        ll.error = prefijo + errorConfiguracion_;
        return ll;
    }
    // Characters XML 1.0 cannot carry would make the envelope unreadable.
    for (const auto& p : parametros)
        for (QChar c : p.valor)
            if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0xFFFE
                || c.unicode() == 0xFFFF) {
                ll.falla = FallaSoap::Configuracion;
                ll.error = prefijo + QStringLiteral("el valor de %1 tiene caracteres que no se pueden enviar").arg(p.nombre);
                return ll;
            }
    // A new HTTP client is made for each call from the stored settings.
    ClienteHttp http(ajustes_);
    http.setQue(QStringLiteral("la respuesta de KEZ Central (%1)").arg(operacion));
    const CabecerasHttp cabeceras{
        {"Content-Type", "text/xml; charset=utf-8"},
        {"SOAPAction", u'"' + accion_.para(operacion).toUtf8() + u'"'},
    };
    const RespuestaHttp resp = http.post(direccion_, EscribirEnvoltura(espacio_, operacion, parametros), cabeceras);
    // An HTTP error status is still read, because a SOAP 1.1 fault arrives with status 500; every
    // other transport failure returns here.
    if (!resp.ok() && resp.falla != RespuestaHttp::Falla::Estado) {
        ll.falla = resp.falla == RespuestaHttp::Falla::Configuracion ? FallaSoap::Configuracion : FallaSoap::Transporte;
        ll.error = prefijo + resp.error;
        ll.detalle = resp.detalle;
        return ll;
    }
    const LecturaSoap lectura = LeerRespuestaSoap(resp.cuerpo, espacio_, operacion);
    // A fault takes precedence over the HTTP status, so the service's own text reaches the
    // operator.
    if (lectura.falla == FallaSoap::Fault) {
        ll.falla = FallaSoap::Fault;
        ll.error = prefijo + lectura.error;
        return ll;
    }
    // An error status without a fault is an Http failure even when the body would parse.
    if (!resp.ok()) {
        ll.falla = FallaSoap::Http;
        ll.error = prefijo + resp.error;
        ll.detalle = resp.detalle;
        return ll;
    }
    if (lectura.falla != FallaSoap::Ninguna) {
        ll.falla = lectura.falla;
        ll.error = prefijo + lectura.error;
        ll.detalle = lectura.detalle;
        // Invalid answers are logged with the reader's text when a log is set, since that text is
        // kept out of the message.
        if (ajustes_.registrar && !ll.detalle.isEmpty())
            ajustes_.registrar(ll.error + QStringLiteral(" [") + ll.detalle + u']');
        return ll;
    }
    // A required output present but nil counts as present; only a missing element fails.
    for (const QString& s : salidas) {
        if (!lectura.elementos.contains(s)) {
            ll.falla = FallaSoap::SinResultado;
            ll.error = prefijo + QStringLiteral("la respuesta no trae %1").arg(s);
            return ll;
        }
    }
    ll.salidas = lectura.elementos;
    return ll;
}

template <class T, class Lector>
Resultado<T> ClienteSoap::resultado(const QString& operacion, const QList<ParametroSoap>& parametros, Lector leer,
                                    const char* tipo)
{
    Resultado<T> res;
    const QString nombre = operacion + QStringLiteral("Result");
    // Asking for the result element makes a missing one SinResultado before any parsing.
    const Llamada ll = llamar(operacion, parametros, {nombre});
    if (ll.falla != FallaSoap::Ninguna) {
        res.falla = ll.falla;
        res.error = ll.error;
        res.detalle = ll.detalle;
        return res;
    }
    const std::optional<QString>& v = ll.salidas.value(nombre);
    // A nil result has nothing to parse and ends as TipoIncorrecto, with "nil" in the message;
    // otherwise the first 40 characters of the text are shown.
    std::optional<T> valor = v ? leer(*v) : std::nullopt;
    if (!valor) {
        res.falla = FallaSoap::TipoIncorrecto;
        res.error = QStringLiteral("Error %1: el resultado \"%2\" no es un valor %3")
                        .arg(operacion, v ? v->left(40) : QStringLiteral("nil"), QLatin1String(tipo));
        return res;
    }
    res.valor = *valor;
    return res;
}

Resultado<QString> ClienteSoap::texto(const QString& operacion, const QList<ParametroSoap>& parametros)
{
    // A string result is optional in the services' descriptions: leaving it
    // out is answering null, as nil is.
    Resultado<QString> res;
    const QString nombre = operacion + QStringLiteral("Result");
    // No output is required, so a missing result does not fail the call.
    const Llamada ll = llamar(operacion, parametros, {});
    res.falla = ll.falla;
    res.error = ll.error;
    res.detalle = ll.detalle;
    if (ll.falla == FallaSoap::Ninguna)
        res.valor = ll.salidas.value(nombre).value_or(QString());
    return res;
}

Resultado<qint32> ClienteSoap::entero(const QString& operacion, const QList<ParametroSoap>& parametros)
{
    return resultado<qint32>(operacion, parametros, [](const QString& s) { return LeerXsdInt(s); }, "xsd:int");
}

Resultado<qint64> ClienteSoap::largo(const QString& operacion, const QList<ParametroSoap>& parametros)
{
    return resultado<qint64>(operacion, parametros, [](const QString& s) { return LeerXsdLong(s); }, "xsd:long");
}

}  // namespace kez

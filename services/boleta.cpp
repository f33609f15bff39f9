/*
 * Fetches a payment slip's data from the central unit into the PedBol dataset and checks a
 * personal request against it before sending. ChequeoBoletaPedido drives the flow.
 * DecodificarBoleta looks up the procedure code for slip and document through GetBoletaSoap,
 * fetches the procedure text through GetTramPerSoap, and splits it with DividirEntradas. It then
 * reads the entries by name through EntradasTramite, converts each value with ConvertirDato and
 * inserts one row. CompararBoleta then compares that row with the request. The operator is asked
 * through Dialogos when data differ, when the slip has no procedure, or when decoding fails.
 */
#include "services/boleta.h"

#include "common/dialogos.h"
#include "services/servicios_kez.h"
#include "store/registro_en_curso.h"
#include "store/tdm.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <limits>

namespace kez {

namespace {

QString L(const char* s) { return QString::fromLatin1(s); }

// A date as the workstation writes it (day/month/year, with or without a
// time of day), or as an ISO date.
QDate leerFecha(const QString& texto)
{
    // Groups 4 to 6 hold the time of day in both patterns, so the time check below reads the same
    // groups whichever pattern matched.
    static const QRegularExpression local(
        QStringLiteral(R"(^(\d{1,2})/(\d{1,2})/(\d{4})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    static const QRegularExpression iso(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?$)"));
    int d = 0, m = 0, a = 0;
    QRegularExpressionMatch r = local.match(texto);
    if (r.hasMatch()) {
        d = r.captured(1).toInt();
        m = r.captured(2).toInt();
        a = r.captured(3).toInt();
    } else if (r = iso.match(texto); r.hasMatch()) {
        a = r.captured(1).toInt();
        m = r.captured(2).toInt();
        d = r.captured(3).toInt();
    } else {
        return {};
    }
    // A time, when present, only has to be valid and is then dropped. For example, "10/03/2024
    // 25:00" is refused. Absent seconds read as 0.
    if (!r.captured(4).isEmpty()) {
        const QTime t(r.captured(4).toInt(), r.captured(5).toInt(), r.captured(6).toInt());
        if (!t.isValid())
            return {};
    }
    // QDate rejects impossible days, so "31/02/2024" gives an invalid date, which ConvertirDato
    // refuses.
    return QDate(a, m, d);
}

// Shortens a value quoted in an error message to 40 characters plus an ellipsis.
QString cortar(const QString& s)
{
    return s.size() > 40 ? s.left(40) + QStringLiteral("…") : s;
}

}  // namespace

// An entry is closed only by '|'. For example, "a=1|b=2|c" gives "a=1" and "b=2". An empty text,
// or one without any '|', gives no entries.
QStringList DividirEntradas(const QString& texto)
{
    QStringList entradas;
    QString actual;
    for (const QChar c : texto) {
        if (c == u'|') {
            entradas << actual;
            actual.clear();
        } else {
            actual += c;
        }
    }
    return entradas;
}

EntradasTramite::EntradasTramite(const QStringList& entradas) : entradas_(entradas)
{
    for (const auto& e : entradas) {
        // Names are trimmed and lower-cased so that lookups ignore letter case and spaces around
        // '='. An entry without '=', or with nothing before it, has an empty name.
        const int igual = e.indexOf(u'=');
        const QString nombre = igual < 0 ? QString() : e.left(igual).trimmed().toLower();
        if (nombre.isEmpty()) {
            // Only the first malformed entry is kept, for the error message; blank entries are
            // skipped silently.
            if (malFormada_.isEmpty() && !e.trimmed().isEmpty())
                malFormada_ = e;
            continue;
        }
        // The first entry of a name wins and later duplicates are ignored. An entry "x=" stores an
        // empty value, which tiene then reports as absent.
        if (!valores_.contains(nombre))
            valores_.insert(nombre, e.mid(igual + 1).trimmed());
    }
}

QString EntradasTramite::valor(const QString& nombre) const { return valores_.value(nombre.toLower()); }

QString EntradasTramite::entradaMalFormada() const { return malFormada_; }

bool ConvertirDato(const DefCampo& campo, int ancho, const QString& nombre, const QString& texto,
                   QVariant* valor, QString* error)
{
    const QString t = texto.trimmed();
    // Every refusal builds its message from the trimmed text, cut to 40 characters, and returns
    // false, so each case can return it directly.
    auto falla = [&](const QString& por) {
        if (error)
            *error = QStringLiteral("el dato %1 (\"%2\") %3").arg(nombre, cortar(t), por);
        return false;
    };
    switch (campo.tipo) {
    case TipoCampo::Texto:
        // A width of 0 or less sets no length limit on text.
        if (ancho > 0 && t.size() > ancho)
            return falla(QStringLiteral("tiene %1 caracteres y el campo admite %2").arg(t.size()).arg(ancho));
        *valor = t;
        return true;
    case TipoCampo::Entero:
    case TipoCampo::Numero: {
        static const QRegularExpression entero(QStringLiteral(R"(^\d+$)"));
        static const QRegularExpression decimal(QStringLiteral(R"(^-?\d+([.,]\d+)?$)"));
        // Amounts may carry decimals; every other number is a whole,
        // non-negative code or count.
        const bool importe = ancho >= 19;
        if (importe) {
            if (!decimal.match(t).hasMatch())
                return falla(QStringLiteral("no es un importe"));
            // The comma is turned into a point before conversion. For example, "-12,50" passes the
            // pattern and becomes -12.5.
            QString s = t;
            s.replace(u',', u'.');
            *valor = s.toDouble();
            return true;
        }
        if (!entero.match(t).hasMatch())
            return falla(QStringLiteral("no es un número entero"));
        // Leading zeros do not count against the width. For example, with width 4, "00123" becomes
        // "123": three digits, at most 9999, so it is accepted. "12345" has five digits and is
        // refused.
        QString digitos = t;
        while (digitos.size() > 1 && digitos.front() == u'0')
            digitos.remove(0, 1);
        bool ok = false;
        const qlonglong n = digitos.toLongLong(&ok);
        // Ten-digit fields are 32-bit integers at the central unit.
        const qlonglong maximo = ancho >= 10 ? std::numeric_limits<qint32>::max()
                                             : static_cast<qlonglong>(std::pow(10.0, ancho)) - 1;
        // toLongLong fails past the range of qlonglong, so an overlong run of digits is refused
        // here too. With width 10, "4294967295" fits the digit count but exceeds the 32-bit
        // maximum.
        if (!ok || digitos.size() > ancho || n > maximo)
            return falla(QStringLiteral("no cabe en el campo (%1 dígitos como máximo)").arg(ancho));
        *valor = n;
        return true;
    }
    case TipoCampo::Fecha: {
        const QDate d = leerFecha(t);
        if (!d.isValid())
            return falla(QStringLiteral("no es una fecha"));
        *valor = d;
        return true;
    }
    case TipoCampo::Logico: {
        // Upper-casing lets "sí", "Si" and "true" match. Anything else, an empty text included, is
        // refused.
        const QString s = t.toUpper();
        if (s == u"S" || s == u"T" || s == u"1" || s == u"TRUE" || s == u"SI" || s == u"SÍ")
            *valor = true;
        else if (s == u"N" || s == u"F" || s == u"0" || s == u"FALSE" || s == u"NO")
            *valor = false;
        else
            return falla(QStringLiteral("no es un valor de sí o no"));
        return true;
    }
    default: break;
    }
    // Field kinds without a case above reach this refusal.
    return falla(QStringLiteral("no corresponde a un campo que se pueda llenar"));
}

int DecodificarBoleta(Tdm& dm, const QString& boleta, qint32 documento, QString* mensaje)
{
    auto& dlg = Dialogos::actual();
    RelojDeArena reloj;
    QString error;
    // PedBol must be open before the lookups; when it cannot be opened, its error becomes the
    // message.
    if (!dm.abrirPedBol(&error)) {
        if (mensaje)
            *mensaje = error;
        return -1;
    }
    const auto pedido = GetBoletaSoap(dm)->GetPedidoByBoletaDoc(boleta, documento);
    if (!pedido.ok()) {
        if (mensaje)
            *mensaje = QStringLiteral("Error al intentar obtener el código de la boleta.");
        return -1;
    }
    // A code of 0 or less means the central unit knows no procedure for this slip and document.
    if (pedido.valor <= 0)
        return 0;
    const auto datos = GetTramPerSoap(dm)->GetPedidoByTram(L("I"), pedido.valor, documento, QString());
    if (!datos.ok()) {
        // This failure and the empty answer below are shown to the operator here and leave
        // `mensaje` unset.
        dlg.mensaje(QStringLiteral("Error al solicitar los datos de la boleta."), Dialogos::Tipo::Error);
        return -1;
    }
    const QString& texto = datos.valor.GetPedidoByTramResult;
    // Fewer than two characters cannot hold a "name=value|" entry.
    if (texto.size() < 2) {
        dlg.mensaje(QStringLiteral("Error: La respuesta a la solicitud de datos de la boleta esta vacia."),
                    Dialogos::Tipo::Error);
        return -1;
    }
    const EntradasTramite entradas(DividirEntradas(texto));
    // Only the slip's own names count; the central unit may send others.
    const DefTabla& def = dm.PedBol->definicion();
    // Fewer than two known, non-empty stored fields means the answer is not taken as slip data,
    // and this fails without a message.
    int conocidas = 0;
    for (const auto& c : def.campos)
        if (c.almacenado() && entradas.tiene(c.nombre))
            ++conocidas;
    if (conocidas < 2)
        return -1;
    const QString decodificar = QStringLiteral("Error al decodificar datos de la boleta");
    // The malformed-entry check runs only once the answer is known to be slip data.
    if (!entradas.entradaMalFormada().isEmpty()) {
        if (mensaje)
            *mensaje = decodificar + QStringLiteral("\rla entrada \"%1\" no tiene la forma nombre=valor")
                                         .arg(cortar(entradas.entradaMalFormada()));
        return -1;
    }
    // Every value is checked before the row is made: a slip is all there or
    // not at all.
    QList<QPair<QString, QVariant>> valores;
    for (const auto& c : def.campos) {
        if (!c.almacenado() || !entradas.tiene(c.nombre))
            continue;
        QVariant v;
        // The width the open dataset reports wins; the definition's width is used only when the
        // dataset gives none.
        if (!ConvertirDato(c, dm.PedBol->ancho(c.nombre) > 0 ? dm.PedBol->ancho(c.nombre) : c.ancho, c.nombre,
                           entradas.valor(c.nombre), &v, &error)) {
            if (mensaje)
                *mensaje = decodificar + u'\r' + error;
            return -1;
        }
        valores.append({c.nombre, v});
    }
    Dataset& t = *dm.PedBol;
    bool ok = t.insertar();
    // Once a setValor fails, ok short-circuits and no further values are set.
    for (const auto& [campo, v] : valores)
        ok = ok && t.setValor(campo, v);
    // The error text is read before cancelar discards the unfinished row.
    if (!ok || !t.post()) {
        const QString detalle = t.ultimoError();
        t.cancelar();
        if (mensaje)
            *mensaje = detalle.isEmpty() ? decodificar : decodificar + u'\r' + detalle;
        return -1;
    }
    return 1;
}

bool CompararBoleta(Tdm& dm, const QString& boleta, const QVariant& ape1, const QVariant& nom1,
                    const QVariant& nDoc, const QVariant& fNac, QString* mensaje)
{
    Q_UNUSED(mensaje);
    // Returns true when there is no slip code, no PedBol, or an inactive or empty PedBol, so an
    // absent slip never blocks sending.
    if (boleta.trimmed().isEmpty() || !dm.PedBol || !dm.PedBol->activo() || dm.PedBol->vacio())
        return true;
    const Dataset& b = *dm.PedBol;
    // An empty name never occurs within another.
    auto dentro = [](const QVariant& pedido, const QString& deBoleta) {
        const QString s = pedido.toString().trimmed();
        return !s.isEmpty() && deBoleta.contains(s);
    };
    // Name checks are case-sensitive substring tests. For example, request surname "PEREZ" matches
    // slip "PEREZ GOMEZ", while "Perez" does not.
    if (!dentro(ape1, b.texto(L("x_ape1"))))
        return false;
    if (!dentro(nom1, b.texto(L("x_nom1"))))
        return false;
    // Two missing dates both convert to a null QDate and count as equal.
    if (b.valor(L("f_nac")).toDate() != fNac.toDate())
        return false;
    // Document numbers are compared as integers, so "0123" and 123 agree.
    return b.valor(L("n_doc")).toLongLong() == nDoc.toLongLong();
}

bool ChequeoBoletaPedido(Tdm& dm, const VentanasBoleta& ventanas)
{
    Dataset& p = *dm.pedp;
    const QString pago = p.texto(L("C_PAGO")).trimmed();
    // No check runs when it is turned off, or when the request has no payment code or no document
    // number.
    if (!dm.ChequearBoleta || pago.isEmpty() || p.esNulo(L("N_DOC")))
        return true;
    auto& dlg = Dialogos::actual();
    QString mensaje;
    const qlonglong doc = p.valor(L("N_DOC")).toLongLong();
    // The central unit takes a 32-bit document number; a larger one cannot
    // name any procedure.
    // The comparison and the window that shows it read the request the
    // check started on, whatever moved the dataset during the calls.
    RegistroEnCurso pedido(p, L("C_PED"));
    // An out-of-range document is treated like a slip with no procedure (0), so the operator gets
    // the mismatch question.
    const int r = doc > std::numeric_limits<qint32>::max() || doc < std::numeric_limits<qint32>::min()
                      ? 0
                      : DecodificarBoleta(dm, pago, static_cast<qint32>(doc), &mensaje);
    QString cambio;
    // If the current record is no longer the request the check began on, sending stops, with the
    // reason from RegistroEnCurso.
    if (!pedido.sigueIgual(&cambio)) {
        dlg.mensaje(cambio, Dialogos::Tipo::Error);
        return false;
    }
    if (r == 1) {
        // The request side of the comparison is read from the current pedp record, which
        // sigueIgual has just confirmed.
        if (CompararBoleta(dm, pago, p.valor(L("X_APE1")), p.valor(L("X_NOM1")), p.valor(L("N_DOC")),
                           p.valor(L("F_NAC"))))
            return true;
        if (ventanas.MostrarComparacion)
            return ventanas.MostrarComparacion(p.texto(L("C_PAGO")), p.valor(L("C_REG")), p.valor(L("C_PED")));
        // Without the comparison window the operator still has to agree.
        return dlg.pregunta(QStringLiteral("Aún hay datos que difieren de la boleta\rEstá seguro que desea continuar?"),
                            Dialogos::Tipo::Confirmacion, Dialogos::BotonSi | Dialogos::BotonNo)
               == Dialogos::Respuesta::Si;
    }
    // The question asks whether to cancel, so "Sí" stops the sending and any other answer lets it
    // go on.
    if (r == 0) {
        const auto resp = dlg.pregunta(
            QStringLiteral("El Documento del Pedido no corresponde con la Boleta ó Boleta Inexistente.\r"
                           "¿Desea cancelar el envío del pedido?"),
            Dialogos::Tipo::Advertencia, Dialogos::BotonSi | Dialogos::BotonNo);
        return resp != Dialogos::Respuesta::Si;
    }
    // A decoding failure (-1) is reported but does not block sending. `mensaje` may be empty when
    // the failure was already shown in a dialog.
    dlg.mensaje(QStringLiteral("ERROR: Al intentar verificar los datos con la boleta.\rMensaje: ") + mensaje,
                Dialogos::Tipo::Error);
    return true;
}

}  // namespace kez

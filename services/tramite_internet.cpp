/*
 * Retrieves a procedure started on the web and turns it into a new personal request, and opens the
 * monthly sheet in the desktop's browser. RecuperarTramite checks the typed slip and document, and
 * refuses while messages are being received or a request is in edit. It then asks the payment-slip
 * service for the procedure code and the procedure service for its data, and converts every known
 * entry before inserting, so a refusal at any step adds no record. AbrirInformeMensual checks
 * month and year, then builds the address with DireccionInformeMensual from the first non-empty
 * configured server address.
 */
#include "services/tramite_internet.h"

#include "common/dialogos.h"
#include "services/boleta.h"
#include "services/servicios_kez.h"
#include "store/tdm.h"

#include <QSqlQuery>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace kez {

namespace {

// Latin-1 text of the ASCII names in kMapeo and of the fixed keys, used wherever a C string is
// compared with entry names or field names.
QString L(const char* s) { return QString::fromLatin1(s); }

// Procedure data name to personal request field.
struct Mapeo {
    const char* dato;
    const char* campo;
};
// The order here sets the order in which fields are converted and filled, so the first bad value
// in this order is the one reported. c_tdoc is absent because its value is a central code
// translated through the tdoc table, not copied.
constexpr Mapeo kMapeo[] = {
    {"c_expp", "C_EXPP"},       {"c_sexo", "C_SEXO"},          {"c_pais", "C_NAC"},
    {"x_ape1", "X_APE1"},       {"x_ape2", "X_APE2"},          {"x_oape", "X_OAPE"},
    {"x_nom1", "X_NOM1"},       {"x_nom2", "X_NOM2"},          {"x_nom3", "X_NOM3"},
    {"n_doc", "N_DOC"},         {"f_nac", "F_NAC"},            {"x_nom1p", "X_NOMPADR1"},
    {"x_nom2p", "X_NOMPADR2"},  {"x_nom3p", "X_NOMPADR3"},     {"x_ape1m", "X_APEMADR1"},
    {"x_ape2m", "X_APEMADR2"},  {"x_nom1m", "X_NOMMADR1"},     {"x_nom2m", "X_NOMMADR2"},
    {"x_nom3m", "X_NOMMADR3"},  {"x_direc_solic", "X_DOM_S"},  {"x_loc", "X_LOC_S"},
    {"c_prov_solic", "C_PROV_S"}, {"c_codpos_solic", "C_CODPOS_S"},
};

// Shown when the answer holds fewer than two names this office reads.
const QString kNadaRecuperado = QStringLiteral("No se pudo recuperar ningún trámite con los datos indicados");

// The local document type exported under the central unit's code, the
// code compared as a number or as text in any letter case.
QVariant tipoDocumentoLocal(Tdm& dm, const QString& codigo)
{
    // Runs on the store's connection. A failed query and an unknown code both give a null
    // QVariant, which leaves C_TDOC unset.
    QSqlQuery q(dm.db());
    // The first test matches the code as SQLite compares the column. The second matches text such
    // as 'dni' against a stored ' DNI ', since only the column is trimmed and both sides are
    // upper-cased. When several rows match, the lowest C_TDOC wins.
    q.prepare(QStringLiteral("SELECT C_TDOC FROM tdoc WHERE c_export = ? OR UPPER(TRIM(CAST(c_export AS TEXT))) = "
                             "UPPER(?) ORDER BY C_TDOC LIMIT 1"));
    q.addBindValue(codigo);
    q.addBindValue(codigo);
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

}  // namespace

bool RecuperarTramite(Tdm& dm, const QString& boletaEscrita, const QString& documento,
                      const std::function<void(const QString& talon)>& decodificaTalon)
{
    auto& dlg = Dialogos::actual();
    // 1.
    const QString boleta = boletaEscrita.trimmed();
    if (boleta.isEmpty()) {
        dlg.mensaje(QStringLiteral("Debe indicar el código de boleta "), Dialogos::Tipo::Advertencia);
        return false;
    }
    // The length is counted after trimming, so surrounding spaces do not count toward the 11.
    if (boleta.size() != 11) {
        dlg.mensaje(QStringLiteral("El código de boleta debe contener 11 caracteres"), Dialogos::Tipo::Advertencia);
        return false;
    }
    // 2. A number that is not a positive 32-bit integer is not a document.
    bool ok = false;
    const QString digitos = documento.trimmed();
    qint32 doc = digitos.toInt(&ok);
    // Only digits that still fail to parse mean overflow. '99999999999' is all digits but above
    // 2147483647, so it gets the too-long message. '12a' fails too, but it is not all digits and
    // falls through to the generic message below.
    if (!ok && !digitos.isEmpty() && std::all_of(digitos.begin(), digitos.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        dlg.mensaje(QStringLiteral("El número de documento %1 es demasiado largo: KEZ Central acepta hasta %2.")
                        .arg(digitos)
                        .arg(std::numeric_limits<qint32>::max()),
                    Dialogos::Tipo::Advertencia);
        return false;
    }
    // A negative number such as '-5' parses, but it is treated like unparsed input. Together with
    // '0', it ends in the same request for a numeric document.
    if (!ok || doc < 0)
        doc = 0;
    if (doc == 0) {
        dlg.mensaje(QStringLiteral("Debe indicar el número de documento (Debe ser del tipo numérico)"),
                    Dialogos::Tipo::Advertencia);
        return false;
    }
    // The dataset shared through dm; every later check and the insert act on it.
    Dataset& p = *dm.pedp;
    // The new record must not push aside one the operator is working on,
    // nor start while a reception runs.
    if (!dm.CorreoLibre) {
        dlg.mensaje(QStringLiteral("Advertencia: Se están recibiendo mensajes. \rVuelva a intentar en unos instantes."));
        return false;
    }
    if (p.enEdicion()) {
        dlg.mensaje(QStringLiteral("Hay un pedido personal en edición.\rGrábelo o cancélelo antes de recuperar "
                                   "un trámite de Internet."),
                    Dialogos::Tipo::Advertencia);
        return false;
    }
    RelojDeArena reloj;
    // 3.
    const auto tramite = GetBoletaSoap(dm)->GetPedidoByBoletaDoc(boleta, doc);
    if (!tramite.ok()) {
        dlg.mensaje(QStringLiteral("ERROR al intentar obtener el código del trámite."), Dialogos::Tipo::Error);
        return false;
    }
    if (tramite.valor <= 0) {
        dlg.mensaje(QStringLiteral("No se pudo recuperar ningún código de trámite con los datos indicados"));
        return false;
    }
    // 4.
    const auto datos = GetTramPerSoap(dm)->GetPedidoByTram(L("I"), tramite.valor, doc, QString());
    if (!datos.ok()) {
        dlg.mensaje(QStringLiteral("ERROR al intentar obtener los datos del trámite."), Dialogos::Tipo::Error);
        return false;
    }
    // 5. Only the names this office reads count; the central unit may send
    // more of its record.
    const EntradasTramite entradas(DividirEntradas(datos.valor.GetPedidoByTramResult));
    // Counts c_tdoc plus every mapped name present. Example: an answer holding only c_tdoc and
    // some foreign names counts 1 and is treated as no procedure found.
    int conocidas = 0;
    if (entradas.tiene(L("c_tdoc")))
        ++conocidas;
    for (const auto& m : kMapeo)
        if (entradas.tiene(L(m.dato)))
            ++conocidas;
    if (conocidas < 2) {
        dlg.mensaje(kNadaRecuperado);
        return false;
    }
    // Every value is checked before the record is made, so a bad answer
    // leaves nothing behind.
    const QString invalido = QStringLiteral("Los datos del trámite recibidos de KEZ Central no son válidos:\r");
    // A single entry without the form name=value rejects the whole answer; only its first 40
    // characters are shown.
    if (!entradas.entradaMalFormada().isEmpty()) {
        dlg.mensaje(invalido + QStringLiteral("la entrada \"%1\" no tiene la forma nombre=valor")
                                   .arg(entradas.entradaMalFormada().left(40)),
                    Dialogos::Tipo::Error);
        return false;
    }
    QList<QPair<QString, QVariant>> valores;
    for (const auto& m : kMapeo) {
        const QString dato = L(m.dato), campo = L(m.campo);
        if (!entradas.tiene(dato))
            continue;
        const DefCampo* def = p.definicion().campo(campo);
        QVariant v;
        QString error;
        // The width the dataset reports for the field wins when positive; otherwise the width from
        // the field definition bounds the conversion.
        const int ancho = p.ancho(campo) > 0 ? p.ancho(campo) : def->ancho;
        // ConvertirDato fills either v or error. The first failing field stops the retrieval
        // before insertar is ever called.
        if (!ConvertirDato(*def, ancho, dato, entradas.valor(dato), &v, &error)) {
            dlg.mensaje(invalido + error, Dialogos::Tipo::Error);
            return false;
        }
        valores.append({campo, v});
    }
    // Looked up before the insert. An unknown code gives null, and the record is then kept without
    // a document type rather than refused.
    const QVariant tdoc = entradas.tiene(L("c_tdoc")) ? tipoDocumentoLocal(dm, entradas.valor(L("c_tdoc")))
                                                       : QVariant();
    // 6.
    if (!p.insertar()) {
        if (!p.rechazadoPorEvento() && !p.ultimoError().isEmpty())
            dlg.mensaje(p.ultimoError(), Dialogos::Tipo::Error);
        p.cancelar();
        return false;
    }
    // lleno stays true only while each setValor succeeds. Once it is false, the remaining
    // assignments are skipped, C_PAGO included.
    bool lleno = true;
    if (!tdoc.isNull())
        lleno = p.setValor(L("C_TDOC"), tdoc);
    // The record rules' defaults win.
    for (const auto& [campo, v] : valores)
        if (lleno && p.esNulo(campo))
            lleno = p.setValor(campo, v);
    // The trimmed slip code is stored as C_PAGO whenever every earlier assignment succeeded.
    lleno = lleno && p.setValor(L("C_PAGO"), boleta);
    if (!lleno) {
        const QString error = p.ultimoError();
        // The error text is taken before cancelar runs, so the message shows the setValor failure;
        // the record is gone before the operator reads it.
        p.cancelar();
        dlg.mensaje(invalido + error, Dialogos::Tipo::Error);
        return false;
    }
    // Runs only after the record is filled, while it is still in insert state, and receives the
    // trimmed slip. An empty function is skipped.
    if (decodificaTalon)
        decodificaTalon(boleta);
    return true;
}

QString DireccionInformeMensual(const QString& url, const QString& regional, int mes, int anio)
{
    // Only the office code is percent-encoded. url is prefixed as given, so it must end where the
    // path begins. With office 'A B', month 3 and year 2024, the query reads
    // c_regkez=A%20B&month=3&year=2024; numbers are not zero-padded.
    const QString codigo = QString::fromLatin1(QUrl::toPercentEncoding(regional));
    return url + QStringLiteral("PlanillaInfMensual/Default.aspx?c_regkez=%1&month=%2&year=%3")
                     .arg(codigo, QString::number(mes), QString::number(anio));
}

bool AbrirInformeMensual(Tdm& dm, const QString& mesEscrito, const QString& anioEscrito)
{
    auto& dlg = Dialogos::actual();
    // toInt gives 0 for text that is not a number, so 'mar' is refused as an out-of-range month.
    const int mes = mesEscrito.trimmed().toInt();
    if (mes < 1 || mes > 12) {
        dlg.mensaje(QStringLiteral("ERROR: Número de mes incorrecto"), Dialogos::Tipo::Error);
        return false;
    }
    const int anio = anioEscrito.trimmed().toInt();
    if (anio < 2000 || anio > 2100) {
        dlg.mensaje(QStringLiteral("ERROR: Número de año incorrecto"), Dialogos::Tipo::Error);
        return false;
    }
    Dataset& u = *dm.url;
    // Opens the address dataset only when it is not already active. The first row with a non-empty
    // X_URL is used and later rows are not read.
    if (u.activo() || u.abrir()) {
        for (bool hay = u.primero(); hay && !u.eof(); hay = u.siguiente()) {
            const QString x = u.texto(L("X_URL")).trimmed();
            if (!x.isEmpty()) {
                // The office code is read from configuration key c_regp on each call.
                dm.AbrirConAsociado(DireccionInformeMensual(x, dm.LeerConfig(L("c_regp")), mes, anio));
                return true;
            }
        }
    }
    dlg.mensaje(QStringLiteral("ERROR: No se pudo obtener el listado mensual. Verifique la configuración de la URL"),
                Dialogos::Tipo::Error);
    // Returns true here too, after the message, so the window closes whenever month and year were
    // accepted.
    return true;
}

}  // namespace kez

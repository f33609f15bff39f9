// The record rules of personal requests: the events of `pedp` and the send
// check.
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/reloj.h"
#include "services/codigo_seguridad.h"
#include "store/tdm.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace kez {

namespace {

// Turns an ASCII field or file name into a QString, so every name in this file can be written as a
// plain literal.
QString C(const char* campo) { return QString::fromLatin1(campo); }

// The thirteen names of a personal request, in the order they are handled.
const char* const kNombresP[] = {"x_ape1",     "x_ape2",     "x_nom1",     "x_nom2",     "x_nom3",
                                 "x_nompadr1", "x_nompadr2", "x_nompadr3", "x_apemadr1", "x_apemadr2",
                                 "x_nommadr1", "x_nommadr2", "x_nommadr3"};

// Checks for the named working file inside the folder that enCarpeta resolves. A missing file lets
// the caller skip that file's check.
bool existe(const char* nombre) { return QFile::exists(enCarpeta(C(nombre))); }

// Null and empty text both count as empty. The text is not trimmed, so a value of only spaces
// counts as filled.
bool vacio(const Dataset& d, const char* campo)
{
    return d.esNulo(C(campo)) || d.texto(C(campo)).isEmpty();
}

}  // namespace

// Sets the hooks that `pedp` calls on a new record, after an edit, on a change of C_TRAM, before
// post and before and on delete. Each lambda that captures `this` sends the event on to the
// matching Tdm method.
void Tdm::conectarReglasP()
{
    pedp->alNuevoRegistro = [this](Dataset& d) { pedpNewRecord(d); };
    // Same as the official request's after-edit.
    pedp->despuesEditar = [](Dataset& d) { pedAfterEdit(d); };
    pedp->alCambiar(QStringLiteral("C_TRAM"), [this](Dataset& d) { pedpC_TRAMChange(d); });
    pedp->antesPost = [this](Dataset& d) { return pedpBeforePost(d); };
    pedp->antesBorrar = [](Dataset&) {
        // The delete goes ahead only when the answer is Si. No, or closing the dialog, refuses it.
        return Dialogos::actual().preguntaDestructiva(QStringLiteral("¿Está seguro que desea eliminar este registro?"),
                                                      Dialogos::Tipo::Confirmacion,
                                                      Dialogos::BotonSi | Dialogos::BotonNo,
                                                      QStringLiteral("Confirmar"))
               == Dialogos::Respuesta::Si;
    };
    // If scheduling any file for removal fails, the delete is refused.
    pedp->alBorrar = [this](Dataset& d) { return pedpAlBorrar(d); };
}

// F_PED gets today's date and C_REG the configured `c_regp`. The five underscores fill exactly the
// width-5 c_clasder and c_clasizq fields of the table definition.
void Tdm::pedpNewRecord(Dataset& d)
{
    d.setValor(C("F_PED"), Reloj::actual().hoy());
    d.setValor(C("C_REG"), LeerConfig(C("c_regp")));
    d.setNulo(C("F_NAC"));
    d.setValor(C("M_EXCART51"), false);
    d.setValor(C("c_clasder"), C("_____"));
    d.setValor(C("c_clasizq"), C("_____"));
}

// Copies the procedure type's priority from `tram` into C_PRIOR. For example, a `tram` row whose
// C_PRIOR is "3 " gives 3.
void Tdm::pedpC_TRAMChange(Dataset& d)
{
    // When the dataset is not being edited, the current priority is left as it is.
    if (!d.enEdicion())
        return;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT C_PRIOR FROM tram WHERE C_TRAM = ? LIMIT 1"));
    q.addBindValue(d.valor(C("C_TRAM")));
    // The `&&` chain means a null C_TRAM never runs the query. A failed query or a missing row
    // counts as not found.
    const bool hallado = !d.esNulo(C("C_TRAM")) && q.exec() && q.next();
    const QString prioridad = hallado ? q.value(0).toString().trimmed() : QString();
    // An empty or missing priority stores null. Text that is not a number becomes 0 through toInt.
    d.setValor(C("C_PRIOR"), prioridad.isEmpty() ? QVariant() : QVariant(prioridad.toInt()));
}

// Shows the error and returns true only when EsDomiciliaria is set, the type is not "6" (the
// exempt type, as in ValidarEnvioP) and C_PAGO_DOMIC is null or empty. Both the post and the send
// check call it.
bool Tdm::faltaPagoDomiciliario(const Dataset& d)
{
    if (!EsDomiciliaria || d.texto(C("C_TRAM")) == QLatin1String("6") || !vacio(d, "C_PAGO_DOMIC"))
        return false;
    Dialogos::actual().mensaje(QStringLiteral("ERROR: En los pedidos domiciliarios que no sean exentos, se debe "
                                              "cargar el código del pago domiciliario"));
    return true;
}

// Compares the second character of the trimmed slip code with C_TRAM. For example, C_PAGO "A2…"
// matches C_TRAM "2". The check is skipped when there is no slip or when the request window is not
// known to be visible.
bool Tdm::tramiteDistintoDeBoleta(const Dataset& d)
{
    const QString pago = d.texto(C("C_PAGO")).trimmed();
    if (pago.isEmpty() || pago.mid(1, 1) == d.texto(C("C_TRAM")) || !VentanaPedidoPVisible
        || !VentanaPedidoPVisible())
        return false;
    Dialogos::actual().mensaje(
        QStringLiteral("ERROR: El tipo de trámite no corresponde con el tipo indicado en la Boleta"));
    return true;
}

bool Tdm::pedpBeforePost(Dataset& d)
{
    // The state is read before any value is set, because only inserts take a number and set state
    // "I".
    const bool nuevo = d.estado() == Dataset::Estado::Insertando;
    // 1.
    d.setValor(C("C_VERSION"), VersionPrograma);
    // 2. In biometric mode the window stores the identified operator.
    if (!ModoBiometrico)
        d.setValor(C("C_LOGIN"), UsuarioActual ? UsuarioActual() : QString());
    // 3. Before the authorisation is consumed.
    if (faltaPagoDomiciliario(d))
        return false;
    // 4.
    if (!PostPermitido())
        return false;
    // 5.
    for (const char* campo : kNombresP)
        d.setValor(C(campo), NormalizarNombre(d.valor(C(campo))));
    // The slip's procedure type, before a number is taken or an image
    // checked: a refusal here must leave nothing behind.
    if (tramiteDistintoDeBoleta(d))
        return false;
    // 6. Taken inside the post's transaction: a refusal below gives it back.
    if (nuevo) {
        // On failure the post stops before C_EST or any file is touched.
        if (!AsignarNumero(&d, C("c_ped")))
            return false;
        d.setValor(C("C_EST"), C("I"));
        // Runs only for inserts, after the number is assigned. It is the only call here that names
        // the answer file.
        apartarHuerfanos({ArchivoHuellaP(), ArchivoDedosP(), ArchivoContestacionP(), ArchivoDocumentosP()});
    }
    // 7 to 10. The images are checked first; the working copies become the
    // request's files once its row has committed.
    if (existe("edit.tif") && !CheckCardImage(C("edit.tif")))
        return false;
    // Each image gets its own check, and a missing working file skips its check. edit.zip has no
    // check before AnotarCopiasDeTrabajo.
    if (existe("docu.tif") && !CheckDocumentImage(C("docu.tif")))
        return false;
    if (!AnotarCopiasDeTrabajo(
            {{"edit.tif", ArchivoHuellaP()}, {"edit.zip", ArchivoDedosP()}, {"docu.tif", ArchivoDocumentosP()}}))
        return false;
    // 11.
    if (d.texto(C("C_EST")) == QLatin1String("D"))
        d.setNulo(C("F_CON"));
    // 12.
    if (d.esNulo(C("C_SEGUR")))
        d.setValor(C("C_SEGUR"), NuevoCodigoSeguridad(10));
    // Reached only when every step passed. Before this, state "D" clears F_CON, and a 10-character
    // security code is drawn only when none is stored, so a re-posted request keeps its code.
    return true;
}

// Stops at the first name that cannot be scheduled, which leaves the rest unscheduled and refuses
// the delete. Empty names are skipped.
bool Tdm::pedpAlBorrar(Dataset& d)
{
    // The card, prints and answer files go once the delete has committed;
    // the documents file stays.
    for (const QString& nombre : {ArchivoHuellaP(), ArchivoDedosP(), ArchivoContestacionP()})
        if (!nombre.isEmpty() && !borrarAlConfirmar(nombre))
            return false;
    return true;
}

// Passes only when the current `pedp` record's C_EST is "C" or "R". Any other state, empty
// included, shows the error.
bool Tdm::VerificaContestacionP()
{
    const QString estado = pedp->texto(C("C_EST"));
    if (estado == QLatin1String("C") || estado == QLatin1String("R"))
        return true;
    Dialogos::actual().mensaje(QStringLiteral("El pedido no ha sido contestado o rechazado"), Dialogos::Tipo::Error,
                               QStringLiteral("Error"));
    return false;
}

// Reads the current `pedp` record without changing it. Each rule shows its own message and stops
// at the first failure, so the operator sees one problem at a time, in this order.
bool Tdm::ValidarEnvioP()
{
    Dialogos& dlg = Dialogos::actual();
    const Dataset& p = *pedp;
    // "6" is the same exempt type that faltaPagoDomiciliario tests.
    const bool exento = p.texto(C("C_TRAM")) == QLatin1String("6");
    // 1.
    if (exento && (p.esNulo(C("C_PRIOR")) || p.valor(C("C_PRIOR")).toInt() != 3)) {
        dlg.mensaje(QStringLiteral("Los exentos deben tener prioridad 5 Dias."));
        return false;
    }
    // 2.
    if (!p.esNulo(C("F_NAC"))) {
        const QDate nacimiento = p.valor(C("F_NAC")).toDate();
        // A date before 1900 is refused before any age is worked out.
        if (nacimiento.year() < 1900) {
            dlg.mensaje(QStringLiteral("La Fecha de Nacimiento debe ser mayor a 1900"));
            return false;
        }
        // Whole days divided by 365, ignoring leap days. For example, 5840 days gives 16, which is
        // a few days before the real 16th birthday.
        const qint64 edad = nacimiento.daysTo(Reloj::actual().hoy()) / 365;
        // Both ends are allowed: an age of 16 and an age of 99 both pass.
        if (edad > 99 || edad < 16) {
            dlg.mensaje(QStringLiteral("El causante debe tener entre 16 y 99 años de edad.\r"
                                       "Verifique la fecha de nacimiento."));
            return false;
        }
    }
    // 3.
    static const std::pair<const char*, const char*> requeridos[] = {
        {"c_tdoc", "Tipo de Documento"},  {"c_sexo", "Sexo"},
        {"c_nac", "Nacionalidad"},        {"f_ped", "Fecha del Pedido"},
        {"x_ape1", "Apellido"},           {"x_nom1", "Nombre"},
        {"n_doc", "Número de Documento"}, {"f_nac", "Fecha de Nacimiento"},
        {"c_prior", "Prioridad"},         {"c_tram", "Tipo de Trámite"},
    };
    // The fields are checked in the table's order, and CampoFaltante reports the label of the
    // first missing one.
    for (const auto& [campo, etiqueta] : requeridos)
        if (CampoFaltante(p.valor(C(campo)), QString::fromUtf8(etiqueta)))
            return false;
    // 4.
    if (LeerConfig(C("m_fecpago")) == QLatin1String("S") && !exento
        && CampoFaltante(p.valor(C("f_pago")), QStringLiteral("Fecha de Pago")))
        return false;
    // 5.
    if (!p.esNulo(C("F_PAGO"))) {
        const QDate pago = p.valor(C("F_PAGO")).toDate();
        const QDate pedido = p.valor(C("F_PED")).toDate();
        // Paying on the request day itself is allowed; only a later payment is refused.
        if (pago > pedido) {
            dlg.mensaje(QStringLiteral("ERROR: La fecha de pago debe ser anterior a la fecha del pedido"));
            return false;
        }
        bool esNumero = false;
        // A missing or non-numeric `dias_fpago` falls back to 365.
        int dias = LeerConfig(C("dias_fpago")).trimmed().toInt(&esNumero);
        if (!esNumero)
            dias = 365;
        // The comparison is strict: a payment exactly `dias` days before the request passes, and
        // one day more fails.
        if (pago.daysTo(pedido) > dias) {
            dlg.mensaje(QStringLiteral("ERROR: La fecha de pago no debe tener más de %1 días").arg(dias));
            return false;
        }
    }
    // 6.
    for (const char* campo : kNombresP)
        if (!LetrasValidas(p.valor(C(campo))))
            return false;
    // What the post of the sent mark would refuse: checked before mailing,
    // so nothing leaves that cannot be marked sent here.
    if (faltaPagoDomiciliario(p) || tramiteDistintoDeBoleta(p))
        return false;
    // 7. The slip at the central unit.
    if (ChequearBoleta && !p.texto(C("C_PAGO")).trimmed().isEmpty() && !p.esNulo(C("N_DOC")) && ChequeoBoleta
        && !ChequeoBoleta())
        return false;
    // 8.
    return true;
}

}  // namespace kez

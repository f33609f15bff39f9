/*
 * Fills the request being edited in dm.pedp from a payment slip code: its second character is the
 * procedure type, whose priority is read from table tram, and for any type but "6" the payment
 * date is asked of the Boleta service when dm.ChequearBoleta is set. Failures are shown to the
 * operator through Dialogos and reported as false.
 */
#include "services/talon.h"

#include "common/dialogos.h"
#include "common/formatos.h"
#include "services/servicios_kez.h"
#include "store/registro_en_curso.h"
#include "store/tdm.h"

#include <QSqlQuery>

namespace kez {

bool ObtenerFechaPago(Tdm& dm, const QString& talon, QDate* fecha)
{
    RelojDeArena reloj;
    const auto r = GetBoletaSoap(dm)->GetFechaByBoleta(talon);
    if (r.ok() && !r.valor.isEmpty()) {
        // The service's own format is not fixed: the office's and ISO.
        const QString texto = r.valor.left(10);
        QDate d = textoAFecha(texto);
        if (!d.isValid())
            d = QDate::fromString(texto, Qt::ISODate);
        if (d.isValid()) {
            *fecha = d;
            return true;
        }
    }
    // An empty answer is no date without a message; an unparsable one falls through to the error
    // message.
    if (r.ok() && r.valor.isEmpty())
        return false;
    Dialogos::actual().mensaje(QStringLiteral("ERROR al intentar obtener la fecha del pago."), Dialogos::Tipo::Error);
    return false;
}

bool DecodificaTalon(Tdm& dm, const QString& talon)
{
    Dataset* p = dm.pedp;
    // Editing is started when needed; if it cannot start, the function returns false without a
    // message.
    if (!p->enEdicion() && !p->editar())
        return false;
    const QString tipo = talon.mid(1, 1);
    QSqlQuery q(dm.db());
    q.prepare(QStringLiteral("SELECT C_PRIOR FROM tram WHERE C_TRAM = ? LIMIT 1"));
    q.addBindValue(tipo);
    // A code shorter than two characters gives an empty type, which fails before the query runs.
    if (tipo.isEmpty() || !q.exec() || !q.next()) {
        Dialogos::actual().mensaje(QStringLiteral("Error: No se pudo encontrar el tipo de tramite"),
                                   Dialogos::Tipo::Error);
        return false;
    }
    const QString prioridad = q.value(0).toString().trimmed();
    p->setValor(QStringLiteral("C_TRAM"), tipo);
    // A blank priority is stored as null; otherwise it is stored as an integer.
    p->setValor(QStringLiteral("C_PRIOR"), prioridad.isEmpty() ? QVariant() : QVariant(prioridad.toInt()));
    if (tipo != QLatin1String("6")) {
        p->setValor(QStringLiteral("C_BANCO"), 2);
        QDate pago;
        // The request's C_PED is taken before the network call so that a change during the call
        // can be detected.
        RegistroEnCurso pedido(*p, QStringLiteral("C_PED"));
        if (dm.ChequearBoleta && ObtenerFechaPago(dm, talon, &pago)) {
            // The date is the request's being edited when the call began.
            QString cambio;
            if (!pedido.sigueIgual(&cambio)) {
                Dialogos::actual().mensaje(cambio, Dialogos::Tipo::Error);
                return false;
            }
            p->setValor(QStringLiteral("F_PAGO"), pago);
        }
    } else {
        // Type 6 clears both the bank and the payment date.
        p->setNulo(QStringLiteral("C_BANCO"));
        p->setNulo(QStringLiteral("F_PAGO"));
    }
    return true;
}

}  // namespace kez

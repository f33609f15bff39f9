#include "store/registro_en_curso.h"

#include "store/dataset.h"

namespace kez {

RegistroEnCurso::RegistroEnCurso(Dataset& d, const QString& numero) : d_(d), campoNumero_(numero), rowid_(-1)
{
    renovar();
}

void RegistroEnCurso::renovar()
{
    rowid_ = d_.rowid();
    editando_ = d_.enEdicion();
    numero_ = d_.valor(campoNumero_);
    valores_.clear();
    for (const DefCampo& c : d_.definicion().campos)
        valores_ << (c.almacenado() ? d_.valor(c.nombre) : QVariant());
}

QVariant RegistroEnCurso::valor(const QString& campo) const
{
    const int i = d_.definicion().indiceCampo(campo);
    return i >= 0 ? valores_.value(i) : QVariant();
}

bool RegistroEnCurso::volver()
{
    if (d_.enEdicion())
        return d_.rowid() == rowid_ && rowid_ >= 0;
    return rowid_ >= 0 && d_.irARegistro(rowid_) && d_.valor(campoNumero_) == numero_;
}

bool RegistroEnCurso::sigueIgual(QString* motivo)
{
    const QString cual = numero_.isNull() ? QStringLiteral("en curso") : numero_.toString();
    const QString cambio = QStringLiteral("El pedido %1 cambió mientras se esperaba (por ejemplo, al recibirse una "
                                          "respuesta de KEZ Central). No se hizo ningún cambio: revise el pedido y "
                                          "vuelva a intentarlo.")
                               .arg(cual);
    auto falla = [&](const QString& texto) {
        if (motivo)
            *motivo = texto;
        return false;
    };
    if (d_.enEdicion() || editando_) {
        // Only the command's own edit, still open on the same record, is
        // compared as it stands; any other is not ours to post or drop.
        if (!(editando_ && d_.enEdicion() && d_.rowid() == rowid_))
            return falla(cambio);
    } else if (rowid_ < 0 || !d_.irARegistro(rowid_) || d_.valor(campoNumero_) != numero_) {
        // Re-read even when the dataset did not move: the stored row counts.
        return falla(QStringLiteral("El pedido %1 ya no está disponible: se modificó o se borró mientras se "
                                    "esperaba. No se hizo ningún cambio.")
                         .arg(cual));
    }
    const auto& campos = d_.definicion().campos;
    for (int i = 0; i < campos.size(); ++i) {
        const DefCampo& c = campos[i];
        if (c.almacenado() && d_.valor(c.nombre) != valores_.value(i))
            return falla(cambio);
    }
    return true;
}

}  // namespace kez

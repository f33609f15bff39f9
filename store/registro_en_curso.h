#pragma once
#include <QList>
#include <QString>
#include <QVariant>

namespace kez {

class Dataset;

// The record a command started on, kept across a wait: whatever moved the
// dataset meanwhile (a reception applying an answer), the command goes on
// with that record alone, and not at all when the record itself changed.
class RegistroEnCurso {
public:
    // The dataset's current record, with its values now. `numero` names it
    // for the operator (the request number field).
    RegistroEnCurso(Dataset& d, const QString& numero);

    // Puts the dataset back on the record and tells whether it is as it was.
    // False with the Spanish reason otherwise; the dataset then stays on the
    // record when it still exists.
    bool sigueIgual(QString* motivo);
    // Puts the dataset back on the record, changed or not (what happened
    // outside must still be noted on it). False when it is gone or another
    // record is being edited.
    bool volver();
    // The command changed the record itself: its values now are the new
    // starting point.
    void renovar();

    qint64 rowid() const { return rowid_; }
    const QVariant& numero() const { return numero_; }
    QVariant valor(const QString& campo) const;

private:
    Dataset& d_;
    QString campoNumero_;
    qint64 rowid_;
    bool editando_ = false;
    QVariant numero_;
    QList<QVariant> valores_;
};

}  // namespace kez

#pragma once
#include "store/dataset.h"

#include <QObject>
#include <QPointer>

namespace kez {

// A data source: what windows bind their controls to. `autoEdicion` says
// whether typing into a bound control puts the table into edit.
class FuenteDatos : public QObject {
    Q_OBJECT
public:
    FuenteDatos(Dataset* dataset, bool autoEdicion, QObject* parent = nullptr)
        : QObject(parent), dataset_(dataset), autoEdicion_(autoEdicion)
    {
        if (dataset)
            connect(dataset, &Dataset::estadoCambiado, this, &FuenteDatos::estadoCambiado);
    }
    Dataset* dataset() const { return dataset_; }
    bool autoEdicion() const { return autoEdicion_; }

Q_SIGNALS:
    void estadoCambiado();

private:
    QPointer<Dataset> dataset_;
    bool autoEdicion_;
};

}  // namespace kez

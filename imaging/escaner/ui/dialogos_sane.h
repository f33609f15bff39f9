#pragma once
#include "imaging/escaner/sane_escaner.h"

#include <QDialog>

class QListWidget;
class QFormLayout;

namespace kez {

// "Elegir Scanner": the SANE devices found; the name chosen, or empty.
class TFElegirEscaner : public QDialog {
    Q_OBJECT
public:
    TFElegirEscaner(const QList<DispositivoInfo>& lista, const QString& actual, QWidget* parent = nullptr);
    QString elegido() const;
    QListWidget* lbDispositivos;

private:
    QList<DispositivoInfo> lista_;
};
QString elegirDispositivoSane(const QList<DispositivoInfo>& lista, const QString& actual, QWidget* parent);

// The device's own settings, for the "UI" modes (SANE devices have no dialog
// of their own): one editor per option the device lets set. Accepting sets
// them; false when cancelled.
class TFOpcionesEscaner : public QDialog {
    Q_OBJECT
public:
    TFOpcionesEscaner(DispositivoSane& d, QWidget* parent = nullptr);
    // Sets every changed value on the device.
    void aplicar();
    QList<QPair<OpcionSane, QWidget*>> editores;

private:
    DispositivoSane& d_;
};
bool mostrarOpcionesSane(DispositivoSane& d, QWidget* parent);

}  // namespace kez

#pragma once
#include "common/dialogos.h"

#include <QDialog>

class QLabel;
class QProgressBar;

namespace kez {

class Tdm;

// "Purga Automática de Contestaciones": the progress of the purge run as
// the program closes.
class TFPurgReg : public QDialog, public Progreso {
    Q_OBJECT
public:
    explicit TFPurgReg(Tdm& dm, QWidget* parent = nullptr);

    // Shows the window, purges and closes it. False, with the reason, when
    // an error stopped the purge.
    bool Purgar(QString* error = nullptr);
    void avanzar(int porcentaje) override;

    QLabel* Label1;
    QProgressBar* ProgressBar1;

private:
    Tdm& dm_;
};

}  // namespace kez

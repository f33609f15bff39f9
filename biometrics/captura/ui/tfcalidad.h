#pragma once
#include "biometrics/calidad_huella.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace kez {

// The grade list: the title, the average and one line per finger, shown
// without blocking and kept on top.
class TFCalidad : public QDialog, public VistaCalidad {
    Q_OBJECT
public:
    explicit TFCalidad(QWidget* parent = nullptr);

    // Fills and shows the list; returns the average.
    int ShowGradeList(const QString& title, const Dedos& dedos);

    void iniciar(const QString& titulo, int maximo) override;
    void lineas(const QStringList& texto) override;
    void progreso(int posicion) override;
    void estado(const QString& texto) override;

    QProgressBar* pbDedos;
    QPlainTextEdit* mmCalidad;
    QLabel* sbEstado;
};

}  // namespace kez

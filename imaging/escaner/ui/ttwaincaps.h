#pragma once
#include "imaging/escaner/sane_escaner.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QGroupBox;
class QPushButton;

namespace kez {

// "View Twain Capabilities": every option of the scanner in use, with its
// TWAIN capability name where one corresponds. Changes nothing.
class TTwainCaps : public QDialog {
    Q_OBJECT
public:
    // `dispositivo` empty: the first device found.
    explicit TTwainCaps(const QString& dispositivo, QWidget* parent = nullptr);

    void Button1Click();
    void ListBox1Click();

    // The TWAIN capability names of a SANE option, empty when none.
    static QString nombreTwain(const QString& opcion);
    static QString tipoSane(int tipo);
    static QString contenedor(const OpcionSane& o);

    QList<OpcionSane> Opciones;
    QList<QVariant> Valores;

    QPushButton *Button1, *btSalir;
    QListWidget* ListBox1;
    QLineEdit *edTipo, *edContenedor, *edUnidad, *edValor, *edNombre;
    QLabel* lbSignificado;
    QGroupBox* gbRango;
    QLineEdit *MinValue, *MaxValue, *StepSize, *CurrentValue;
    QListWidget* lbValores;

private:
    QString dispositivo_;
};

}  // namespace kez

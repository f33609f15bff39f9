#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kez {

class ControlAcceso;

// Password fields: masked, lower case, up to 10 letters or digits.
void prepararCampoClave(QLineEdit* campo);

// The login window "Control de Acceso".
class TPedirClave : public QDialog {
    Q_OBJECT
public:
    TPedirClave(ControlAcceso& control, const QString& sistema, QWidget* parent = nullptr);
    void Mostrar();
    void btAceClick();
    void btCanClick();

    QLabel* lbSistema;
    QLineEdit *edUsuario, *edClave;
    QPushButton *btAce, *btCan;

private:
    ControlAcceso& control_;
};

// The change-password window "Cambiar Contraseña".
class TCambClave : public QDialog {
    Q_OBJECT
public:
    TCambClave(ControlAcceso& control, QWidget* parent = nullptr);
    void Mostrar();
    void btAceClick();

    QLineEdit *edActual, *edNueva, *edConfirmar;
    QPushButton *btAce, *btCan;

private:
    ControlAcceso& control_;
};

// Runs the login window once; true when a login succeeded.
bool SolicitarAcceso(ControlAcceso& control, const QString& sistema, QWidget* parent = nullptr);
// Runs the change-password window; true when the password was changed.
bool CambiarContrasena(ControlAcceso& control, QWidget* parent = nullptr);

}  // namespace kez

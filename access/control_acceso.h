#pragma once
#include <QString>

namespace kez {

class Tdm;

// The rules of users and passwords over the table `usu`, headless: the login
// and change-password windows only collect what is typed.
class ControlAcceso {
public:
    enum class Ingreso { Aceptado, Rechazado, Bloqueado };

    explicit ControlAcceso(Tdm& dm) : dm_(dm) {}

    // A new showing of the login window: the failures count from zero.
    void iniciarIngreso() { fallos_ = 0; }
    // One press of "Aceptar": shows the advice or the refusal; at the third
    // failure the login is refused for good.
    Ingreso intentar(const QString& usuario, const QString& clave);
    // "Cambiar": each refusal shows its message; true when changed.
    bool cambiarClave(const QString& actual, const QString& nueva, const QString& confirmacion);
    // "Limpiar Clave" on the current user row, after asking.
    bool limpiarClave();

    // The user name typed at the last login (lower case); empty without one.
    QString UsuarioActual;
    bool ingresoAceptado() const { return aceptado_; }

private:
    // Whether `clave` is the stored password of `usuario`; a password kept
    // in the old scrambled form is rewritten as a hash when it matches.
    bool claveCorrecta(const QString& usuario, const QString& clave, bool reescribir);

    Tdm& dm_;
    int fallos_ = 0;
    bool aceptado_ = false;
};

}  // namespace kez

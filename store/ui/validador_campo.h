#pragma once
#include <QValidator>

namespace kez {

// What a field control lets the operator type: the characters the field's
// kind allows, turned to one letter case as they are typed.
class ValidadorCampo : public QValidator {
    Q_OBJECT
public:
    enum class Caso { Igual, Mayusculas, Minusculas };
    enum class Admite { Todo, Fecha, Entero, Numero, LetrasYDigitos };

    explicit ValidadorCampo(Admite admite = Admite::Todo, Caso caso = Caso::Igual,
                            QObject* parent = nullptr);

    void setCaso(Caso caso) { caso_ = caso; }
    Caso caso() const { return caso_; }
    void setAdmite(Admite admite) { admite_ = admite; }
    Admite admite() const { return admite_; }

    State validate(QString& texto, int& posicion) const override;

private:
    bool admitido(QChar c) const;
    Admite admite_;
    Caso caso_;
};

}  // namespace kez

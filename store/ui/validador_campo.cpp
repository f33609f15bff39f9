#include "store/ui/validador_campo.h"

namespace kez {

ValidadorCampo::ValidadorCampo(Admite admite, Caso caso, QObject* parent)
    : QValidator(parent), admite_(admite), caso_(caso)
{
}

bool ValidadorCampo::admitido(QChar c) const
{
    switch (admite_) {
    case Admite::Todo: return true;
    case Admite::Fecha: return c.isDigit() || c == u'/';
    case Admite::Entero: return c.isDigit() || c == u'-' || c == u'+';
    case Admite::Numero: return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    case Admite::LetrasYDigitos: return c.isLetter() || c.isDigit();
    }
    return true;
}

QValidator::State ValidadorCampo::validate(QString& texto, int&) const
{
    for (QChar c : texto)
        if (!admitido(c))
            return Invalid;
    // Changing the text here is what turns it to one case as it is typed
    // or pasted.
    if (caso_ == Caso::Mayusculas)
        texto = texto.toUpper();
    else if (caso_ == Caso::Minusculas)
        texto = texto.toLower();
    return Acceptable;
}

}  // namespace kez

#include "access/ui/ventanas_acceso.h"

#include "access/control_acceso.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

namespace kez {

namespace {

// Turns what is typed to lower case and keeps letters and digits only.
class ValidadorMinusculas : public QValidator {
public:
    ValidadorMinusculas(bool soloAlfanumerico, QObject* padre)
        : QValidator(padre), soloAlfanumerico_(soloAlfanumerico)
    {
    }
    State validate(QString& texto, int&) const override
    {
        texto = texto.toLower();
        if (soloAlfanumerico_)
            for (QChar c : texto)
                if (!c.isLetterOrNumber())
                    return Invalid;
        return Acceptable;
    }

private:
    bool soloAlfanumerico_;
};

QLineEdit* campoUsuario(QWidget* padre)
{
    auto* e = new QLineEdit(padre);
    e->setMaxLength(10);
    e->setValidator(new ValidadorMinusculas(false, e));
    return e;
}

QLineEdit* campoClave(QWidget* padre)
{
    auto* e = new QLineEdit(padre);
    prepararCampoClave(e);
    return e;
}

QHBoxLayout* botones(QPushButton* a, QPushButton* b)
{
    auto* capa = new QHBoxLayout;
    capa->addStretch(1);
    capa->addWidget(a);
    capa->addWidget(b);
    return capa;
}

}  // namespace

void prepararCampoClave(QLineEdit* campo)
{
    campo->setEchoMode(QLineEdit::Password);
    campo->setMaxLength(10);
    campo->setValidator(new ValidadorMinusculas(true, campo));
}

TPedirClave::TPedirClave(ControlAcceso& control, const QString& sistema, QWidget* parent)
    : QDialog(parent), control_(control)
{
    setObjectName(QStringLiteral("PedirClave"));
    setWindowTitle(QStringLiteral("Control de Acceso"));
    auto* capa = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    lbSistema = new QLabel(sistema, this);
    lbSistema->setStyleSheet(QStringLiteral("color: navy; font-weight: bold"));
    edUsuario = campoUsuario(this);
    edClave = campoClave(this);
    form->addRow(QStringLiteral("Sistema"), lbSistema);
    form->addRow(QStringLiteral("Usuario"), edUsuario);
    form->addRow(QStringLiteral("Contraseña"), edClave);
    capa->addLayout(form);
    btAce = new QPushButton(QStringLiteral("&Aceptar"), this);
    btAce->setDefault(true);
    btCan = new QPushButton(QStringLiteral("&Cancelar"), this);
    capa->addLayout(botones(btAce, btCan));
    connect(btAce, &QPushButton::clicked, this, &TPedirClave::btAceClick);
    connect(btCan, &QPushButton::clicked, this, &TPedirClave::btCanClick);
    Mostrar();
}

void TPedirClave::Mostrar()
{
    control_.iniciarIngreso();
    edUsuario->clear();
    edClave->clear();
    edUsuario->setFocus();
}

void TPedirClave::btAceClick()
{
    switch (control_.intentar(edUsuario->text(), edClave->text())) {
    case ControlAcceso::Ingreso::Aceptado: accept(); break;
    case ControlAcceso::Ingreso::Bloqueado: reject(); break;
    case ControlAcceso::Ingreso::Rechazado:
        // The next try starts on an empty password, not after the wrong one.
        edClave->clear();
        edClave->setFocus(Qt::OtherFocusReason);
        break;
    }
}

void TPedirClave::btCanClick() { reject(); }

TCambClave::TCambClave(ControlAcceso& control, QWidget* parent) : QDialog(parent), control_(control)
{
    setObjectName(QStringLiteral("CambClave"));
    setWindowTitle(QStringLiteral("Cambiar Contraseña"));
    auto* capa = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edActual = campoClave(this);
    edNueva = campoClave(this);
    edConfirmar = campoClave(this);
    form->addRow(QStringLiteral("Contraseña Actual"), edActual);
    form->addRow(QStringLiteral("Nueva Contraseña"), edNueva);
    form->addRow(QStringLiteral("Confirmar Contraseña"), edConfirmar);
    capa->addLayout(form);
    btAce = new QPushButton(QStringLiteral("C&ambiar"), this);
    btAce->setDefault(true);
    btCan = new QPushButton(QStringLiteral("&Cancelar"), this);
    capa->addLayout(botones(btAce, btCan));
    connect(btAce, &QPushButton::clicked, this, &TCambClave::btAceClick);
    connect(btCan, &QPushButton::clicked, this, &QDialog::reject);
    Mostrar();
}

void TCambClave::Mostrar()
{
    edActual->clear();
    edNueva->clear();
    edConfirmar->clear();
    edActual->setFocus();
}

void TCambClave::btAceClick()
{
    if (control_.cambiarClave(edActual->text(), edNueva->text(), edConfirmar->text()))
        accept();
}

bool SolicitarAcceso(ControlAcceso& control, const QString& sistema, QWidget* parent)
{
    TPedirClave ventana(control, sistema, parent);
    // Closing the window by its frame counts as a failed login.
    return ventana.exec() == QDialog::Accepted;
}

bool CambiarContrasena(ControlAcceso& control, QWidget* parent)
{
    TCambClave ventana(control, parent);
    return ventana.exec() == QDialog::Accepted;
}

}  // namespace kez

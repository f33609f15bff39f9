#include "access/ui/tfadminusu.h"

#include "access/control_acceso.h"
#include "common/ui/ventanas.h"
#include "store/tdm.h"
#include "store/ui/grilla_datos.h"
#include "store/ui/navegador_datos.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kez {

TFAdminUsu::TFAdminUsu(Tdm& dm, ControlAcceso& control, QWidget* parent)
    : QWidget(parent, kVentanaConDueno), control_(control)
{
    setObjectName(QStringLiteral("FAdminUsu"));
    setWindowTitle(QStringLiteral("Administrar Usuarios"));
    auto* capa = new QVBoxLayout(this);
    grilla = new GrillaDatos(dm.dsUsu, this);
    // The password column stays hidden.
    grilla->setColumnas({QStringLiteral("C_LOGIN"), QStringLiteral("X_USU")});
    navegador = new NavegadorDatos(dm.dsUsu, this);
    capa->addWidget(navegador);
    capa->addWidget(grilla, 1);
    auto* botones = new QHBoxLayout;
    btClave = new QPushButton(QStringLiteral("Limpiar Clave"), this);
    btSalir = new QPushButton(QStringLiteral("&Salir"), this);
    botones->addWidget(btClave);
    botones->addStretch(1);
    botones->addWidget(btSalir);
    capa->addLayout(botones);
    connect(btClave, &QPushButton::clicked, this, &TFAdminUsu::btClaveClick);
    connect(btSalir, &QPushButton::clicked, this, &TFAdminUsu::btSalirClick);
    resize(520, 360);
}

void TFAdminUsu::btClaveClick() { control_.limpiarClave(); }

void TFAdminUsu::btSalirClick() { close(); }

}  // namespace kez

#include "windows/pedido/tfsup.h"

#include "common/dialogos.h"
#include "store/tdm.h"
#include "store/ui/edicion_datos.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kez {

TFsup::TFsup(Tdm& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("Fsup"));
    setWindowTitle(QStringLiteral("Supuestos"));
    setMinimumSize(463, 161);

    GroupBox1 = new QGroupBox(QStringLiteral("Nombres y Apellidos"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto edicion = [this](const char* campo) {
        auto* e = new EdicionDatos(dm_.DsSup, QString::fromLatin1(campo), GroupBox1);
        e->setObjectName(QString::fromLatin1(campo).toLower());
        e->setMayusculas(true);
        return e;
    };
    x_ape1 = edicion("X_APE1");
    x_ape2 = edicion("X_APE2");
    x_nom1 = edicion("X_NOM1");
    x_nom2 = edicion("X_NOM2");
    x_nom3 = edicion("X_NOM3");
    auto* grilla = new QGridLayout(GroupBox1);
    grilla->addWidget(new QLabel(QStringLiteral("Apellidos"), GroupBox1), 0, 0);
    grilla->addWidget(x_ape1, 0, 1);
    grilla->addWidget(x_ape2, 0, 2);
    grilla->addWidget(new QLabel(QStringLiteral("Nombres "), GroupBox1), 1, 0);
    grilla->addWidget(x_nom1, 1, 1);
    grilla->addWidget(x_nom2, 1, 2);
    grilla->addWidget(x_nom3, 1, 3);
    for (int c = 1; c <= 3; ++c)
        grilla->setColumnStretch(c, 1);

    DBNavigator1 = new NavegadorDatos(dm_.DsSup, this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->antesAccion = [this](NavegadorDatos::Boton b) { return DBNavigator1BeforeAction(b); };
    // The aliases' rules do not consume the authorisation; left set, it
    // would let the request's next store through without its own "Aceptar".
    connect(DBNavigator1, &NavegadorDatos::accionHecha, this, [this] { dm_.PostAutorizado = false; });
    btSalir = new QPushButton(QStringLiteral("&Salir"), this);
    btSalir->setObjectName(QStringLiteral("btSalir"));
    btSalir->setAutoDefault(false);
    connect(btSalir, &QPushButton::clicked, this, &QDialog::close);

    auto* abajo = new QHBoxLayout;
    abajo->addWidget(DBNavigator1);
    abajo->addStretch();
    abajo->addWidget(btSalir);
    auto* capa = new QVBoxLayout(this);
    capa->addWidget(GroupBox1);
    capa->addStretch();
    capa->addLayout(abajo);

    // Typing edits the aliases directly (their data source edits by
    // typing), so the lock of a sent request also keeps the boxes read-only.
    // Connected after the boxes: Qt runs these after the boxes' own updates.
    for (auto senal : {&Dataset::estadoCambiado, &Dataset::registroCambiado, &Dataset::datosCambiados}) {
        connect(dm_.sup, senal, this, &TFsup::aplicarBloqueo);
        connect(dm_.ped, senal, this, &TFsup::aplicarBloqueo);
    }
    connect(dm_.ped, &Dataset::campoCambiado, this, &TFsup::aplicarBloqueo);
    aplicarBloqueo();
}

TFsup::~TFsup() = default;

void TFsup::showEvent(QShowEvent* evento)
{
    QDialog::showEvent(evento);
    aplicarBloqueo();
}

bool TFsup::pedidoBloqueado() const
{
    return dm_.ped->valor(QStringLiteral("M_ENVIADO")).toBool()
           && dm_.ped->texto(QStringLiteral("C_EST")) != QLatin1String("R");
}

void TFsup::aplicarBloqueo()
{
    const Dataset* sup = dm_.sup;
    const bool soloLectura =
        !sup->enEdicion() && (pedidoBloqueado() || !sup->activo() || !dm_.DsSup->autoEdicion());
    for (EdicionDatos* e : {x_ape1, x_ape2, x_nom1, x_nom2, x_nom3})
        e->setSoloLectura(soloLectura);
}

bool TFsup::DBNavigator1BeforeAction(NavegadorDatos::Boton boton)
{
    using Boton = NavegadorDatos::Boton;
    if ((boton == Boton::Editar || boton == Boton::Insertar) && pedidoBloqueado()) {
        Dialogos::actual().mensaje(
            QStringLiteral("No se puede modificar un pedido que ya ha sido enviado. Excepto que este rechazado"));
        return false;
    }
    dm_.PostAutorizado = boton == Boton::Aceptar;
    return true;
}

}  // namespace kez

#include "windows/consultas/tforg.h"

#include "common/ui/ventanas.h"
#include "store/tdm.h"
#include "store/ui/combo_busqueda.h"
#include "store/ui/edicion_datos.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kez {

TFOrg::TFOrg(Tdm& dm, QWidget* parent) : QDialog(parent, kVentanaConDueno), dm_(dm)
{
    setObjectName(QStringLiteral("FOrg"));
    setWindowTitle(QStringLiteral("KEZ - Administración de Organismos"));
    setMinimumSize(545, 260);

    auto edicion = [this](const char* campo) {
        auto* e = new EdicionDatos(dm_.dsOrg, QString::fromLatin1(campo), this);
        e->setObjectName(QString::fromLatin1(campo).toLower());
        return e;
    };
    c_org = edicion("C_ORG");
    x_org = edicion("X_ORG");
    x_dom = edicion("X_DOM");
    x_loc = edicion("X_LOC");
    c_codpos = edicion("C_CODPOS");
    c_prov = new ComboBusqueda(dm_.dsOrg, QStringLiteral("C_PROV"), this);
    c_prov->setObjectName(QStringLiteral("c_prov"));
    c_prov->setLista(dm_.prov, QStringLiteral("C_PROV"), QStringLiteral("X_PROV"));

    nvOrg = new NavegadorDatos(dm_.dsOrg, this);
    nvOrg->setObjectName(QStringLiteral("nvOrg"));
    nvOrg->setAyudas({QStringLiteral("Primer registro"), QStringLiteral("Registro anterior"),
                      QStringLiteral("Registro siguiente"), QStringLiteral("Último registro"),
                      QStringLiteral("Agregar un registro"), QStringLiteral("Eliminar el registro"),
                      QStringLiteral("Modificar el registro"), QStringLiteral("Aceptar"),
                      QStringLiteral("Cancelar"), QStringLiteral("Refrescar")});
    // The bodies' own rules ask before a delete.
    nvOrg->setConfirmarBorrado(false);
    nvOrg->antesAccion = [this](NavegadorDatos::Boton b) { return nvOrgBeforeAction(b); };
    btSalir = new QPushButton(QStringLiteral("&Salir"), this);
    btSalir->setObjectName(QStringLiteral("btSalir"));
    btSalir->setAutoDefault(false);
    connect(btSalir, &QPushButton::clicked, this, &QWidget::close);

    auto* campos = new QFormLayout;
    campos->addRow(QStringLiteral("Código:"), c_org);
    campos->addRow(QStringLiteral("Organismo:"), x_org);
    campos->addRow(QStringLiteral("Domicilio:"), x_dom);
    campos->addRow(QStringLiteral("Localidad:"), x_loc);
    campos->addRow(QStringLiteral("Provincia:"), c_prov);
    campos->addRow(QStringLiteral("Código Postal:"), c_codpos);
    auto* abajo = new QHBoxLayout;
    abajo->addWidget(nvOrg);
    abajo->addStretch();
    abajo->addWidget(btSalir);
    auto* capa = new QVBoxLayout(this);
    capa->addLayout(campos);
    capa->addStretch();
    capa->addLayout(abajo);
}

TFOrg::~TFOrg() = default;

bool TFOrg::nvOrgBeforeAction(NavegadorDatos::Boton boton)
{
    dm_.PostAutorizado = boton == NavegadorDatos::Boton::Aceptar;
    return true;
}

}  // namespace kez

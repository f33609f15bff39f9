#include "windows/consultas/tfconsorg.h"

#include "store/tdm.h"
#include "store/ui/grilla_datos.h"
#include "store/ui/navegador_datos.h"
#include "windows/consultas/tforg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace kez {

TFConsOrg::TFConsOrg(Tdm& dm, QWidget* parent) : QDialog(parent, Qt::Window), dm_(dm)
{
    setObjectName(QStringLiteral("FConsOrg"));
    setWindowTitle(QStringLiteral("KEZ - Consulta de Organismos"));

    DBGrid1 = new GrillaDatos(dm_.dsOrg, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setColumnas({QStringLiteral("C_ORG"), QStringLiteral("X_ORG"), QStringLiteral("X_DOM"),
                          QStringLiteral("X_LOC"), QStringLiteral("C_CODPOS"), QStringLiteral("x_prov")});
    DBGrid1->setSoloLectura(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TFConsOrg::btVerClick);

    using Boton = NavegadorDatos::Boton;
    DBNavigator1 = new NavegadorDatos(dm_.dsOrg, this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setBotonesVisibles({Boton::Primero, Boton::Anterior, Boton::Siguiente, Boton::Ultimo,
                                      Boton::Refrescar});
    DBNavigator1->setAyuda(Boton::Primero, QStringLiteral("Primer registro"));
    DBNavigator1->setAyuda(Boton::Anterior, QStringLiteral("Registro anterior"));
    DBNavigator1->setAyuda(Boton::Siguiente, QStringLiteral("Registro siguiente"));
    DBNavigator1->setAyuda(Boton::Ultimo, QStringLiteral("Último registro"));
    DBNavigator1->setAyuda(Boton::Refrescar, QStringLiteral("Refrescar"));

    auto boton = [this](const QString& texto, const char* nombre) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nombre));
        b->setAutoDefault(false);
        return b;
    };
    btVer = boton(QStringLiteral("&Ver Organismo"), "btVer");
    btSalir = boton(QStringLiteral("&Salir"), "btSalir");
    connect(btVer, &QPushButton::clicked, this, &TFConsOrg::btVerClick);
    connect(btSalir, &QPushButton::clicked, this, &QWidget::close);

    auto* abajo = new QHBoxLayout;
    abajo->addWidget(DBNavigator1);
    abajo->addStretch();
    abajo->addWidget(btVer);
    abajo->addWidget(btSalir);
    auto* capa = new QVBoxLayout(this);
    capa->addWidget(DBGrid1, 1);
    capa->addLayout(abajo);
    resize(760, 400);
}

TFConsOrg::~TFConsOrg() = default;

void TFConsOrg::btVerClick()
{
    // Both windows show the one current record of `org`.
    if (!FOrg)
        return;
    FOrg->show();
    FOrg->raise();
    FOrg->activateWindow();
}

}  // namespace kez

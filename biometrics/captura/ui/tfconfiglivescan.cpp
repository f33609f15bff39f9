/*
 * Edits the live-scanner settings kept in the store through Tdm: the scanner type and four yes/no
 * switches stored as "S" or "N". Cargar copies the store into the controls on construction, on
 * every show and on cancel, so the dialog always opens on the stored values. btAceptarClick writes
 * every setting back and closes only when all the writes succeeded.
 */
#include "biometrics/captura/ui/tfconfiglivescan.h"

#include "common/dialogos.h"
#include "store/tdm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kez {

namespace {
// Pairs a setting key with the checkbox member that shows it. Both Cargar and btAceptarClick walk
// kCasillas, so a new switch needs only one row here.
struct Casilla {
    const char* clave;
    QCheckBox* TFConfigLiveScan::*control;
};
constexpr Casilla kCasillas[] = {
    {"flip_hor", &TFConfigLiveScan::cbFlipHor},
    {"flip_ver", &TFConfigLiveScan::cbFlipVer},
    {"AutoAvance", &TFConfigLiveScan::cbAutoAvance},
    {"crlt_quality", &TFConfigLiveScan::cbCalidad},
};
}  // namespace

TFConfigLiveScan::TFConfigLiveScan(Tdm& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("FConfigLiveScan"));
    setWindowTitle(QStringLiteral("Configuración de LiveScan"));
    auto* caja = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cbTipo = new QComboBox(this);
    cbTipo->addItems({QStringLiteral("Ninguno"), QStringLiteral("Plano")});
    form->addRow(QStringLiteral("Tipo de escaner:"), cbTipo);
    caja->addLayout(form);
    cbFlipHor = new QCheckBox(QStringLiteral("Invertir horizontalmente"), this);
    cbFlipVer = new QCheckBox(QStringLiteral("Invertir verticalmente"), this);
    cbAutoAvance = new QCheckBox(QStringLiteral("Avance automático"), this);
    cbCalidad = new QCheckBox(QStringLiteral("Controlar Calidad de Dedos"), this);
    for (QCheckBox* c : {cbFlipHor, cbFlipVer, cbAutoAvance, cbCalidad})
        caja->addWidget(c);
    auto* botones = new QDialogButtonBox(this);
    btAceptar = botones->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    btCancelar = botones->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    caja->addWidget(botones);
    connect(btAceptar, &QPushButton::clicked, this, &TFConfigLiveScan::btAceptarClick);
    connect(btCancelar, &QPushButton::clicked, this, &TFConfigLiveScan::btCancelarClick);
    Cargar();
}

void TFConfigLiveScan::Cargar()
{
    // A value not in the list leaves the list without a selection.
    cbTipo->setCurrentIndex(cbTipo->findText(dm_.LeerConfig(QStringLiteral("LiveScan"))));
    for (const Casilla& c : kCasillas)
        (this->*c.control)->setChecked(dm_.LeerConfig(QLatin1String(c.clave)) == QLatin1String("S"));
}

void TFConfigLiveScan::showEvent(QShowEvent* e)
{
    Cargar();
    QDialog::showEvent(e);
}

void TFConfigLiveScan::btAceptarClick()
{
    // With no selection, the scanner type is not written and the store keeps its value.
    bool ok = cbTipo->currentIndex() < 0 || dm_.GuardarConfig(QStringLiteral("LiveScan"), cbTipo->currentText());
    for (const Casilla& c : kCasillas)
        ok = dm_.GuardarConfig(QLatin1String(c.clave),
                               (this->*c.control)->isChecked() ? QStringLiteral("S") : QStringLiteral("N"))
             && ok;
    if (!ok) {
        Dialogos::actual().mensaje(QStringLiteral("No se pudo guardar la configuración de LiveScan."),
                                   Dialogos::Tipo::Error);
        // After a failed write the dialog stays open with the operator's choices.
        return;
    }
    accept();
}

void TFConfigLiveScan::btCancelarClick()
{
    // The controls return to the stored values, so the discarded changes are not shown again.
    Cargar();
    reject();
}

}  // namespace kez

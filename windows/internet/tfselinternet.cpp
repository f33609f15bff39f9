#include "windows/internet/tfselinternet.h"

#include "services/tramite_internet.h"
#include "store/tdm.h"
#include "store/ui/validador_campo.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kez {

TFSelInternet::TFSelInternet(Tdm& dm, VentanasInternet ventanas, QWidget* parent)
    : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("FSelInternet"));
    setWindowTitle(QStringLiteral("Recuperar Trámite de Internet"));

    edBoleta = new QLineEdit(this);
    edBoleta->setObjectName(QStringLiteral("edBoleta"));
    // Room for surrounding blanks: the code is trimmed and then checked.
    edBoleta->setMaxLength(32);
    edBoleta->setValidator(new ValidadorCampo(ValidadorCampo::Admite::Todo, ValidadorCampo::Caso::Mayusculas, edBoleta));
    edDoc = new QLineEdit(this);
    edDoc->setObjectName(QStringLiteral("edDoc"));
    edDoc->setMaxLength(20);
    btCons = new QPushButton(QStringLiteral("&Consultar"), this);
    btCons->setObjectName(QStringLiteral("btCons"));
    btCons->setDefault(true);
    connect(btCons, &QPushButton::clicked, this, &TFSelInternet::btConsClick);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Boleta:"), edBoleta);
    form->addRow(QStringLiteral("Documento:"), edDoc);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(btCons);
    auto* raiz = new QVBoxLayout(this);
    raiz->addLayout(form);
    raiz->addLayout(botones);
    setFixedSize(340, 130);
    setVentanas(std::move(ventanas));
}

void TFSelInternet::setVentanas(VentanasInternet ventanas)
{
    v_ = std::move(ventanas);
    btCons->setEnabled(static_cast<bool>(v_.FPedP));
}

void TFSelInternet::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edBoleta->clear();
    edDoc->clear();
    edBoleta->setFocus();
}

void TFSelInternet::btConsClick()
{
    if (!v_.FPedP)
        return;
    if (!RecuperarTramite(dm_, edBoleta->text(), edDoc->text(), v_.DecodificaTalon))
        return;
    accept();
    v_.FPedP();
}

}  // namespace kez

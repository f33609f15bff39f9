#include "windows/internet/tfinfmensual.h"

#include "common/reloj.h"
#include "services/tramite_internet.h"
#include "store/tdm.h"
#include "store/ui/validador_campo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kez {

TFInfMensual::TFInfMensual(Tdm& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("FInfMensual"));
    setWindowTitle(QStringLiteral("Informe mesual"));
    auto caja = [this](const char* nombre, int largo) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(nombre));
        e->setMaxLength(largo);
        e->setValidator(new ValidadorCampo(ValidadorCampo::Admite::Entero, ValidadorCampo::Caso::Igual, e));
        e->setFixedWidth(largo * 14 + 16);
        return e;
    };
    edn_mes = caja("edn_mes", 2);
    edn_anio = caja("edn_anio", 4);
    btOK = new QPushButton(QStringLiteral("&Aceptar"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    connect(btOK, &QPushButton::clicked, this, &TFInfMensual::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* periodo = new QHBoxLayout;
    periodo->addWidget(new QLabel(QStringLiteral("Mes:"), this));
    periodo->addWidget(edn_mes);
    periodo->addSpacing(12);
    periodo->addWidget(new QLabel(QStringLiteral("Año:"), this));
    periodo->addWidget(edn_anio);
    periodo->addStretch();
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(btOK);
    botones->addWidget(btCancel);
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(new QLabel(QStringLiteral("Indique período del informe:"), this));
    raiz->addLayout(periodo);
    raiz->addLayout(botones);
}

void TFInfMensual::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // 1. The month before the current one.
    const QDate anterior = Reloj::actual().hoy().addMonths(-1);
    edn_mes->setText(QStringLiteral("%1").arg(anterior.month(), 2, 10, QLatin1Char('0')));
    edn_anio->setText(QString::number(anterior.year()));
    edn_mes->setFocus();
}

void TFInfMensual::btOKClick()
{
    if (AbrirInformeMensual(dm_, edn_mes->text(), edn_anio->text()))
        accept();
}

}  // namespace kez

#include "windows/internet/tfcomppedbol.h"

#include "common/dialogos.h"
#include "store/tdm.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kez {

const QColor TFCompPedBol::kIgual = QColor(0x80, 0x00, 0x00);
const QColor TFCompPedBol::kDistinto = QColor(0x00, 0x00, 0x80);

namespace {

QString C(const char* s) { return QString::fromLatin1(s); }

QString dos(const Dataset& d, const char* a, const char* b)
{
    return QStringLiteral("%1 %2").arg(d.texto(C(a)), d.texto(C(b)));
}
QString tres(const Dataset& d, const char* a, const char* b, const char* c)
{
    return QStringLiteral("%1 %2 %3").arg(d.texto(C(a)), d.texto(C(b)), d.texto(C(c)));
}

void colorear(QLabel* a, QLabel* b)
{
    const QColor color = a->text() == b->text() ? TFCompPedBol::kIgual : TFCompPedBol::kDistinto;
    for (QLabel* l : {a, b}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
    }
}

}  // namespace

TFCompPedBol::TFCompPedBol(Tdm& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("FCompPedBol"));
    setWindowTitle(QStringLiteral("Comparativo de Pedido - Boleta"));

    auto* titulo = new QLabel(
        QStringLiteral("Algunos datos del pedido difieren con los de la boleta. Por favor verifique:"), this);
    QFont negrita = titulo->font();
    negrita.setBold(true);
    titulo->setFont(negrita);

    auto valor = [](QWidget* padre, const char* nombre) {
        auto* l = new QLabel(padre);
        l->setObjectName(C(nombre));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    // Both groups show the same rows; each adds its own identification.
    auto grupo = [&](const QString& titulo, bool pedido) {
        auto* g = new QGroupBox(titulo, this);
        auto* grilla = new QGridLayout(g);
        int fila = 0;
        auto agregar = [&](const QString& etiqueta, QLabel* l, int columna = 0) {
            grilla->addWidget(new QLabel(etiqueta, g), fila, columna);
            if (l)
                grilla->addWidget(l, fila, columna + 1);
        };
        const char* sufijo = pedido ? "Ped" : "Bol";
        auto v = [&](const char* base) { return valor(g, (QByteArray(base) + sufijo).constData()); };
        QLabel** destino[] = {
            pedido ? &ApePed : &ApeBol, pedido ? &NomPed : &NomBol, pedido ? &SexoPed : &SexoBol,
            pedido ? &FNacPed : &FNacBol, pedido ? &NacPed : &NacBol, pedido ? &TdocPed : &TdocBol,
            pedido ? &PrefPed : &PrefBol, pedido ? &NumPed : &NumBol, pedido ? &SufPed : &SufBol,
            pedido ? &PadrePed : &PadreBol, pedido ? &ApeMadrePed : &ApeMadreBol,
            pedido ? &NomMadrePed : &NomMadreBol,
        };
        const char* bases[] = {"Ape", "Nom", "Sexo", "FNac", "Nac", "Tdoc", "Pref", "Num", "Suf", "Padre",
                               "ApeMadre", "NomMadre"};
        for (int i = 0; i < 12; ++i)
            *destino[i] = v(bases[i]);
        if (pedido) {
            Pedido = valor(g, "Pedido");
            Regional = valor(g, "Regional");
            agregar(QStringLiteral("Pedido:"), Pedido);
            agregar(QStringLiteral("Regional:"), Regional, 2);
        } else {
            Codigo = valor(g, "Codigo");
            agregar(QStringLiteral("Código:"), Codigo);
        }
        ++fila;
        agregar(QStringLiteral("Apellidos:"), *destino[0]);
        agregar(QStringLiteral("Nombres:"), *destino[1], 2);
        ++fila;
        agregar(QStringLiteral("Sexo:"), *destino[2]);
        agregar(QStringLiteral("Fecha de Nacimiento:"), *destino[3], 2);
        ++fila;
        agregar(QStringLiteral("Nacionalidad:"), *destino[4]);
        agregar(QStringLiteral("Tipo Documento:"), *destino[5], 2);
        ++fila;
        agregar(QStringLiteral("Prefijo:"), *destino[6]);
        agregar(QStringLiteral("Número:"), *destino[7], 2);
        ++fila;
        agregar(QStringLiteral("Sufijo:"), *destino[8]);
        agregar(QStringLiteral("Nombres Padre:"), *destino[9], 2);
        ++fila;
        agregar(QStringLiteral("Apellidos Madre:"), *destino[10]);
        agregar(QStringLiteral("Nombres Madre:"), *destino[11], 2);
        ++fila;
        agregar(QStringLiteral("Clas. Dact. Derecha:"), nullptr);
        agregar(QStringLiteral("Clas. Dact. Izquierda:"), nullptr, 2);
        grilla->setColumnStretch(1, 1);
        grilla->setColumnStretch(3, 1);
        return g;
    };
    auto* gPedido = grupo(QStringLiteral("Pedido Privado KEZ"), true);
    auto* gBoleta = grupo(QStringLiteral("Boleta "), false);

    btOK = new QPushButton(QStringLiteral("C&ontinuar"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btOK, &QPushButton::clicked, this, &TFCompPedBol::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(btOK);
    botones->addWidget(btCancel);
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(titulo);
    raiz->addWidget(gPedido);
    raiz->addWidget(gBoleta);
    raiz->addLayout(botones);
    resize(760, 520);
}

bool TFCompPedBol::MostrarComparacion(const QString& pago, const QVariant& regional, const QVariant& pedido)
{
    Q_UNUSED(pago);
    const Dataset& p = *dm_.pedp;
    // 1.
    Pedido->setText(pedido.toString());
    Regional->setText(regional.toString());
    ApePed->setText(dos(p, "X_APE1", "X_APE2"));
    NomPed->setText(tres(p, "X_NOM1", "X_NOM2", "X_NOM3"));
    ApeMadrePed->setText(dos(p, "X_APEMADR1", "X_APEMADR2"));
    NomMadrePed->setText(tres(p, "X_NOMMADR1", "X_NOMMADR2", "X_NOMMADR3"));
    PadrePed->setText(tres(p, "X_NOMPADR1", "X_NOMPADR2", "X_NOMPADR3"));
    SexoPed->setText(p.texto(C("X_SEXO")));
    FNacPed->setText(p.texto(C("F_NAC")));
    NacPed->setText(p.texto(C("x_nac")));
    TdocPed->setText(p.texto(C("x_tdoc")));
    PrefPed->setText(p.texto(C("C_PREFIJO")));
    NumPed->setText(p.texto(C("N_DOC")));
    SufPed->setText(p.texto(C("C_SUFIJO")));
    // 2.
    for (QLabel* l : {Codigo, ApeBol, NomBol, ApeMadreBol, NomMadreBol, PadreBol, SexoBol, FNacBol, NacBol,
                      TdocBol, PrefBol, NumBol, SufBol})
        l->clear();
    if (dm_.PedBol && dm_.PedBol->activo()) {
        const Dataset& b = *dm_.PedBol;
        Codigo->setText(b.texto(C("c_boleta_web")));
        ApeBol->setText(dos(b, "x_ape1", "x_ape2"));
        NomBol->setText(tres(b, "x_nom1", "x_nom2", "x_nom3"));
        ApeMadreBol->setText(dos(b, "x_ape1m", "x_ape2m"));
        NomMadreBol->setText(tres(b, "x_nom1m", "x_nom2m", "x_nom3m"));
        PadreBol->setText(tres(b, "x_nom1p", "x_nom2p", "x_nom3p"));
        SexoBol->setText(b.texto(C("x_sexo")));
        FNacBol->setText(b.texto(C("f_nac")));
        NacBol->setText(b.texto(C("x_nac")));
        TdocBol->setText(b.texto(C("x_tdoc")));
        PrefBol->setText(b.texto(C("c_prefijo")));
        NumBol->setText(b.texto(C("n_doc")));
        SufBol->setText(b.texto(C("c_sufijo")));
    }
    // 3.
    colorear(ApePed, ApeBol);
    colorear(NomPed, NomBol);
    colorear(ApeMadrePed, ApeMadreBol);
    colorear(NomMadrePed, NomMadreBol);
    colorear(PadrePed, PadreBol);
    colorear(SexoPed, SexoBol);
    colorear(FNacPed, FNacBol);
    colorear(NacPed, NacBol);
    colorear(TdocPed, TdocBol);
    colorear(NumPed, NumBol);
    // 4.
    return exec() == QDialog::Accepted;
}

void TFCompPedBol::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    btCancel->setFocus();
}

void TFCompPedBol::btOKClick()
{
    if (Dialogos::actual().pregunta(QStringLiteral("Aún hay datos que difieren de la boleta\rEstá seguro que desea continuar?"),
                                    Dialogos::Tipo::Confirmacion, Dialogos::BotonSi | Dialogos::BotonNo)
        == Dialogos::Respuesta::Si)
        accept();
}

}  // namespace kez

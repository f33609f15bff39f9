#include "store/ui/tfconfig.h"

#include "common/dialogos.h"
#include "common/ui/ventanas.h"
#include "store/ajustes.h"
#include "store/tdm.h"
#include "store/ui/grilla_datos.h"
#include "store/ui/navegador_datos.h"
#include "store/ui/validador_campo.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kez {

namespace {

constexpr int kMaxUsuarioProxy = 30;
constexpr int kMaxClaveProxy = 10;

QString sn(const QCheckBox* casilla) { return casilla->isChecked() ? QStringLiteral("S") : QStringLiteral("N"); }

// A labelled line edit in the next row of a group's grid.
QLineEdit* fila(QGridLayout* capa, const QString& etiqueta, const char* nombre, QWidget* padre)
{
    auto* edicion = new QLineEdit(padre);
    edicion->setObjectName(QString::fromLatin1(nombre));
    auto* rotulo = new QLabel(etiqueta, padre);
    rotulo->setBuddy(edicion);
    const int r = capa->rowCount();
    capa->addWidget(rotulo, r, 0);
    capa->addWidget(edicion, r, 1);
    capa->setColumnStretch(1, 1);
    return edicion;
}

QCheckBox* casilla(QGridLayout* capa, const QString& texto, const char* nombre, QWidget* padre)
{
    auto* c = new QCheckBox(texto, padre);
    c->setObjectName(QString::fromLatin1(nombre));
    capa->addWidget(c, capa->rowCount(), 0, 1, 2);
    return c;
}

}  // namespace

TFConfig::TFConfig(Tdm& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("FConfig"));
    setWindowTitle(QStringLiteral("Configuración de KEZ Regional"));
    setModal(true);

    // Created in tab order: the office name first, so the proxy user is
    // never entered just by opening the window.
    auto* regional = new QGroupBox(QStringLiteral(" Regional "), this);
    auto* capaRegional = new QGridLayout(regional);
    x_reg = fila(capaRegional, QStringLiteral("Nombre:"), "x_reg", regional);
    c_reg = fila(capaRegional, QStringLiteral("Cód.Oficial:"), "c_reg", regional);
    c_regp = fila(capaRegional, QStringLiteral("Cód.Privado:"), "c_regp", regional);
    m_KezDomic = casilla(capaRegional, QStringLiteral("Kez Domiciliaria"), "m_KezDomic", regional);
    m_ChkBoxDatBol = casilla(capaRegional, QStringLiteral("Chequeo datos con Boleta"),
                             "m_ChkBoxDatBol", regional);
    m_KezNomi = casilla(capaRegional, QStringLiteral("Kez Nominativa"), "m_KezNomi", regional);
    m_KezNomi->setVisible(false);

    auto* correo = new QGroupBox(QStringLiteral(" Correo electrónico y contestaciones "), this);
    auto* capaCorreo = new QGridLayout(correo);
    x_toregp = fila(capaCorreo, QStringLiteral("Cuenta de KEZ Central:"), "x_toregp", correo);
    frec_recep = fila(capaCorreo, QStringLiteral("Frecuencia de recepción de mensajes (minutos):"),
                      "frec_recep", correo);
    dur_guarda = fila(capaCorreo,
                      QStringLiteral("Cantidad de días que se guardan las contestaciones:"),
                      "dur_guarda", correo);
    max_contes = fila(capaCorreo, QStringLiteral("Número máximo de contestaciones a procesar: "),
                      "max_contes", correo);
    url_cert = fila(capaCorreo, QStringLiteral("URL Certificado:"), "url_cert", correo);
    // Addresses need room; the numbers beside them do not.
    for (QLineEdit* largo : {x_reg, x_toregp, url_cert})
        largo->setMinimumWidth(largo->fontMetrics().averageCharWidth() * 36);

    auto* fechaPago = new QGroupBox(QStringLiteral("Fecha de pago"), this);
    auto* capaFecha = new QGridLayout(fechaPago);
    m_fecpago = casilla(capaFecha, QStringLiteral("Dato obligatorio"), "m_fecpago", fechaPago);
    max_dias_fecpago = fila(capaFecha, QStringLiteral("Tiempo de aceptación de pago en días:"),
                            "max_dias_fecpago", fechaPago);

    auto* proxy = new QGroupBox(QStringLiteral("Proxy"), this);
    auto* capaProxy = new QGridLayout(proxy);
    http_proxy = fila(capaProxy, QStringLiteral("Host:"), "http_proxy", proxy);
    http_port = fila(capaProxy, QStringLiteral("Puerto:"), "http_port", proxy);
    proxy_user = fila(capaProxy, QStringLiteral("Usuario:"), "proxy_user", proxy);
    proxy_pass = fila(capaProxy, QStringLiteral("Contraseña:"), "proxy_pass", proxy);
    proxy_pass->setEchoMode(QLineEdit::Password);
    proxy_pass->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    proxy_pass->setMaxLength(kMaxClaveProxy);
    proxy_pass->setValidator(new ValidadorCampo(ValidadorCampo::Admite::LetrasYDigitos,
                                                ValidadorCampo::Caso::Minusculas, proxy_pass));
    proxy_user->installEventFilter(this);

    auto* sitio = new QGroupBox(QStringLiteral("Sitio Web"), this);
    auto* capaSitio = new QVBoxLayout(sitio);
    grillaUrl = new GrillaDatos(dm_.dsUrl, sitio);
    grillaUrl->setObjectName(QStringLiteral("grillaUrl"));
    grillaUrl->horizontalHeader()->setStretchLastSection(true);
    navegadorUrl = new NavegadorDatos(dm_.dsUrl, sitio);
    navegadorUrl->setObjectName(QStringLiteral("navegadorUrl"));
    capaSitio->addWidget(grillaUrl);
    capaSitio->addWidget(navegadorUrl);

    btOK = new QPushButton(QStringLiteral("&Aceptar"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btOK, &QPushButton::clicked, this, &TFConfig::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &TFConfig::btCancelClick);

    auto* izquierda = new QVBoxLayout;
    izquierda->addWidget(regional);
    izquierda->addWidget(correo);
    izquierda->addWidget(fechaPago);
    auto* derecha = new QVBoxLayout;
    derecha->addWidget(proxy);
    derecha->addWidget(sitio, 1);
    auto* columnas = new QHBoxLayout;
    columnas->addLayout(izquierda);
    columnas->addLayout(derecha);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(btOK);
    botones->addWidget(btCancel);
    // On a scaled screen the window scrolls rather than leave it.
    auto* capa = new QVBoxLayout(contenidoDesplazable(this));
    capa->addLayout(columnas);
    capa->addLayout(botones);
}

TFConfig::~TFConfig() = default;

void TFConfig::showEvent(QShowEvent* evento)
{
    QDialog::showEvent(evento);
    if (!evento->spontaneous())
        FormShow();
}

bool TFConfig::eventFilter(QObject* objeto, QEvent* evento)
{
    if (objeto == proxy_user && evento->type() == QEvent::FocusIn) {
        // Coming back to the window is not entering the field.
        const auto razon = static_cast<QFocusEvent*>(evento)->reason();
        if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason)
            proxy_userEnter();
    }
    return QDialog::eventFilter(objeto, evento);
}

void TFConfig::FormShow()
{
    auto leer = [this](const char* clave) { return dm_.LeerConfig(QString::fromLatin1(clave)); };
    x_reg->setText(leer("x_reg"));
    c_reg->setText(leer("c_reg"));
    c_regp->setText(leer("c_regp"));
    frec_recep->setText(leer("frec_recep"));
    dur_guarda->setText(leer("dur_guarda"));
    max_contes->setText(leer("max_contes"));
    url_cert->setText(leer("url_cert"));
    http_proxy->setText(leer("http_proxy"));
    http_port->setText(leer("http_port"));
    proxy_user->setText(leer("proxy_user"));
    x_toregp->setText(leer("x_toregp"));
    max_dias_fecpago->setText(leer("dias_fpago"));
    m_fecpago->setChecked(leer("m_fecpago") == QLatin1String("S"));
    m_KezDomic->setChecked(leer("m_domic") == QLatin1String("S"));
    m_KezNomi->setChecked(leer("m_nomi") == QLatin1String("S"));
    m_ChkBoxDatBol->setChecked(leer("m_chkdatbol") != QLatin1String("N"));

    proxy_pass->clear();
    // Bound to the proxy user: under another name it reads as empty.
    proxy_pass->setText(dm_.ClaveProxy(proxy_user->text()));
    if (proxy_pass->text().isEmpty() && !proxy_user->text().isEmpty())
        Dialogos::actual().mensaje(
            QStringLiteral("Por favor vuelva a poner el usuario y contraseña del proxy."));
}

void TFConfig::proxy_userEnter() { proxy_pass->clear(); }

void TFConfig::btOKClick()
{
    Dialogos& dlg = Dialogos::actual();
    if (!proxy_user->text().isEmpty() && proxy_pass->text().isEmpty()) {
        dlg.mensaje(QStringLiteral("Por favor introduzca la contraseña del proxy"));
        proxy_pass->setFocus();
        proxy_pass->selectAll();
        return;
    }
    if (proxy_user->text().size() > kMaxUsuarioProxy) {
        dlg.mensaje(QStringLiteral("El usuario del proxy no puede tener más de 30 letras"));
        return;
    }
    // A number the start would not take is refused before anything is
    // stored.
    const std::pair<QLineEdit*, const char*> numeros[] = {
        {max_dias_fecpago, "dias_fpago"}, {frec_recep, "frec_recep"}, {dur_guarda, "dur_guarda"},
        {max_contes, "max_contes"}};
    for (const auto& [campo, clave] : numeros) {
        const QString motivo = motivoAjusteInvalido(QString::fromLatin1(clave), campo->text());
        if (!motivo.isEmpty()) {
            dlg.mensaje(motivo + u'.');
            campo->setFocus();
            campo->selectAll();
            return;
        }
    }
    // A key the store fails to take keeps its old value; nothing is said.
    auto guardar = [this](const char* clave, const QString& valor) {
        dm_.GuardarConfig(QString::fromLatin1(clave), valor);
    };
    guardar("m_fecpago", sn(m_fecpago));
    guardar("dias_fpago", max_dias_fecpago->text());
    guardar("x_toregp", x_toregp->text());
    guardar("x_toreg", x_toregp->text());
    guardar("x_reg", x_reg->text());
    guardar("url_cert", url_cert->text());
    guardar("frec_recep", frec_recep->text());
    guardar("dur_guarda", dur_guarda->text());
    guardar("c_regp", c_regp->text());
    guardar("c_reg", c_reg->text());
    guardar("max_contes", max_contes->text());
    guardar("http_proxy", http_proxy->text());
    guardar("http_port", http_port->text());
    guardar("proxy_user", proxy_user->text());
    dm_.GuardarClaveProxy(proxy_user->text(), proxy_pass->text());
    if (recargarProxy)
        recargarProxy();
    guardar("m_nomi", sn(m_KezNomi));
    guardar("m_domic", sn(m_KezDomic));
    guardar("m_chkdatbol", sn(m_ChkBoxDatBol));
    dm_.EsNominativa = m_KezNomi->isChecked();
    dm_.EsDomiciliaria = m_KezDomic->isChecked();
    dm_.ChequearBoleta = m_ChkBoxDatBol->isChecked();
    accept();
}

void TFConfig::btCancelClick() { reject(); }

}  // namespace kez

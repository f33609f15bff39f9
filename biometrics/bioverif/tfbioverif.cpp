#include "biometrics/bioverif/tfbioverif.h"

#include "biometrics/bioverif/verificacion.h"
#include "biometrics/lector/finger_scan.h"
#include "common/dialogos.h"
#include "store/tdm.h"

#include <QBuffer>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace kez {

namespace {

QImage aQImage(const wsq::Image& w)
{
    QImage q(w.width, w.height, QImage::Format_Grayscale8);
    for (int y = 0; y < w.height; ++y)
        std::copy_n(w.pixels.data() + std::size_t(y) * w.width, w.width, q.scanLine(y));
    return q;
}

}  // namespace

TFBioVerif::TFBioVerif(Tdm& dm, TFingerScan& lector, QWidget* parent) : QDialog(parent), dm_(dm), lector_(lector)
{
    setWindowTitle(QStringLiteral("Identificación Biometrica"));
    cliente = [this] { return GetBioKEZSoap(dm_); };

    edAppID = new QLineEdit(this);
    edAppID->setObjectName(QStringLiteral("edAppID"));
    edAppID->setMaxLength(64);
    auto* usuario = new QFormLayout;
    usuario->addRow(QStringLiteral("Usuario:"), edAppID);

    img = new QLabel(this);
    img->setObjectName(QStringLiteral("img"));
    img->setFixedSize(256, 300);
    img->setAlignment(Qt::AlignCenter);
    img->setFrameShape(QFrame::StyledPanel);

    btCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    connect(btCancelar, &QPushButton::clicked, this, &QDialog::reject);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(btCancelar);

    sbStat = new QStatusBar(this);
    sbStat->setObjectName(QStringLiteral("sbStat"));
    sbStat->setSizeGripEnabled(false);

    auto* raiz = new QVBoxLayout(this);
    raiz->addLayout(usuario);
    raiz->addWidget(img, 0, Qt::AlignHCenter);
    raiz->addLayout(botones);
    raiz->addWidget(sbStat);

    connect(&lector_, &TFingerScan::estadoCambiado, this, [this](const QString& estado) {
        if (!verificando_)
            sbStat->showMessage(estado);
    });
    connect(&lector_, &TFingerScan::pista, this, [this](const QString& pista) {
        if (!verificando_)
            sbStat->showMessage(pista);
    });
}

TFBioVerif::~TFBioVerif() { FormDeactivate(); }

void TFBioVerif::mostrarEstadoLector()
{
    // Without a reader nothing will ever arrive: say so rather than wait.
    if (!lector_.Disponible())
        sbStat->showMessage(lector_.Estado());
}

QString TFBioVerif::Identificar()
{
    setWindowTitle(QStringLiteral("Identificación Biometrica"));
    exec();
    return QStringLiteral("Usuario: ") + edAppID->text() + QStringLiteral(" - VerifID: ") + QString::number(VerifID);
}

ConfirmacionBiometrica TFBioVerif::Confirmar(QWidget* dueno)
{
    setWindowTitle(QStringLiteral("Confirmación biometrica"));
    img->clear();
    QWidget* antes = parentWidget();
    if (dueno)
        setParent(dueno, windowFlags());
    const int r = exec();
    if (dueno)
        setParent(antes, windowFlags());
    ConfirmacionBiometrica c;
    c.ok = r == QDialog::Accepted && VerifID > 0;
    c.usuario = edAppID->text();
    c.verifId = VerifID;
    return c;
}

void TFBioVerif::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
}

void TFBioVerif::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (sbStat->currentMessage().isEmpty() || !lector_.Disponible())
        mostrarEstadoLector();
    edAppID->setFocus();
}

void TFBioVerif::hideEvent(QHideEvent* e)
{
    FormDeactivate();
    QDialog::hideEvent(e);
}

void TFBioVerif::FormActivate()
{
    lector_.Conectar([this] { return BeforeScan(); },
                     [this](std::unique_ptr<QIODevice> f) { AfterScan(std::move(f)); });
    conectado_ = true;
}

void TFBioVerif::FormDeactivate()
{
    // Only what this window attached is taken down.
    if (!conectado_)
        return;
    conectado_ = false;
    lector_.Desconectar();
}

std::unique_ptr<QIODevice> TFBioVerif::BeforeScan()
{
    // A finger put while the previous one is being checked is not taken:
    // the service call lets events run, and it would start a second one.
    if (verificando_)
        return nullptr;
    return std::make_unique<QBuffer>();
}

void TFBioVerif::AfterScan(std::unique_ptr<QIODevice> flujo)
{
    flujo->seek(0);
    const QByteArray bmp = flujo->readAll();
    flujo.reset();
    wsq::Image copia;
    QString texto;
    if (huellaParaVerificar(bmp, dm_.LeerConfig(QStringLiteral("flip_hor")) == QLatin1String("S"),
                            dm_.LeerConfig(QStringLiteral("flip_ver")) == QLatin1String("S"), copia)) {
        img->setPixmap(QPixmap::fromImage(aQImage(copia)).scaled(img->size(), Qt::KeepAspectRatio,
                                                                   Qt::SmoothTransformation));
        texto = wsqBase64(copia);
    }
    if (texto.isEmpty())
        return;
    verificando_ = true;
    Resultado<qint64> r;
    TCrono crono;
    {
        RelojDeArena reloj;
        crono.Start();
        auto servicio = cliente();
        sbStat->showMessage(QStringLiteral("Verificando identidad, por favor espere..."));
        sbStat->repaint();
        // The window takes no input while the service answers.
        setEnabled(false);
        r = servicio->VerificarHuella(edAppID->text(), texto);
        setEnabled(true);
        crono.Stop();
    }
    verificando_ = false;
    if (!r.ok()) {
        sbStat->clearMessage();
        Dialogos::actual().mensaje(r.error, Dialogos::Tipo::Error);
        return;
    }
    VerifID = Bajos32ConSigno(r.valor);
    sbStat->showMessage(QStringLiteral("Resultado: %1 - Tiempo: %2 ms.").arg(VerifID).arg(crono.Elapsed()));
    if (VerifID > 0 && isVisible())
        accept();
}

}  // namespace kez

/*
 * A dialog that shows the order-status report kept in the data module's `AreaEstadoCentral`. The
 * constructor loads the last session's area file, copies its lines into a read-only monospaced
 * text box, and then follows the area's signals, so lines added or cleared elsewhere appear here.
 * The three query buttons delegate to `consultas_`, whose status callback writes into the
 * status-bar label. The area is saved to the program folder's file on every close through `done`,
 * and, while the window is visible, when the application quits.
 */
#include "exchange/ui/tfestcent.h"

#include "common/dialogos.h"
#include "exchange/datos_salida.h"
#include "exchange/estado_central.h"
#include "store/tdm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace kez {

TFEstCent::TFEstCent(Tdm& dm, QWidget* parent)
    : QDialog(parent), dm_(dm), area_(AreaEstadoCentral::de(dm)), consultas_(dm)
{
    setObjectName(QStringLiteral("FEstCent"));
    setWindowTitle(QStringLiteral("Estado de los pedidos en KEZ Central"));
    memEst = new QPlainTextEdit(this);
    memEst->setObjectName(QStringLiteral("memEst"));
    memEst->setReadOnly(true);
    memEst->setLineWrapMode(QPlainTextEdit::NoWrap);
    memEst->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Courier New with a monospace hint and fixed pitch keeps column-aligned report lines aligned;
    // the hint picks another fixed font where Courier New is absent.
    QFont letra(QStringLiteral("Courier New"));
    letra.setStyleHint(QFont::Monospace);
    letra.setFixedPitch(true);
    memEst->setFont(letra);

    auto boton = [this](const char* nombre, const QString& texto) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nombre));
        // Without auto-default, pressing Enter in the dialog does not click a focused button and
        // start a query.
        b->setAutoDefault(false);
        return b;
    };
    btWeb = boton("btWeb", QStringLiteral("Estado vía &Web"));
    btMail = boton("btMail", QStringLiteral("Estado vía &Mail"));
    btCertificados = boton("btCertificados", QStringLiteral("C&ertificados vía Web"));
    btCerrar = boton("btCerrar", QStringLiteral("&Cerrar"));
    connect(btWeb, &QPushButton::clicked, this, &TFEstCent::EstadoWebClick);
    connect(btMail, &QPushButton::clicked, this, &TFEstCent::EstadoMailClick);
    connect(btCertificados, &QPushButton::clicked, this, &TFEstCent::CertificadosClick);
    connect(btCerrar, &QPushButton::clicked, this, &QDialog::accept);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    panel_ = new QLabel(QStringLiteral("Listo"), StatusBar1);
    StatusBar1->addWidget(panel_, 1);

    auto* botones = new QHBoxLayout;
    for (auto* b : {btWeb, btMail, btCertificados})
        botones->addWidget(b);
    botones->addStretch(1);
    botones->addWidget(btCerrar);
    auto* l = new QVBoxLayout(this);
    l->addWidget(memEst, 1);
    l->addLayout(botones);
    l->addWidget(StatusBar1);
    resize(760, 540);

    consultas_.alCambiarEstado = [this](const QString& t) {
        panel_->setText(t);
        // `repaint` paints the label at once instead of waiting for the event loop, so each status
        // shows even when a query sets several in a row.
        panel_->repaint();
    };
    consultas_.PedidoPorCorreo = [](Tdm& d, QString* error) { return EnviarGetEstado(d, error); };
    // Must run after `PedidoPorCorreo` is assigned: the mail button is enabled only when that
    // function is non-empty.
    habilitarCorreo();

    // The report area of the last session.
    const QString ruta = QDir(dm_.DirEjecutable).filePath(QString::fromLatin1(AreaEstadoCentral::kArchivo));
    if (QFile::exists(ruta))
        area_.cargar(ruta);
    for (const QString& linea : area_.lineas())
        agregarLinea(linea);
    // Connected after the current lines are copied, so only later changes arrive through these
    // signals.
    connect(&area_, &AreaEstadoCentral::limpiado, memEst, &QPlainTextEdit::clear);
    connect(&area_, &AreaEstadoCentral::agregada, this, &TFEstCent::agregarLinea);
    // Left open by the mail handler when the program ends: the area is kept too.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (isVisible())
            guardar();
    });
    // The mail handler shows the window without making it modal.
    connect(&area_, &AreaEstadoCentral::mostrarPedido, this, [this] {
        show();
        raise();
    });
}

void TFEstCent::habilitarCorreo()
{
    btMail->setEnabled(static_cast<bool>(consultas_.PedidoPorCorreo));
    btMail->setToolTip(btMail->isEnabled() ? QString()
                                           : QStringLiteral("La petición de estado por correo no está disponible."));
}

void TFEstCent::agregarLinea(const QString& linea)
{
    // A CR inside a line is a line break on screen.
    QString t = linea;
    // CRLF is replaced first so it yields one break, not two: "a\r\nb\rc" becomes "a\nb\nc".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    memEst->appendPlainText(t);
}

QString TFEstCent::textoEstado() const { return panel_->text(); }

void TFEstCent::EstadoWebClick() { consultas_.EstadoWeb(); }

void TFEstCent::EstadoMailClick() { consultas_.EstadoPorCorreo(); }

void TFEstCent::CertificadosClick() { consultas_.ResultadosWeb(); }

void TFEstCent::guardar()
{
    QString error;
    const QString ruta = QDir(dm_.DirEjecutable).filePath(QString::fromLatin1(AreaEstadoCentral::kArchivo));
    if (!area_.guardar(ruta, &error))
        Dialogos::actual().mensaje(QStringLiteral("No se pudo guardar %1: %2").arg(ruta, error),
                                   Dialogos::Tipo::Error);
}

void TFEstCent::done(int r)
{
    // Saving before `QDialog::done` means both Close (`accept`) and Escape (`reject`) keep the
    // area; a failed save is reported but the window still closes.
    guardar();
    QDialog::done(r);
}

}  // namespace kez

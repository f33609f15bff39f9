#include "app/aplicacion.h"
#include "app/tfmenu.h"
#include "common/ui/ventanas.h"
#include "exchange/tsmime.h"
#include "tests/support/almacen_temporal.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

using namespace kez;

namespace {

constexpr auto kVariableEscala = "KEZ_PRUEBA_VENTANAS_ESCALA";

QString nombreDe(const QWidget* w)
{
    const QString clase = QString::fromLatin1(w->metaObject()->className());
    return w->objectName().isEmpty() ? clase : clase + u'#' + w->objectName();
}

QString sinAtajo(QString texto)
{
    texto.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    texto.remove(u'&');
    texto.replace(u'\x01', u'&');
    return texto;
}

// The width a control needs to show its text whole, or 0 when it has none
// to show.
QSize necesita(const QWidget* w)
{
    const QFontMetrics fm(w->font());
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty() || l->hasScaledContents())
            return {};
        if (l->wordWrap())
            return {0, l->heightForWidth(l->width())};
        return l->minimumSizeHint();
    }
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        // The editor inside a spin box or combo box is framed by it.
        if (qobject_cast<const QAbstractSpinBox*>(e->parentWidget()) || qobject_cast<const QComboBox*>(e->parentWidget()))
            return {};
        if (e->text().isEmpty() || e->echoMode() != QLineEdit::Normal)
            return {0, fm.height()};
        // The frame and the text margins of the style.
        QStyleOptionFrame o;
        o.initFrom(e);
        const int marco = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e);
        return {fm.horizontalAdvance(e->text()) + 2 * marco + 4, fm.height()};
    }
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty())
            return {};
        // A push button's hint keeps a minimum width its text does not need.
        if (qobject_cast<const QPushButton*>(b)) {
            const int icono = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
            return {fm.horizontalAdvance(sinAtajo(b->text())) + icono + 8, fm.height()};
        }
        return b->sizeHint();
    }
    return {};
}

// What of `ventana` does not fit: the window in the screen, each control in
// the box it sits in, each text in its control.
QStringList revisar(const QString& nombre, QWidget& ventana, const QWidget* principal)
{
    QStringList r;
    const auto decir = [&](const QString& que) { r << nombre + QStringLiteral(": ") + que; };
    QWidget* dueno = ventana.parentWidget() ? ventana.parentWidget()->window() : nullptr;
    if (&ventana != principal && !dueno)
        decir(QStringLiteral("sin ventana dueña"));
    // Only a dialog or a tool window is kept in front of its owner by the
    // window manager.
    if (dueno && ventana.windowType() != Qt::Dialog && ventana.windowType() != Qt::Tool)
        decir(QStringLiteral("puede quedar detrás de su dueña"));
    const QRect pantalla = ventana.screen()->availableGeometry();
    // A maximized window is the screen's (a pixel more at 125 % is Qt's
    // rounding of it).
    const bool maximizada = ventana.windowState() & Qt::WindowMaximized;
    // The main window takes the whole screen (main() gives it the screen's
    // area where no window manager maximizes it).
    const bool cabe = &ventana == principal
                          ? pantalla.size().expandedTo(ventana.size()) == pantalla.size()
                          : pantalla.contains(ventana.frameGeometry());
    if (!maximizada && !cabe)
        decir(QStringLiteral("no cabe en la pantalla (%1,%2 %3×%4 en %5×%6)")
                  .arg(ventana.x())
                  .arg(ventana.y())
                  .arg(ventana.frameGeometry().width())
                  .arg(ventana.frameGeometry().height())
                  .arg(pantalla.width())
                  .arg(pantalla.height()));
    // Centred on its owner, as far as the screen lets it.
    if (dueno && dueno->isVisible() && !maximizada) {
        const QRect v = ventana.frameGeometry();
        const QPoint desvio = v.center() - dueno->frameGeometry().center();
        const bool contraBorde = v.left() <= pantalla.left() || v.top() <= pantalla.top()
                                 || v.right() >= pantalla.right() || v.bottom() >= pantalla.bottom();
        if (desvio.manhattanLength() > 2 && !contraBorde)
            decir(QStringLiteral("no abre centrada en su dueña (desvío %1,%2)").arg(desvio.x()).arg(desvio.y()));
    }
    for (QWidget* w : ventana.findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(&ventana) || w->window() != &ventana)
            continue;
        QWidget* p = w->parentWidget();
        // What scrolls may be larger than its view.
        const bool enVista = p && qobject_cast<QAbstractScrollArea*>(p->parentWidget())
                             && p == static_cast<QAbstractScrollArea*>(p->parentWidget())->viewport();
        if (p && !enVista && !w->geometry().isEmpty() && !p->rect().contains(w->geometry()))
            decir(QStringLiteral("%1 sale de %2").arg(nombreDe(w), nombreDe(p)));
        const QSize n = necesita(w);
        if (n.width() > w->width() || n.height() > w->height())
            decir(QStringLiteral("%1 corta su texto (necesita %2×%3, tiene %4×%5)")
                      .arg(nombreDe(w))
                      .arg(n.width())
                      .arg(n.height())
                      .arg(w->width())
                      .arg(w->height()));
    }
    return r;
}

// The run of one scale, in a process of its own.
int revisarVentanas()
{
    prueba::AlmacenTemporal a;
    a.antesDeCrear = [](Tdm& dm) { instalarCorreo(dm); };
    if (!a.crearTdm())
        return 2;
    a.dm().timerRecepcion.stop();
    centrarVentanasAlAbrir();
    Aplicacion ap(a.dm());
    ap.menu().loginHecho = true;
    int vistas = 0;
    ap.recorrerVentanas([&](const QString& nombre, QWidget& ventana) {
        ++vistas;
        QApplication::processEvents();
        for (const QString& p : revisar(nombre, ventana, &ap.menu()))
            std::fprintf(stdout, "%s\n", qPrintable(p));
    });
    std::fprintf(stderr, "ventanas: %d\n", vistas);
    return vistas > 30 ? 0 : 3;
}

}  // namespace

// Every window of the program on the office's screen (1280×800) at 100 %,
// 125 % and 150 % (Qt's scale factor, so each scale runs in a process of its
// own): it fits in the screen, nothing in it is cut, and it has the window
// it opens from as owner.
class TestVentanas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void todoCabe_data()
    {
        QTest::addColumn<QString>("factor");
        QTest::newRow("100 %") << "1";
        QTest::newRow("125 %") << "1.25";
        QTest::newRow("150 %") << "1.5";
    }
    void todoCabe()
    {
        QFETCH(QString, factor);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("pantalla.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"screens":[{"name":"oficina","x":0,"y":0,"width":1280,"height":800,)"
                R"("logicalDpi":96,"logicalBaseDpi":96}]})");
        f.close();
        QProcess p;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + f.fileName());
        entorno.insert(QStringLiteral("QT_SCALE_FACTOR"), factor);
        entorno.insert(QString::fromLatin1(kVariableEscala), factor);
        p.setProcessEnvironment(entorno);
        p.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(p.waitForFinished(240000));
        const QString salida = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
        for (const QString& linea : salida.split(u'\n', Qt::SkipEmptyParts))
            qWarning("%s", qPrintable(linea));
        QVERIFY2(salida.isEmpty(), "lo que no cabe, arriba");
    }
};

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(kVariableEscala)) {
        QApplication app(argc, argv);
        return revisarVentanas();
    }
    QApplication app(argc, argv);
    TestVentanas t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_ventanas_caben.moc"

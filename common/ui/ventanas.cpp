#include "common/ui/ventanas.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace kez {

namespace {

// Splits widgets into bands along one axis: a band is a run of widgets whose
// extents on that axis overlap, so nothing crosses from one band to the next.
QList<QList<QWidget*>> bandas(QList<QWidget*> ws, bool vertical)
{
    const auto desde = [vertical](const QWidget* w) { return vertical ? w->y() : w->x(); };
    const auto hasta = [vertical](const QWidget* w) {
        return vertical ? w->geometry().bottom() : w->geometry().right();
    };
    std::stable_sort(ws.begin(), ws.end(), [&](QWidget* a, QWidget* b) { return desde(a) < desde(b); });
    QList<QList<QWidget*>> r;
    int fin = 0;
    for (QWidget* w : ws) {
        if (r.isEmpty() || desde(w) > fin) {
            r.append(QList<QWidget*>());
            fin = hasta(w);
        }
        r.last() << w;
        fin = std::max(fin, hasta(w));
    }
    return r;
}

// A window reads as its blocks are laid out: bands from top to bottom; a band
// made of columns (a box beside a stack of boxes) column by column, left to
// right; and so on down, as a clerk's eye goes.
void leerBloques(const QList<QWidget*>& ws, QList<QWidget*>& orden, bool vertical, int profundidad);

QList<QWidget*> enFilasPorCentro(QList<QWidget*> hijos);

void leerBloques(const QList<QWidget*>& ws, QList<QWidget*>& orden, bool vertical, int profundidad)
{
    if (ws.size() <= 1) {
        orden << ws;
        return;
    }
    const auto partes = bandas(ws, vertical);
    if (partes.size() > 1) {
        for (const auto& p : partes)
            leerBloques(p, orden, !vertical, 0);
        return;
    }
    // Neither way cuts them apart: rows by their centres.
    if (profundidad > 0) {
        orden << enFilasPorCentro(ws);
        return;
    }
    leerBloques(ws, orden, !vertical, profundidad + 1);
}

// Rows by their vertical centre (controls whose centres lie within a few
// pixels share a row), each row left to right.
QList<QWidget*> enFilasPorCentro(QList<QWidget*> hijos)
{
    const auto centro = [](const QWidget* w) { return w->geometry().center().y(); };
    std::stable_sort(hijos.begin(), hijos.end(), [&](QWidget* a, QWidget* b) { return centro(a) < centro(b); });
    constexpr int kTolerancia = 8;
    QList<QWidget*> orden;
    for (qsizetype i = 0; i < hijos.size();) {
        qsizetype fin = i + 1;
        while (fin < hijos.size() && centro(hijos[fin]) - centro(hijos[i]) <= kTolerancia)
            ++fin;
        QList<QWidget*> fila(hijos.begin() + i, hijos.begin() + fin);
        std::stable_sort(fila.begin(), fila.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        orden << fila;
        i = fin;
    }
    return orden;
}

// Children in reading order.
QList<QWidget*> enOrdenDeLectura(QWidget* padre)
{
    QList<QWidget*> hijos;
    for (QWidget* w : padre->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && !w->isHidden())
            hijos << w;
    QList<QWidget*> orden;
    leerBloques(hijos, orden, true, 0);
    return orden;
}

// A control takes focus as a whole (its inner parts are its own); a
// container passes it to its children.
bool esControl(const QWidget* w)
{
    if (w->property("kezDesplazable").toBool())
        return false;
    return (w->focusPolicy() & Qt::TabFocus) || qobject_cast<const QComboBox*>(w)
           || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w);
}

void recorrer(QWidget* padre, QList<QWidget*>& orden)
{
    for (QWidget* w : enOrdenDeLectura(padre)) {
        if (esControl(w)) {
            if (w->focusPolicy() & Qt::TabFocus)
                orden << w;
        } else {
            recorrer(w, orden);
        }
    }
}

QList<QWidget*> controles(QWidget* ventana)
{
    if (QLayout* l = ventana->layout())
        l->activate();
    QList<QWidget*> orden;
    recorrer(ventana, orden);
    return orden;
}

}  // namespace

void ordenarTabulacion(QWidget* ventana)
{
    const QList<QWidget*> orden = controles(ventana);
    for (qsizetype i = 1; i < orden.size(); ++i)
        QWidget::setTabOrder(orden[i - 1], orden[i]);
}

QWidget* primerCampo(QWidget* ventana)
{
    for (QWidget* w : controles(ventana)) {
        if (!w->isEnabled() || w->isHidden() || w->property("kezSoloLectura").toBool())
            continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w))
            return w;
    }
    return nullptr;
}

void ajustarAPantalla(QWidget* ventana)
{
    const QScreen* pantalla = ventana->screen() ? ventana->screen() : QGuiApplication::primaryScreen();
    if (!pantalla)
        return;
    const QRect zona = pantalla->availableGeometry();
    // The frame the window manager adds is not known before showing.
    const QSize marco = ventana->frameGeometry().size() - ventana->geometry().size();
    QSize tam = ventana->size().boundedTo(zona.size() - marco);
    ventana->resize(tam);
    QRect r = ventana->frameGeometry();
    r.moveRight(std::min(r.right(), zona.right()));
    r.moveBottom(std::min(r.bottom(), zona.bottom()));
    r.moveLeft(std::max(r.left(), zona.left()));
    r.moveTop(std::max(r.top(), zona.top()));
    ventana->move(r.topLeft());
}

namespace {

// Asks for its whole contents: a plain scroll area keeps its wish to a few
// dozen lines, and the window would open small.
class AreaDesplazable : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const int marco = 2 * frameWidth();
        return widget()->sizeHint() + QSize(marco, marco);
    }
};

}  // namespace

QWidget* contenidoDesplazable(QWidget* ventana)
{
    auto* capa = new QVBoxLayout(ventana);
    capa->setContentsMargins(0, 0, 0, 0);
    auto* area = new AreaDesplazable(ventana);
    area->setProperty("kezDesplazable", true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);
    // The bars are moved by the mouse or follow the focus; Tab skips them.
    area->horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
    area->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    auto* panel = new QWidget(area);
    panel->setProperty("kezDesplazable", true);
    area->setWidget(panel);
    capa->addWidget(area);
    return panel;
}

void centrarEnDueno(QWidget* ventana)
{
    if (ventana->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // The caption bar holds the icon and the buttons beside the title; a
    // narrow dialog would cut its title ("Control … Acceso").
    constexpr int kBotonesTitulo = 140;
    const int anchoTitulo = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                                .horizontalAdvance(ventana->windowTitle()) * 11 / 10 + kBotonesTitulo;
    if (ventana->width() < anchoTitulo && ventana->maximumWidth() >= anchoTitulo)
        ventana->resize(anchoTitulo, ventana->height());
    QWidget* dueno = ventana->parentWidget() ? ventana->parentWidget()->window() : nullptr;
    const QScreen* pantalla = dueno && dueno->screen() ? dueno->screen() : ventana->screen();
    if (!pantalla)
        pantalla = QGuiApplication::primaryScreen();
    QRect zona = pantalla ? pantalla->availableGeometry() : QRect(0, 0, 1280, 800);
    if (dueno && dueno->isVisible())
        zona = dueno->frameGeometry();
    const QSize marco = ventana->frameGeometry().size() - ventana->geometry().size();
    QRect r(QPoint(), ventana->size() + marco);
    r.moveCenter(zona.center());
    ventana->move(r.topLeft());
    ajustarAPantalla(ventana);
}

namespace {

// Places each window as it is shown, after the window has laid itself out.
class CentradoAlAbrir : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* e) override
    {
        if (e->type() != QEvent::Show || e->spontaneous() || !objeto->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(objeto);
        const Qt::WindowType tipo = w->windowType();
        // The main window has its own place (the whole screen), and a box
        // with no window behind it is centred on the screen by Qt.
        if (!w->isWindow() || !w->parentWidget() || (tipo != Qt::Window && tipo != Qt::Dialog && tipo != Qt::Tool))
            return false;
        // The window's own showing first (it may size itself there), then
        // its place, before it is mapped.
        static_cast<QObject*>(w)->event(e);
        centrarEnDueno(w);
        return true;
    }
};

}  // namespace

void centrarVentanasAlAbrir()
{
    static CentradoAlAbrir* filtro = nullptr;
    if (filtro || !qApp)
        return;
    filtro = new CentradoAlAbrir(qApp);
    qApp->installEventFilter(filtro);
}

}  // namespace kez

#include "common/espera.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#ifdef KEZ_CON_VENTANAS
#include <QKeyEvent>
#endif
#include <QTimer>

#include <memory>

#include <vector>

namespace kez {

namespace {

RelojEspera* relojInstalado = nullptr;
VistaEspera* vistaInstalada = nullptr;
QList<Espera*> pila;
int pasosOcupados = 0;

struct Diferido {
    QPointer<QObject> dueno;
    const QObject* clave;
    std::function<void()> accion;
};
std::vector<Diferido> diferidos;
bool diferidosProgramados = false;

// Often enough that a cut or a cancel is prompt, rarely enough to cost
// nothing.
constexpr int kSondeoMs = 50;

// Enter, Escape, Alt, Ctrl or Meta combinations and function keys start
// commands; the rest is typing.
bool teclaDeOrden(const QEvent* e)
{
#ifdef KEZ_CON_VENTANAS
    const auto& k = *static_cast<const QKeyEvent*>(e);
    if (k.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return true;
    const int t = k.key();
    return t == Qt::Key_Return || t == Qt::Key_Enter || t == Qt::Key_Escape || t == Qt::Key_Menu
           || (t >= Qt::Key_F1 && t <= Qt::Key_F35);
#else
    Q_UNUSED(e);
    return true;
#endif
}

// The keys the wait's own window takes (to cancel or move between buttons).
bool teclaDeLaVentana(const QEvent* e)
{
#ifdef KEZ_CON_VENTANAS
    const int t = static_cast<const QKeyEvent*>(e)->key();
    return t == Qt::Key_Escape || t == Qt::Key_Return || t == Qt::Key_Enter || t == Qt::Key_Space
           || t == Qt::Key_Tab || t == Qt::Key_Backtab;
#else
    Q_UNUSED(e);
    return false;
#endif
}

bool repetida(const QEvent* e)
{
#ifdef KEZ_CON_VENTANAS
    return static_cast<const QKeyEvent*>(e)->isAutoRepeat();
#else
    Q_UNUSED(e);
    return false;
#endif
}

// The input of the whole application while a wait runs. Events are taken
// where they reach a widget (a window hands them on to its widgets).
class FiltroEntrada : public QObject {
public:
    bool eventFilter(QObject* objeto, QEvent* e) override
    {
        if (objeto->isWindowType())
            return false;
        const Espera* espera = Espera::actual();
        if (espera && espera->permite(objeto))
            return false;
        VistaEspera* vista = Espera::vista();
        if (vista && vista->libre(objeto))
            return false;
        const bool propia = vista && vista->propia(objeto);
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (propia) {
                if (teclaDeLaVentana(e))
                    return false;
                if (e->type() == QEvent::KeyPress)
                    vista->rechazado();
                return true;
            }
            if (teclaDeOrden(e)) {
                if (e->type() == QEvent::KeyPress && !repetida(e))
                    rechazar();
                return true;
            }
            teclas.push_back({objeto, std::unique_ptr<QEvent>(e->clone())});
            return true;
        }
        case QEvent::ShortcutOverride:
            // Taken as a plain key (kept above), never as a shortcut.
            if (propia)
                return false;
            e->accept();
            return true;
        case QEvent::Shortcut:
            return !propia;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            if (propia)
                return false;
            rechazar();
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletRelease:
            return !propia;
        case QEvent::Close:
            // The window manager's close button; the program's own closes pass.
            if (!e->spontaneous() || propia)
                return false;
            rechazar();
            return true;
        default:
            return false;
        }
    }
    void rechazar()
    {
        if (VistaEspera* v = Espera::vista())
            v->rechazado();
    }
    // Handed on in order once nothing waits.
    void devolver()
    {
        std::vector<Tecla> lista;
        lista.swap(teclas);
        for (Tecla& t : lista)
            if (t.destino)
                QCoreApplication::postEvent(t.destino, t.evento.release());
    }

    struct Tecla {
        QPointer<QObject> destino;
        std::unique_ptr<QEvent> evento;
    };
    std::vector<Tecla> teclas;
};

FiltroEntrada* filtro = nullptr;

}  // namespace

qint64 RelojEspera::ms() const
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

RelojEspera& RelojEspera::actual()
{
    static RelojEspera maquina;
    return relojInstalado ? *relojInstalado : maquina;
}

void RelojEspera::instalar(RelojEspera* reloj) { relojInstalado = reloj; }

Espera::Espera(QString que, qint64 limiteMs) : que_(std::move(que)), limiteMs_(limiteMs) {}

Espera::~Espera()
{
    if (bucle_)
        bucle_->quit();
}

Espera* Espera::actual() { return pila.isEmpty() ? nullptr : pila.last(); }

bool Espera::enCurso() { return !pila.isEmpty() || pasosOcupados > 0; }

void Espera::instalarVista(VistaEspera* v) { vistaInstalada = v; }

VistaEspera* Espera::vista() { return vistaInstalada; }

bool Espera::permite(const QObject* objeto) const
{
    for (const QPointer<QObject>& p : permitidas_)
        for (const QObject* o = objeto; o; o = o->parent())
            if (p && o == p.data())
                return true;
    return false;
}

void Espera::terminar()
{
    terminada_ = true;
    if (bucle_)
        bucle_->quit();
}

void Espera::cancelar()
{
    if (terminada_ || !corriendo_)
        return;
    fin_ = Fin::Cancelada;
    if (bucle_)
        bucle_->quit();
}

void Espera::revisar()
{
    const qint64 transcurrido = RelojEspera::actual().ms() - inicio_;
    if (limiteMs_ > 0 && transcurrido >= limiteMs_ && !terminada_) {
        fin_ = Fin::Vencida;
        bucle_->quit();
        return;
    }
    if (!mostrada_ && !seMuestraAparte && transcurrido >= kMostrarTrasMs && vistaInstalada) {
        mostrada_ = true;
        vistaInstalada->mostrar(*this);
    }
}

Espera::Fin Espera::ejecutar()
{
    if (terminada_ || !QCoreApplication::instance())
        return Fin::Terminada;
    inicio_ = RelojEspera::actual().ms();
    fin_ = Fin::Terminada;
    corriendo_ = true;
    pila.append(this);
    if (pila.size() == 1) {
        if (!filtro) {
            filtro = new FiltroEntrada;
            QCoreApplication::instance()->installEventFilter(filtro);
        }
        if (vistaInstalada)
            vistaInstalada->empezar();
    }
    QEventLoop bucle;
    bucle_ = &bucle;
    QTimer sondeo;
    sondeo.setInterval(kSondeoMs);
    QObject::connect(&sondeo, &QTimer::timeout, &bucle, [this] { revisar(); });
    sondeo.start();
    revisar();
    while (!terminada_ && fin_ == Fin::Terminada)
        bucle.exec();
    sondeo.stop();
    // Work that came to its end is not thrown away for a cut in the same turn.
    if (terminada_)
        fin_ = Fin::Terminada;
    bucle_ = nullptr;
    corriendo_ = false;
    if (fin_ != Fin::Terminada && alCortar)
        alCortar();
    pila.removeOne(this);
    if (pila.isEmpty()) {
        if (vistaInstalada)
            vistaInstalada->terminar();
        if (filtro) {
            QCoreApplication::instance()->removeEventFilter(filtro);
            filtro->devolver();
            delete filtro;
            filtro = nullptr;
        }
    }
    if (!enCurso() && !diferidos.empty() && !diferidosProgramados) {
        diferidosProgramados = true;
        QTimer::singleShot(0, QCoreApplication::instance(), &Espera::ejecutarDiferidos);
    }
    return fin_;
}

void Espera::alTerminar(QObject* dueno, std::function<void()> accion)
{
    if (!enCurso()) {
        accion();
        return;
    }
    for (const Diferido& d : diferidos)
        if (d.clave == dueno)
            return;
    diferidos.push_back({dueno, dueno, std::move(accion)});
}

void Espera::ejecutarDiferidos()
{
    diferidosProgramados = false;
    // Another wait began before this ran: it runs them when it ends.
    if (enCurso())
        return;
    std::vector<Diferido> lista;
    lista.swap(diferidos);
    for (Diferido& d : lista)
        if (d.dueno)
            d.accion();
}

PasoOcupado::PasoOcupado() { ++pasosOcupados; }

PasoOcupado::~PasoOcupado()
{
    if (--pasosOcupados == 0 && pila.isEmpty() && !diferidos.empty() && !diferidosProgramados
        && QCoreApplication::instance()) {
        diferidosProgramados = true;
        QTimer::singleShot(0, QCoreApplication::instance(), &Espera::ejecutarDiferidos);
    }
}

void VistaEsperaGuion::mostrar(Espera& espera)
{
    mostradas << espera.que();
    if (cancelarAlMostrar)
        espera.cancelar();
}

}  // namespace kez

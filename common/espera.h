#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QEventLoop;

namespace kez {

// The monotonic time that bounds waits (milliseconds); tests install one
// they move by hand so that no limit depends on the machine's speed.
class RelojEspera {
public:
    virtual ~RelojEspera() = default;
    virtual qint64 ms() const;

    static RelojEspera& actual();
    // Installs a clock (not owned); nullptr restores the machine's.
    static void instalar(RelojEspera* reloj);
};

class RelojEsperaManual : public RelojEspera {
public:
    qint64 ms() const override { return ms_; }
    void avanzar(qint64 ms) { ms_ += ms; }

private:
    qint64 ms_ = 0;
};

class Espera;

// How waits are shown: the windows install the Qt one (input refused, a
// window with what is awaited and "Cancelar"); headless runs none.
class VistaEspera {
public:
    virtual ~VistaEspera() = default;
    // The outermost wait begins and ends: input is refused in between.
    virtual void empezar() = 0;
    virtual void terminar() = 0;
    // The innermost wait has lasted long enough to be shown (also called
    // again when another wait nests).
    virtual void mostrar(Espera& espera) = 0;
    // A click or a command key was refused: the wait must show at once.
    virtual void rechazado() = 0;
    // Input to this object belongs to the wait's own window.
    virtual bool propia(const QObject* objeto) const
    {
        Q_UNUSED(objeto);
        return false;
    }
    // Input to this object is taken as always: a message box the awaited
    // work itself opened (the wait cannot end before it is answered).
    virtual bool libre(const QObject* objeto) const
    {
        Q_UNUSED(objeto);
        return false;
    }
};

// Every network, mail, conversion and device wait of the program. While one
// runs, the events go on (painting, the awaited work's signals), timers that
// start work defer their ticks (`alTerminar`) and no command can start:
// clicks, command keys (Enter, Escape, Alt or Ctrl combinations, function
// keys) and window closes are refused and shown (`VistaEspera::rechazado`),
// plain typing is kept and handed to its box when the wait ends. It ends
// when the work is done, the operator cancels or the overall limit passes.
class Espera {
public:
    enum class Fin { Terminada, Cancelada, Vencida };

    // `que`: what is awaited, for the operator ("la respuesta de KEZ
    // Central"). `limiteMs` <= 0: no limit.
    explicit Espera(QString que, qint64 limiteMs = 0);
    ~Espera();
    Espera(const Espera&) = delete;
    Espera& operator=(const Espera&) = delete;

    // Runs the events until the end; at once when `terminar` came first.
    Fin ejecutar();
    // The awaited work is done (on the thread of the wait).
    void terminar();
    // The operator's "Cancelar".
    void cancelar();
    // Called once when the wait is cancelled or runs out, before
    // `ejecutar` returns: stops the awaited work.
    std::function<void()> alCortar;
    // Input to this window (and its children) still passes: a device's own
    // progress window with its own cancel button.
    void permitirEntrada(QObject* ventana) { permitidas_ << ventana; }
    // The wait has a window of its own (with its own "Cancelar"): the
    // program's wait window is not shown for it.
    bool seMuestraAparte = false;
    bool permite(const QObject* objeto) const;

    const QString& que() const { return que_; }
    qint64 limiteMs() const { return limiteMs_; }
    bool corriendo() const { return corriendo_; }

    // The innermost running wait, or nullptr.
    static Espera* actual();
    // A wait, or a repaint step of long work, is running: timers must not
    // start work now.
    static bool enCurso();
    // Runs `accion` once nothing waits any more (at once when nothing does);
    // repeated calls with the same `dueno` keep one. Dropped when `dueno`
    // is gone by then.
    static void alTerminar(QObject* dueno, std::function<void()> accion);
    // Half a second: after it the wait is shown.
    static constexpr qint64 kMostrarTrasMs = 500;

    static void instalarVista(VistaEspera* vista);
    static VistaEspera* vista();

private:
    void revisar();
    friend class PasoOcupado;
    static void ejecutarDiferidos();

    QString que_;
    qint64 limiteMs_;
    qint64 inicio_ = 0;
    bool terminada_ = false;
    bool corriendo_ = false;
    bool mostrada_ = false;
    Fin fin_ = Fin::Terminada;
    QEventLoop* bucle_ = nullptr;
    QList<QPointer<QObject>> permitidas_;
};

// A step of long work that lets the windows repaint (a progress bar): timers
// that start work defer their ticks for its duration, as during a wait.
class PasoOcupado {
public:
    PasoOcupado();
    ~PasoOcupado();
    PasoOcupado(const PasoOcupado&) = delete;
    PasoOcupado& operator=(const PasoOcupado&) = delete;
};

// The view of headless runs and tests: records what was shown and may
// answer "Cancelar" when a wait shows.
class VistaEsperaGuion : public VistaEspera {
public:
    void empezar() override { ++empezadas; }
    void terminar() override { ++terminadas; }
    void mostrar(Espera& espera) override;
    void rechazado() override { ++rechazos; }

    QStringList mostradas;     // what each shown wait awaited
    bool cancelarAlMostrar = false;
    int empezadas = 0;
    int terminadas = 0;
    int rechazos = 0;
};

}  // namespace kez

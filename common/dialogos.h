#pragma once
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

namespace kez {

// A progress window for long work on the one thread (0..100).
class Progreso {
public:
    virtual ~Progreso() = default;
    virtual void avanzar(int porcentaje) = 0;
};

// Every message, question, file dialog and hourglass of the core goes through
// this seam: windows install the Qt one, tests a scripted one.
class Dialogos {
public:
    enum class Tipo { Simple, Advertencia, Error, Confirmacion, Informacion, Consejo };
    enum class Respuesta { Ok, Cancelar, Si, No };
    enum Botones { BotonOk = 1, BotonCancelar = 2, BotonSi = 4, BotonNo = 8 };

    virtual ~Dialogos() = default;

    // A message box; a "\r" in the text is a line break on screen. `titulo`
    // empty means the application's title (ShowMessage).
    virtual void mensaje(const QString& texto, Tipo tipo = Tipo::Simple,
                         const QString& titulo = {}) = 0;
    // A question with the given buttons (an OR of Botones).
    virtual Respuesta pregunta(const QString& texto, Tipo tipo, int botones,
                               const QString& titulo = {}) = 0;
    // A question whose "Sí" deletes or overwrites: the window's default
    // button is "No", so a stray Enter or "s" changes nothing.
    virtual Respuesta preguntaDestructiva(const QString& texto, Tipo tipo, int botones,
                                          const QString& titulo = {})
    {
        return pregunta(texto, tipo, botones, titulo);
    }
    // A choice among the buttons `opciones`, left to right, and "Cancelar":
    // the index of the one chosen, -1 for "Cancelar" (also Esc).
    virtual int eleccion(const QString& texto, Tipo tipo, const QStringList& opciones,
                         const QString& titulo = {}) = 0;
    // An input box; nothing when cancelled.
    virtual std::optional<QString> entrada(const QString& titulo, const QString& etiqueta,
                                           const QString& valor) = 0;
    // File dialogs; empty when cancelled.
    virtual QString abrirArchivo(const QString& titulo, const QString& filtro,
                                 const QString& carpeta) = 0;
    virtual QString guardarArchivo(const QString& titulo, const QString& filtro,
                                   const QString& carpeta) = 0;
    // The hourglass: nested calls count.
    virtual void relojArena(bool activar) = 0;
    virtual void pitido() = 0;
    // Lets the windows repaint during a long step on the one thread.
    virtual void procesarPintado() = 0;
    // Asks the application to terminate (Application.Terminate).
    virtual void terminarAplicacion() = 0;
    // Shows a progress window until the object is destroyed.
    virtual std::unique_ptr<Progreso> progreso(const QString& titulo, const QString& etiqueta = {}) = 0;
    // Opens a file or web address with the program the desktop associates
    // with it (the shell's "open").
    virtual void abrirConAsociado(const QString& ruta) = 0;

    static Dialogos& actual();
    // Installs the seam (not owned); nullptr restores the silent one.
    static void instalar(Dialogos* d);

    // The caption of each message type.
    static QString tituloDe(Tipo tipo);
};

// Shows the hourglass for the life of the object.
class RelojDeArena {
public:
    RelojDeArena() { Dialogos::actual().relojArena(true); }
    ~RelojDeArena() { Dialogos::actual().relojArena(false); }
    RelojDeArena(const RelojDeArena&) = delete;
    RelojDeArena& operator=(const RelojDeArena&) = delete;
};

// The answerer of headless runs and tests: records every message and
// answers from a script (default: Ok or Si).
class DialogosGuion : public Dialogos {
public:
    struct Registro {
        QString texto;
        Tipo tipo;
        QString titulo;
        bool noPorDefecto = false;  // a question whose default answer is "No"
    };

    void mensaje(const QString& texto, Tipo tipo, const QString& titulo) override;
    Respuesta pregunta(const QString& texto, Tipo tipo, int botones,
                       const QString& titulo) override;
    Respuesta preguntaDestructiva(const QString& texto, Tipo tipo, int botones,
                                  const QString& titulo) override;
    // Choices answer from `elecciones`; none left: closed (-1).
    int eleccion(const QString& texto, Tipo tipo, const QStringList& opciones,
                 const QString& titulo) override;
    std::optional<QString> entrada(const QString& titulo, const QString& etiqueta,
                                   const QString& valor) override;
    QString abrirArchivo(const QString&, const QString&, const QString&) override;
    QString guardarArchivo(const QString&, const QString&, const QString&) override;
    void relojArena(bool activar) override { nivelReloj += activar ? 1 : -1; }
    void pitido() override { ++pitidos; }
    void procesarPintado() override { ++pintados; }
    void terminarAplicacion() override { terminado = true; }
    std::unique_ptr<Progreso> progreso(const QString& titulo, const QString& etiqueta) override;
    void abrirConAsociado(const QString& ruta) override { abiertos << ruta; }

    std::deque<Respuesta> respuestas;
    std::deque<int> elecciones;
    QList<QStringList> opcionesOfrecidas;  // the buttons of every choice, in order
    std::deque<std::optional<QString>> entradas;
    std::deque<QString> archivos;
    QList<Registro> mensajes;  // messages and questions, in order
    QStringList textos() const;
    int nivelReloj = 0;
    int pitidos = 0;
    int pintados = 0;
    bool terminado = false;
    QStringList progresos;         // titles of the progress windows shown
    QList<int> avances;            // every step they were moved to
    QStringList abiertos;          // files and addresses handed to the desktop
};

}  // namespace kez

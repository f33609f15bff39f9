#pragma once
// The scanner through SANE: devices, options by their standard names, and
// the reading of pages. No window here: errors are values in Spanish.
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <memory>
#include <optional>

namespace kez {

struct DispositivoInfo {
    QString nombre;  // what sane_open takes, e.g. "test:0"
    QString fabricante, modelo, tipo;
};

struct OpcionSane {
    enum Tipo { Logico = 0, Entero = 1, Fijo = 2, Texto = 3, Boton = 4, Grupo = 5 };
    enum Restriccion { Ninguna = 0, Rango = 1, ListaPalabras = 2, ListaTextos = 3 };
    int indice = 0;
    QString nombre, titulo, descripcion;
    int tipo = 0, unidad = 0, tamano = 0, capacidades = 0, restriccion = 0;
    double minimo = 0, maximo = 0, paso = 0;  // real values (fixed-point converted)
    QList<double> palabras;
    QStringList textos;

    bool activa() const;
    bool ajustable() const;  // settable by software and active
    int elementos() const;   // 1, or the length of an array
    // "mm", "ppp", "%"... for a unit.
    static QString textoUnidad(int unidad);
};

// The SANE library for the life of the process, started on first use.
bool iniciarSane(QString* error = nullptr);

class DispositivoSane {
public:
    DispositivoSane();
    ~DispositivoSane();
    DispositivoSane(const DispositivoSane&) = delete;
    DispositivoSane& operator=(const DispositivoSane&) = delete;

    // Every device SANE finds now (local ones only when configured so).
    static QList<DispositivoInfo> dispositivos(QString* error = nullptr);

    bool abrir(const QString& nombre, QString* error = nullptr);
    void cerrar();
    bool abierto() const;
    QString nombre() const;

    QList<OpcionSane> opciones() const;
    std::optional<OpcionSane> opcion(const QString& nombre) const;
    // Int/double/bool/text; an array as a list.
    QVariant valor(const OpcionSane& o) const;
    // Sets an option by value; numbers are brought into its constraint
    // (nearest word of a list, clamped and stepped in a range).
    bool fijar(const OpcionSane& o, const QVariant& valor, QString* error = nullptr);

    enum class Fin { Pagina, SinDocumentos, Cancelada, Error };
    // Reads one page (sane_start to end of frame(s)), tagged with the
    // resolution the device had when it started. `avance` gets 0..100.
    // Call terminarLectura() after the last page of a batch.
    Fin leerPagina(QImage& pagina, const std::function<void(int)>& avance, QString* error);
    void terminarLectura();
    // From any thread, while a page is being read.
    void cancelar();

    // The Spanish text of a SANE status.
    static QString textoEstado(int estado);

private:
    struct Estado;
    std::unique_ptr<Estado> d_;
};

// A batch of pages read on a thread of its own: pages arrive by signal, the
// window keeps painting, cancelar() stops it.
class Adquisicion : public QObject {
    Q_OBJECT
public:
    // `dispositivo` is already open and set up; it must outlive the batch.
    Adquisicion(DispositivoSane& dispositivo, int paginas, int dpi);
    // Runs on the worker thread.
    void ejecutar();
    void cancelar();

    enum Resultado { Completa = 0, SinDocumentos = 1, Cancelada = 2, Fallida = 3 };

Q_SIGNALS:
    void pagina(const QImage& imagen, int numero);
    void avance(int numero, int porcentaje);
    void terminada(int resultado, const QString& error, int paginas);

private:
    DispositivoSane& dispositivo_;
    int paginas_;
    int dpi_;
    std::atomic_bool cancelada_{false};
};

}  // namespace kez

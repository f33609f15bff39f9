#pragma once
#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kez {

class Tdm;

// Bodies larger than this are refused whole: a real listing of a large
// office is well under a megabyte.
inline constexpr qsizetype kMaxCuerpoListado = 8 * 1024 * 1024;
// A listing line longer than this is not a request line.
inline constexpr qsizetype kMaxLineaListado = 512;

// Splits a body into lines at CR LF, a lone CR and a lone LF (LF CR is two
// breaks); a last line without a break is kept whole. Lines are not trimmed.
QStringList PartirLineas(const QString& cuerpo);

// The text of a listing body: UTF-8 when `utf8` (the server said so),
// otherwise Windows-1252 as the central unit's data files are written.
QString TextoDeListado(const QByteArray& cuerpo, bool utf8 = false);

// One line of a state or results listing.
struct LineaEstado {
    QString numero;      // the request number as it came
    qint32 pedido = 0;   // its value, always above 0
    QString codigo;      // state code; empty when the line gives none
    QString expediente;  // case number as it came; empty when none
    QString resultado;   // result code (results listing only)
};

// `<number>;<state>|<case>`. Nothing when the line is not a request line;
// `motivo` then says why (empty for a blank line).
std::optional<LineaEstado> LeerLineaEstado(const QString& linea, QString* motivo = nullptr);
// `<number>;<state>|<case>,<result>`.
std::optional<LineaEstado> LeerLineaResultado(const QString& linea, QString* motivo = nullptr);

// What a listing as a whole says.
enum class ClaseListado { SinPedidos, NoDisponible, ConLineas };
ClaseListado ClasificarListado(const QStringList& lineas);

// A case number that may be stored: a positive whole number that fits the
// field (ten digits). 0 otherwise.
qint64 ExpedienteValido(const QString& texto);

// The report area of the state window, shared by the window, the web
// queries and the mail handler. One per data module.
class AreaEstadoCentral : public QObject {
    Q_OBJECT
public:
    static constexpr auto kArchivo = "EstCent.log";

    static AreaEstadoCentral& de(Tdm& dm);

    void limpiar();
    void agregar(const QString& linea);
    // A note for the operator (a skipped listing line): shown, never saved.
    void agregarNota(const QString& linea);
    const QStringList& lineas() const { return lineas_; }

    // EstCent.log in the program folder: the area across restarts, without
    // the notes.
    bool cargar(const QString& ruta);
    bool guardar(const QString& ruta, QString* error = nullptr) const;

    // Asks the state window to show itself (not modal).
    void pedirMostrar() { Q_EMIT mostrarPedido(); }

Q_SIGNALS:
    void limpiado();
    void agregada(const QString& linea);
    void mostrarPedido();

private:
    explicit AreaEstadoCentral(QObject* parent) : QObject(parent) {}
    QStringList lineas_;
    QSet<qsizetype> notas_;
};

// The reports of the state window: they append to the report area and bring
// the local requests up to date.
void InformeEstadoOficial(Tdm& dm, const QStringList& lineas);
void InformeEstadoPersonal(Tdm& dm, const QStringList& lineas);
void InformeResultadoPersonal(Tdm& dm, const QStringList& lineas);

// The handler of a SETESTADO message: reads EstOfi.DAT and EstPriv.DAT of
// the program folder, shows the reports in the state window, deletes the
// files. True when it showed a report.
bool ProcesaEstado(Tdm& dm);

}  // namespace kez

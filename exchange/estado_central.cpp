/*
 * Builds the central unit's state reports in a shared report area and brings the local requests up
 * to date from the listings. AreaEstadoCentral is one QObject per data module, found by object
 * name among the module's children. It holds the report lines and the indices of notes that are
 * shown but not saved. The private Informe class carries one report: it writes the header,
 * classifies the listing and counts skipped lines. It also edits matching request records inside
 * database transactions committed in batches, repainting the windows meanwhile. ProcesaEstado
 * clears the area, then reads and deletes the official and the personal working files, turning
 * each into lines for its report.
 */
#include "exchange/estado_central.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/reloj.h"
#include "store/dataset.h"
#include "store/tdm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

#include <limits>
#include <optional>

namespace kez {

namespace {

// Shown for an empty code. The results report also compares against this text to decide that a
// result is not stored.
const QString kNoEspecificado = QStringLiteral("No especificado");
const QString kRegla = QString(72, u'=');
// Skipped lines named one by one in a report; the rest are counted.
constexpr int kMaxLineasIgnoradasNombradas = 10;

// Pads on the right to `ancho`. A longer text is kept whole, not cut, so it pushes the next
// columns right; "12345" at width 10 gets five spaces.
QString relleno(const QString& s, int ancho)
{
    return s.size() >= ancho ? s : s + QString(ancho - s.size(), u' ');
}

// Columns are joined by one space, so a 10/30/10 row is at least 52 characters wide.
QString fila(std::initializer_list<std::pair<QString, int>> columnas)
{
    QStringList partes;
    for (const auto& [texto, ancho] : columnas)
        partes << relleno(texto, ancho);
    return partes.join(u' ');
}

QString ahoraTexto()
{
    // Appended straight after a title that ends in "al ", as dd/MM/yyyy HH:mm:ss.
    const QDateTime t = Reloj::actual().ahora();
    return t.toString(QStringLiteral("dd/MM/yyyy")) + u' ' + t.toString(QStringLiteral("HH:mm:ss"));
}

// The descriptions of a reference table, by the code's text.
QHash<QString, QString> descripciones(Tdm& dm, const QString& tabla, const QString& clave, const QString& texto)
{
    QHash<QString, QString> r;
    QSqlQuery q(dm.db());
    q.setForwardOnly(true);
    // Table and column names go into the SQL text, not bound values, since identifiers cannot be
    // parameters. A failing query gives an empty map, and every code then falls back as an
    // undescribed one.
    if (!q.exec(QStringLiteral("SELECT %1, %2 FROM %3").arg(clave, texto, tabla)))
        return r;
    while (q.next()) {
        const QString c = q.value(0).toString().trimmed();
        // Codes are keyed trimmed and blank ones are dropped. For a duplicate code, the first row
        // read wins.
        if (!c.isEmpty() && !r.contains(c))
            r.insert(c, q.value(1).toString().trimmed());
    }
    return r;
}

// What a report needs while it runs over the lines.
class Informe {
public:
    // `tabla` is the official or personal request table. reloj_ starts here, so the first repaint
    // can come 5 ms into the report.
    Informe(Tdm& dm, Dataset* tabla) : dm_(dm), area_(AreaEstadoCentral::de(dm)), tabla_(tabla)
    {
        reloj_.start();
    }

    AreaEstadoCentral& area() { return area_; }

    void encabezado(const QString& titulo)
    {
        area_.agregar(titulo + ahoraTexto());
        area_.agregar(kRegla);
        area_.agregar(QString());
    }

    // Shows the whole-listing cases; true when rows follow.
    bool casoGeneral(const QStringList& lineas)
    {
        // Only a listing with lines goes on to table edits. The two whole-listing cases print one
        // sentence and stop the report.
        switch (ClasificarListado(lineas)) {
        case ClaseListado::SinPedidos:
            area_.agregar(QStringLiteral("No existe ningún pedido en trámite de esta regional."));
            return false;
        case ClaseListado::NoDisponible:
            area_.agregar(QStringLiteral("Servicio no disponible."));
            return false;
        case ClaseListado::ConLineas:
            break;
        }
        // Requests are changed only when no one is editing the table: a
        // record left in edit would otherwise be stored half-typed.
        if (tabla_->enEdicion()) {
            area_.agregar(QStringLiteral("Atención: hay un pedido en edición; los pedidos locales no se actualizan."));
            // With tabla_ cleared, the listing is still shown, but every later actualizar returns
            // at once and terminar leaves the table's position alone.
            tabla_ = nullptr;
        } else {
            // The current record is remembered because buscarClave moves the table; terminar
            // returns to it.
            filaPrevia_ = tabla_->rowid();
            // The changes go to disk in batches, not one write per request.
            abrirLote();
        }
        return true;
    }

    // Blank lines come with an empty reason and are neither named nor counted. Only the first 10
    // reasons are kept: 13 skipped lines give 10 notes plus one "Otras 3" note.
    void ignorada(int numeroLinea, const QString& motivo)
    {
        if (motivo.isEmpty())
            return;
        if (ignoradas_.size() < kMaxLineasIgnoradasNombradas)
            ignoradas_ << QStringLiteral("Línea %1 ignorada: %2.").arg(numeroLinea).arg(motivo);
        ++totalIgnoradas_;
    }

    // Edits the request `numero` when `aplicar` says so; `cambios` sets the fields.
    template <class Condicion, class Cambios>
    void actualizar(qint32 numero, Condicion aplicar, Cambios cambios)
    {
        // Repainting comes first, so it also happens for lines whose request is not in the local
        // table.
        pintar();
        if (!tabla_ || !tabla_->buscarClave(numero))
            return;
        // The condition sees the local state code, so a listing only moves requests whose local
        // state it allows.
        if (!aplicar(tabla_->texto(QStringLiteral("c_est"))))
            return;
        // error returns void, so this records the failure and leaves without posting.
        if (!tabla_->editar())
            return error(numero);
        cambios(*tabla_);
        // PostAutorizado is raised only around this post and lowered afterwards, whether the post
        // succeeded or not.
        dm_.PostAutorizado = true;
        if (!tabla_->post()) {
            // The reason is read before cancelar discards the edit. A refusal by the table's own
            // rule is silent; any other failure is listed.
            const bool porRegla = tabla_->rechazadoPorEvento();
            tabla_->cancelar();
            if (!porRegla)
                error(numero);
        }
        dm_.PostAutorizado = false;
        // A batch is closed well before the windows would look frozen.
        if (transaccion_ && lote_.elapsed() >= 200) {
            cerrarLote();
            Dialogos::actual().procesarPintado();
            reloj_.restart();
            abrirLote();
        }
    }

    void terminar()
    {
        // Skipped lines go in as notes, so guardar leaves them out of the saved file. Errors below
        // are ordinary lines and are saved.
        for (const QString& l : std::as_const(ignoradas_))
            area_.agregarNota(l);
        if (totalIgnoradas_ > ignoradas_.size())
            area_.agregarNota(QStringLiteral("Otras %1 líneas ignoradas por no ser líneas de pedido.")
                              .arg(totalIgnoradas_ - ignoradas_.size()));
        for (const QString& l : std::as_const(errores_))
            area_.agregar(l);
        // The batch is committed before moving back to the remembered record, so the move happens
        // on stored data.
        cerrarLote();
        if (tabla_ && filaPrevia_ >= 0)
            tabla_->irARegistro(filaPrevia_);
    }

private:
    void abrirLote()
    {
        // When no transaction can be opened, requests are still edited, each post standing alone,
        // and the 200 ms batch cycle never runs.
        transaccion_ = dm_.db().transaction();
        // The table is reopened once a batch, not after every request.
        if (transaccion_)
            flushRetenido_.emplace(dm_);
        lote_.start();
    }

    void cerrarLote()
    {
        if (!transaccion_)
            return;
        transaccion_ = false;
        QSqlDatabase db = dm_.db();
        // A failed commit rolls back the whole batch's edits. The table is refreshed so it shows
        // what is stored, and the failure joins the errors printed by terminar.
        if (!db.commit()) {
            const QString e = db.lastError().text();
            db.rollback();
            tabla_->refrescar();
            errores_ << QStringLiteral("No se pudieron guardar los cambios de los pedidos locales: ") + e;
        }
        flushRetenido_.reset();
    }

    void error(qint32 numero)
    {
        errores_ << QStringLiteral("No se pudo actualizar el pedido %1: %2").arg(numero).arg(tabla_->ultimoError());
    }

    // Long reports keep the windows painting.
    void pintar()
    {
        if (reloj_.elapsed() >= 5) {
            Dialogos::actual().procesarPintado();
            reloj_.restart();
        }
    }

    Tdm& dm_;
    AreaEstadoCentral& area_;
    Dataset* tabla_;
    // -1 means no record was remembered, as when the table was in edit.
    qint64 filaPrevia_ = -1;
    bool transaccion_ = false;
    std::optional<Tdm::FlushEnLote> flushRetenido_;
    QStringList ignoradas_, errores_;
    int totalIgnoradas_ = 0;
    // reloj_ times the 5 ms repaints, and lote_ times the age of the open batch.
    QElapsedTimer reloj_, lote_;
};

QString descripcionEstado(const QHash<QString, QString>& estados, const QString& codigo)
{
    if (codigo.isEmpty())
        return kNoEspecificado;
    // A code the installation does not describe is shown as it came.
    const auto it = estados.constFind(codigo.trimmed());
    // The lookup uses the trimmed code, but an undescribed code, or one with an empty description,
    // is shown untrimmed as it came.
    return it == estados.constEnd() || it->isEmpty() ? codigo : *it;
}

// `letras` is a set of single letters, not a prefix: with u"CRT", both "RX" and "T1" pass.
bool empiezaCon(const QString& s, QStringView letras) { return !s.isEmpty() && letras.contains(s.front()); }

// True only for a one-letter text in the set, so "T" passes u"TRC" but "TR" does not.
bool esUna(const QString& s, QStringView letras) { return s.size() == 1 && empiezaCon(s, letras); }

void informeEstado(Tdm& dm, const QStringList& lineas, bool oficial)
{
    Informe inf(dm, oficial ? dm.ped : dm.pedp);
    inf.encabezado(oficial ? QStringLiteral("Estado de pedidos oficiales en KEZ Central al ")
                           : QStringLiteral("Estado de pedidos personales en KEZ Central al "));
    if (inf.casoGeneral(lineas)) {
        const auto estados =
            descripciones(dm, QStringLiteral("estcent"), QStringLiteral("C_ESTCENT"), QStringLiteral("x_estcent"));
        // The letter put before the case number in the Trámite column: U for official, W for
        // personal.
        const QString prefijo = oficial ? QStringLiteral("U") : QStringLiteral("W");
        inf.area().agregar(fila({{QStringLiteral("Pedido"), 10}, {QStringLiteral("Estado"), 30},
                                 {QStringLiteral("Trámite"), 10}}));
        inf.area().agregar(fila({{QString(10, u'-'), 10}, {QString(30, u'-'), 30}, {QString(10, u'-'), 10}}));
        int n = 0;
        // n counts every line, blank ones included, so the numbers in the notes match the file.
        for (const QString& bruta : lineas) {
            ++n;
            QString motivo;
            const auto l = LeerLineaEstado(bruta, &motivo);
            if (!l) {
                inf.ignorada(n, motivo);
                continue;
            }
            inf.area().agregar(fila({{l->numero, 10},
                                     {descripcionEstado(estados, l->codigo), 30},
                                     {prefijo + l->expediente, 10}}));
            const QString codigo = l->codigo;
            // ExpedienteValido gives 0 for a case number that cannot be stored; n_expe is then
            // left as it was.
            const qint64 expediente = ExpedienteValido(l->expediente);
            auto cambios = [&](Dataset& t) {
                t.setValor(QStringLiteral("c_est"), codigo);
                if (expediente > 0)
                    t.setValor(QStringLiteral("n_expe"), expediente);
            };
            // Official: a listing state starting with C, R or T updates a local request whose
            // state starts with E or T. Personal: a one-letter T, R or C updates a local
            // one-letter E or T.
            if (oficial) {
                if (empiezaCon(codigo, u"CRT"))
                    inf.actualizar(l->pedido, [](const QString& local) { return empiezaCon(local, u"ET"); }, cambios);
            } else if (esUna(codigo, u"TRC")) {
                inf.actualizar(l->pedido, [](const QString& local) { return esUna(local, u"ET"); }, cambios);
            }
        }
        inf.terminar();
    }
    // A blank line after the official report separates it from the personal report, which
    // ProcesaEstado appends next.
    if (oficial)
        inf.area().agregar(QString());
}

}  // namespace

AreaEstadoCentral& AreaEstadoCentral::de(Tdm& dm)
{
    static const QString nombre = QStringLiteral("memEst");
    // Only direct children are searched. The area is created with the data module as its Qt
    // parent, which owns it, and later calls find it by this name.
    if (auto* a = dm.findChild<AreaEstadoCentral*>(nombre, Qt::FindDirectChildrenOnly))
        return *a;
    auto* a = new AreaEstadoCentral(&dm);
    a->setObjectName(nombre);
    return *a;
}

void AreaEstadoCentral::limpiar()
{
    // Notes are cleared with the lines because they are stored as line indices.
    lineas_.clear();
    notas_.clear();
    Q_EMIT limpiado();
}

void AreaEstadoCentral::agregarNota(const QString& linea)
{
    // The note's index is the position the line is about to take: with three lines present, the
    // note is index 3.
    notas_.insert(lineas_.size());
    agregar(linea);
}

void AreaEstadoCentral::agregar(const QString& linea)
{
    lineas_ << linea;
    Q_EMIT agregada(linea);
}

bool AreaEstadoCentral::cargar(const QString& ruta)
{
    QFile f(ruta);
    // If the file cannot be opened, false is returned and the area is left untouched.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A damaged or foreign file must not fill the window without end.
    const QByteArray datos = f.read(kMaxCuerpoListado);
    // Clearing comes only after a successful read. Loaded lines are all ordinary, since saved
    // files carry no notes.
    limpiar();
    auto decod = QStringDecoder(QStringDecoder::Utf8);
    QString texto = decod(datos);
    // If the bytes are not valid UTF-8, they are decoded again through TextoDeListado's default,
    // Windows-1252.
    if (decod.hasError())
        texto = TextoDeListado(datos);
    QStringList ls = PartirLineas(texto);
    for (const QString& l : std::as_const(ls))
        agregar(l);
    return true;
}

bool AreaEstadoCentral::guardar(const QString& ruta, QString* error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous file whole.
    QSaveFile f(ruta);
    if (f.open(QIODevice::WriteOnly)) {
        QByteArray datos;
        for (qsizetype i = 0; i < lineas_.size(); ++i) {
            if (notas_.contains(i))
                continue;
            datos += lineas_[i].toUtf8();
            // Each kept line ends in CR LF, so an empty area gives an empty file.
            datos += "\r\n";
        }
        f.write(datos);
        if (f.commit())
            return true;
    }
    if (error)
        *error = f.errorString();
    return false;
}

void InformeEstadoOficial(Tdm& dm, const QStringList& lineas) { informeEstado(dm, lineas, true); }

void InformeEstadoPersonal(Tdm& dm, const QStringList& lineas) { informeEstado(dm, lineas, false); }

void InformeResultadoPersonal(Tdm& dm, const QStringList& lineas)
{
    Informe inf(dm, dm.pedp);
    inf.encabezado(QStringLiteral("Resultado de pedidos personales en KEZ Central al "));
    if (!inf.casoGeneral(lineas))
        return;
    const auto estados =
        descripciones(dm, QStringLiteral("estcent"), QStringLiteral("C_ESTCENT"), QStringLiteral("x_estcent"));
    const auto resultados = descripciones(dm, QStringLiteral("res"), QStringLiteral("C_RES"), QStringLiteral("x_res"));
    inf.area().agregar(fila({{QStringLiteral("Pedido"), 10}, {QStringLiteral("Estado"), 30},
                             {QStringLiteral("Trámite"), 10}, {QStringLiteral("Resultado"), 20}}));
    inf.area().agregar(fila({{QString(10, u'-'), 10}, {QString(30, u'-'), 30}, {QString(10, u'-'), 10},
                             {QString(20, u'-'), 20}}));
    int n = 0;
    for (const QString& bruta : lineas) {
        ++n;
        QString motivo;
        const auto l = LeerLineaResultado(bruta, &motivo);
        if (!l) {
            inf.ignorada(n, motivo);
            continue;
        }
        // A result the installation does not describe is shown empty and
        // not stored.
        QString resultado = l->resultado;
        const QString descripcion =
            resultado.isEmpty() ? kNoEspecificado : resultados.value(resultado.trimmed());
        if (descripcion.isEmpty() || descripcion == kNoEspecificado)
            resultado.clear();
        inf.area().agregar(fila({{l->numero, 10},
                                 {descripcionEstado(estados, l->codigo), 30},
                                 {QStringLiteral("W") + l->expediente, 10},
                                 {descripcion, 20}}));
        const QString codigo = l->codigo;
        const qint64 expediente = ExpedienteValido(l->expediente);
        // Only one-letter states T, R or C move a local request, and only one whose state is E, T
        // or C alone.
        if (!esUna(codigo, u"TRC"))
            continue;
        inf.actualizar(l->pedido, [](const QString& local) { return esUna(local, u"ETC"); },
                       [&](Dataset& t) {
                           t.setValor(QStringLiteral("c_est"), codigo);
                           if (!resultado.isEmpty())
                               t.setValor(QStringLiteral("c_res"), resultado);
                           if (expediente > 0)
                               t.setValor(QStringLiteral("n_expe"), expediente);
                       });
    }
    inf.terminar();
}

namespace {

// A working file of the reception in the program folder: its name carries
// the message counter on the mail-program route; the letter case is the
// sender's, so it is looked up without regard to it.
QString archivoDeTrabajo(Tdm& dm, const QString& nombre)
{
    QString buscado = nombre;
    // On the mail-program route, the counter is put before the name: counter 7 looks for
    // "7EstOfi.DAT".
    if (dm.LeerConfig(QStringLiteral("usaOutlook")) == QLatin1String("S"))
        buscado = QString::number(dm.ContadorMensajes) + nombre;
    // An empty DirEjecutable falls back to the program folder.
    const QString carpeta = dm.DirEjecutable.isEmpty() ? carpetaPrograma() : dm.DirEjecutable;
    QDir dir(carpeta);
    // The exact name is tried first. Otherwise the first case-insensitive match, in entryList
    // order, is taken.
    if (QFile::exists(dir.filePath(buscado)))
        return dir.filePath(buscado);
    const QStringList todos = dir.entryList(QDir::Files);
    for (const QString& n : todos)
        if (n.compare(buscado, Qt::CaseInsensitive) == 0)
            return dir.filePath(n);
    return {};
}

// Returns false only when the file is absent. An unreadable or oversized file still shows a line
// in the area and counts as shown.
bool informeDeArchivo(Tdm& dm, const QString& nombre, void (*informe)(Tdm&, const QStringList&))
{
    const QString ruta = archivoDeTrabajo(dm, nombre);
    if (ruta.isEmpty())
        return false;
    RelojDeArena reloj;
    AreaEstadoCentral& area = AreaEstadoCentral::de(dm);
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        area.agregar(QStringLiteral("No se pudo leer %1: %2").arg(nombre, f.errorString()));
    } else if (f.size() > kMaxCuerpoListado) {
        area.agregar(QStringLiteral("El archivo %1 es demasiado grande (%2 bytes) y no se procesó.")
                         .arg(nombre)
                         .arg(f.size()));
    } else {
        const QByteArray datos = f.readAll();
        f.close();
        informe(dm, PartirLineas(TextoDeListado(datos)));
    }
    f.close();
    // The file is deleted in every case, unreadable or too large included, so it is not handled
    // again.
    QFile::remove(ruta);
    area.pedirMostrar();
    return true;
}

}  // namespace

bool ProcesaEstado(Tdm& dm)
{
    AreaEstadoCentral::de(dm).limpiar();
    bool mostrado = informeDeArchivo(dm, QStringLiteral("EstOfi.DAT"), &InformeEstadoOficial);
    // The call comes before `|| mostrado` so the personal file is handled even after the official
    // one was shown; the other order would skip it by short-circuit.
    mostrado = informeDeArchivo(dm, QStringLiteral("EstPriv.DAT"), &InformeEstadoPersonal) || mostrado;
    return mostrado;
}

}  // namespace kez

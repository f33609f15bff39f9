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

namespace kez {

namespace {

const QString kNoEspecificado = QStringLiteral("No especificado");
const QString kRegla = QString(72, u'=');
// Skipped lines named one by one in a report; the rest are counted.
constexpr int kMaxLineasIgnoradasNombradas = 10;

// Windows-1252 differs from Latin-1 only between 0x80 and 0x9F.
constexpr char16_t kCp1252Alto[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// A whole number written with digits only, within 1..maximo; 0 otherwise.
qint64 enteroPositivo(QStringView texto, qint64 maximo)
{
    if (texto.isEmpty())
        return 0;
    qint64 v = 0;
    for (QChar c : texto) {
        if (c < u'0' || c > u'9')
            return 0;
        v = v * 10 + (c.unicode() - u'0');
        if (v > maximo)
            return 0;
    }
    return v;
}

// The common part of both line readers: the trimmed line, its number and
// state code. Positions below are 1-based as the listing rules count them.
std::optional<LineaEstado> leerComun(const QString& bruta, QString* motivo, QString* limpia)
{
    if (motivo)
        motivo->clear();
    const QString linea = bruta.trimmed();
    if (linea.isEmpty())
        return std::nullopt;
    auto refuse = [&](const char* porque) -> std::optional<LineaEstado> {
        if (motivo)
            *motivo = QString::fromUtf8(porque);
        return std::nullopt;
    };
    if (linea.size() > kMaxLineaListado)
        return refuse("la línea es demasiado larga");
    for (QChar c : linea)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return refuse("contiene caracteres no válidos");
    const qsizetype pc = linea.indexOf(u';');
    if (pc <= 0)
        return refuse("no tiene número de pedido");
    LineaEstado l;
    l.numero = linea.left(pc);
    l.pedido = static_cast<qint32>(enteroPositivo(l.numero, std::numeric_limits<qint32>::max()));
    if (l.pedido <= 0)
        return refuse("el número de pedido no es un entero positivo válido");
    const qsizetype barra = linea.indexOf(u'|');
    if (barra >= 3 && barra > pc) {
        l.codigo = linea.mid(pc + 1, barra - pc - 1);
        if (barra < linea.size() - 1)
            l.expediente = linea.mid(barra + 1);
    }
    *limpia = linea;
    return l;
}

QString relleno(const QString& s, int ancho)
{
    return s.size() >= ancho ? s : s + QString(ancho - s.size(), u' ');
}

QString fila(std::initializer_list<std::pair<QString, int>> columnas)
{
    QStringList partes;
    for (const auto& [texto, ancho] : columnas)
        partes << relleno(texto, ancho);
    return partes.join(u' ');
}

QString ahoraTexto()
{
    const QDateTime t = Reloj::actual().ahora();
    return t.toString(QStringLiteral("dd/MM/yyyy")) + u' ' + t.toString(QStringLiteral("HH:mm:ss"));
}

// The descriptions of a reference table, by the code's text.
QHash<QString, QString> descripciones(Tdm& dm, const QString& tabla, const QString& clave, const QString& texto)
{
    QHash<QString, QString> r;
    QSqlQuery q(dm.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1, %2 FROM %3").arg(clave, texto, tabla)))
        return r;
    while (q.next()) {
        const QString c = q.value(0).toString().trimmed();
        if (!c.isEmpty() && !r.contains(c))
            r.insert(c, q.value(1).toString().trimmed());
    }
    return r;
}

// What a report needs while it runs over the lines.
class Informe {
public:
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
            tabla_ = nullptr;
        } else {
            filaPrevia_ = tabla_->rowid();
            // One transaction for every change of the report: one write to
            // disk instead of one per request.
            transaccion_ = dm_.db().transaction();
        }
        return true;
    }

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
        pintar();
        if (!tabla_ || !tabla_->buscarClave(numero))
            return;
        if (!aplicar(tabla_->texto(QStringLiteral("c_est"))))
            return;
        if (!tabla_->editar())
            return error(numero);
        cambios(*tabla_);
        dm_.PostAutorizado = true;
        if (!tabla_->post()) {
            const bool porRegla = tabla_->rechazadoPorEvento();
            tabla_->cancelar();
            if (!porRegla)
                error(numero);
        }
        dm_.PostAutorizado = false;
    }

    void terminar()
    {
        for (const QString& l : std::as_const(ignoradas_))
            area_.agregar(l);
        if (totalIgnoradas_ > ignoradas_.size())
            area_.agregar(QStringLiteral("Otras %1 líneas ignoradas por no ser líneas de pedido.")
                              .arg(totalIgnoradas_ - ignoradas_.size()));
        for (const QString& l : std::as_const(errores_))
            area_.agregar(l);
        if (transaccion_) {
            QSqlDatabase db = dm_.db();
            if (!db.commit()) {
                const QString e = db.lastError().text();
                db.rollback();
                area_.agregar(QStringLiteral("No se pudieron guardar los cambios de los pedidos locales: ") + e);
            }
            transaccion_ = false;
        }
        if (tabla_ && filaPrevia_ >= 0)
            tabla_->irARegistro(filaPrevia_);
    }

private:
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
    qint64 filaPrevia_ = -1;
    bool transaccion_ = false;
    QStringList ignoradas_, errores_;
    int totalIgnoradas_ = 0;
    QElapsedTimer reloj_;
};

QString descripcionEstado(const QHash<QString, QString>& estados, const QString& codigo)
{
    if (codigo.isEmpty())
        return kNoEspecificado;
    // A code the installation does not describe is shown as it came.
    const auto it = estados.constFind(codigo.trimmed());
    return it == estados.constEnd() || it->isEmpty() ? codigo : *it;
}

bool empiezaCon(const QString& s, QStringView letras) { return !s.isEmpty() && letras.contains(s.front()); }

bool esUna(const QString& s, QStringView letras) { return s.size() == 1 && empiezaCon(s, letras); }

void informeEstado(Tdm& dm, const QStringList& lineas, bool oficial)
{
    Informe inf(dm, oficial ? dm.ped : dm.pedp);
    inf.encabezado(oficial ? QStringLiteral("Estado de pedidos oficiales en KEZ Central al ")
                           : QStringLiteral("Estado de pedidos personales en KEZ Central al "));
    if (inf.casoGeneral(lineas)) {
        const auto estados =
            descripciones(dm, QStringLiteral("estcent"), QStringLiteral("C_ESTCENT"), QStringLiteral("x_estcent"));
        const QString prefijo = oficial ? QStringLiteral("U") : QStringLiteral("W");
        inf.area().agregar(fila({{QStringLiteral("Pedido"), 10}, {QStringLiteral("Estado"), 30},
                                 {QStringLiteral("Trámite"), 10}}));
        inf.area().agregar(fila({{QString(10, u'-'), 10}, {QString(30, u'-'), 30}, {QString(10, u'-'), 10}}));
        int n = 0;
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
            const qint64 expediente = ExpedienteValido(l->expediente);
            auto cambios = [&](Dataset& t) {
                t.setValor(QStringLiteral("c_est"), codigo);
                if (expediente > 0)
                    t.setValor(QStringLiteral("n_expe"), expediente);
            };
            if (oficial) {
                if (empiezaCon(codigo, u"CRT"))
                    inf.actualizar(l->pedido, [](const QString& local) { return empiezaCon(local, u"ET"); }, cambios);
            } else if (esUna(codigo, u"TRC")) {
                inf.actualizar(l->pedido, [](const QString& local) { return esUna(local, u"ET"); }, cambios);
            }
        }
        inf.terminar();
    }
    if (oficial)
        inf.area().agregar(QString());
}

}  // namespace

QStringList PartirLineas(const QString& cuerpo)
{
    QStringList r;
    const qsizetype n = cuerpo.size();
    qsizetype inicio = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = cuerpo.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        r << cuerpo.mid(inicio, i - inicio);
        if (c == u'\r' && i + 1 < n && cuerpo.at(i + 1) == u'\n')
            ++i;
        inicio = i + 1;
    }
    if (inicio < n)
        r << cuerpo.mid(inicio);
    return r;
}

QString TextoDeListado(const QByteArray& cuerpo, bool utf8)
{
    if (utf8)
        return QString::fromUtf8(cuerpo);
    QString r(cuerpo.size(), Qt::Uninitialized);
    QChar* d = r.data();
    for (qsizetype i = 0; i < cuerpo.size(); ++i) {
        const auto b = static_cast<unsigned char>(cuerpo[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252Alto[b - 0x80]) : QChar(b);
    }
    return r;
}

std::optional<LineaEstado> LeerLineaEstado(const QString& linea, QString* motivo)
{
    QString limpia;
    return leerComun(linea, motivo, &limpia);
}

std::optional<LineaEstado> LeerLineaResultado(const QString& linea, QString* motivo)
{
    QString limpia;
    auto l = leerComun(linea, motivo, &limpia);
    if (!l)
        return l;
    // The case number ends at the first ","; case and result are taken only
    // when "," is at the sixth character or later.
    l->expediente.clear();
    const qsizetype coma = limpia.indexOf(u',');
    const qsizetype barra = limpia.indexOf(u'|');
    if (coma >= 5) {
        if (barra >= 3 && barra < coma)
            l->expediente = limpia.mid(barra + 1, coma - barra - 1);
        if (coma < limpia.size() - 1)
            l->resultado = limpia.mid(coma + 1);
    }
    return l;
}

ClaseListado ClasificarListado(const QStringList& lineas)
{
    bool hayLineas = false;
    for (const QString& l : lineas)
        if (l.contains(QLatin1String("NO_HAY_PEDIDOS")))
            return ClaseListado::SinPedidos;
    for (const QString& l : lineas) {
        if (!l.trimmed().isEmpty())
            hayLineas = true;
    }
    if (!hayLineas)
        return ClaseListado::SinPedidos;
    for (const QString& l : lineas)
        if (l.contains(QLatin1String("Error 404")))
            return ClaseListado::NoDisponible;
    return ClaseListado::ConLineas;
}

qint64 ExpedienteValido(const QString& texto)
{
    return enteroPositivo(texto.trimmed(), 9'999'999'999LL);
}

AreaEstadoCentral& AreaEstadoCentral::de(Tdm& dm)
{
    static const QString nombre = QStringLiteral("memEst");
    if (auto* a = dm.findChild<AreaEstadoCentral*>(nombre, Qt::FindDirectChildrenOnly))
        return *a;
    auto* a = new AreaEstadoCentral(&dm);
    a->setObjectName(nombre);
    return *a;
}

void AreaEstadoCentral::limpiar()
{
    lineas_.clear();
    Q_EMIT limpiado();
}

void AreaEstadoCentral::agregar(const QString& linea)
{
    lineas_ << linea;
    Q_EMIT agregada(linea);
}

bool AreaEstadoCentral::cargar(const QString& ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A damaged or foreign file must not fill the window without end.
    const QByteArray datos = f.read(kMaxCuerpoListado);
    limpiar();
    auto decod = QStringDecoder(QStringDecoder::Utf8);
    QString texto = decod(datos);
    if (decod.hasError())
        texto = TextoDeListado(datos);
    QStringList ls = PartirLineas(texto);
    for (const QString& l : std::as_const(ls))
        agregar(l);
    return true;
}

bool AreaEstadoCentral::guardar(const QString& ruta, QString* error) const
{
    QSaveFile f(ruta);
    if (f.open(QIODevice::WriteOnly)) {
        QByteArray datos;
        for (const QString& l : lineas_) {
            datos += l.toUtf8();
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
    if (dm.LeerConfig(QStringLiteral("usaOutlook")) == QLatin1String("S"))
        buscado = QString::number(dm.ContadorMensajes) + nombre;
    const QString carpeta = dm.DirEjecutable.isEmpty() ? carpetaPrograma() : dm.DirEjecutable;
    QDir dir(carpeta);
    if (QFile::exists(dir.filePath(buscado)))
        return dir.filePath(buscado);
    const QStringList todos = dir.entryList(QDir::Files);
    for (const QString& n : todos)
        if (n.compare(buscado, Qt::CaseInsensitive) == 0)
            return dir.filePath(n);
    return {};
}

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
    QFile::remove(ruta);
    area.pedirMostrar();
    return true;
}

}  // namespace

bool ProcesaEstado(Tdm& dm)
{
    AreaEstadoCentral::de(dm).limpiar();
    bool mostrado = informeDeArchivo(dm, QStringLiteral("EstOfi.DAT"), &InformeEstadoOficial);
    mostrado = informeDeArchivo(dm, QStringLiteral("EstPriv.DAT"), &InformeEstadoPersonal) || mostrado;
    return mostrado;
}

}  // namespace kez

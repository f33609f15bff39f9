/*
 * Drives scanners through the SANE library. The library is initialised once per process on first
 * use and shut down at exit. DispositivoSane owns one device handle: it lists devices, turns
 * option descriptors into OpcionSane, reads and sets option values (converting SANE fixed point),
 * and reads one page as one to three frames assembled into a QImage. A mutex on the handle lets
 * cancelar run from another thread while a read is under way. Adquisicion loops leerPagina over a
 * batch, emitting each page and the progress, and always ends the read and emits terminada.
 */
#include "imaging/escaner/sane_escaner.h"

#include "imaging/escaner/archivos_pagina.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QByteArray>
#include <QMutex>

#include <cmath>
#include <cstring>
#include <vector>

namespace kez {

namespace {

// Keeps sane_init's status so that later callers can report why the library is unusable; sane_exit
// runs only if initialisation succeeded.
struct BibliotecaSane {
    bool iniciada = false;
    SANE_Status estado = SANE_STATUS_GOOD;
    BibliotecaSane()
    {
        SANE_Int version = 0;
        estado = sane_init(&version, nullptr);
        iniciada = estado == SANE_STATUS_GOOD;
    }
    ~BibliotecaSane()
    {
        if (iniciada)
            sane_exit();
    }
};

BibliotecaSane& biblioteca()
{
    // A function-local static: sane_init runs on the first call only, and a failed initialisation
    // is never retried.
    static BibliotecaSane b;
    return b;
}

// Fixed options hold SANE fixed point with 16 fractional bits, so 300.0 is 19660800; integer
// options are rounded to the nearest whole number.
double aReal(const OpcionSane& o, SANE_Word w) { return o.tipo == OpcionSane::Fijo ? SANE_UNFIX(w) : double(w); }
SANE_Word dePalabra(const OpcionSane& o, double v)
{
    return o.tipo == OpcionSane::Fijo ? SANE_FIX(v) : SANE_Word(std::lround(v));
}

}  // namespace

bool OpcionSane::activa() const { return SANE_OPTION_IS_ACTIVE(capacidades); }
bool OpcionSane::ajustable() const { return activa() && SANE_OPTION_IS_SETTABLE(capacidades); }
int OpcionSane::elementos() const
{
    // Word-typed options pack size / sizeof(SANE_Word) values, at least one; with 4-byte words a
    // size of 12 gives 3 values. Text and other types count as one.
    if (tipo == Entero || tipo == Fijo || tipo == Logico)
        return qMax(1, tamano / int(sizeof(SANE_Word)));
    return 1;
}

QString OpcionSane::textoUnidad(int unidad)
{
    switch (unidad) {
    case SANE_UNIT_PIXEL:
        return QStringLiteral("píxeles");
    case SANE_UNIT_BIT:
        return QStringLiteral("bits");
    case SANE_UNIT_MM:
        return QStringLiteral("mm");
    case SANE_UNIT_DPI:
        return QStringLiteral("ppp");
    case SANE_UNIT_PERCENT:
        return QStringLiteral("%");
    case SANE_UNIT_MICROSECOND:
        return QStringLiteral("µs");
    default:
        // Units with no label, including SANE_UNIT_NONE, give an empty string.
        return {};
    }
}

bool iniciarSane(QString* error)
{
    BibliotecaSane& b = biblioteca();
    if (!b.iniciada && error)
        *error = QStringLiteral("No se pudo iniciar SANE: %1").arg(DispositivoSane::textoEstado(b.estado));
    return b.iniciada;
}

QString DispositivoSane::textoEstado(int estado)
{
    switch (SANE_Status(estado)) {
    case SANE_STATUS_GOOD:
        return QStringLiteral("correcto");
    case SANE_STATUS_UNSUPPORTED:
        return QStringLiteral("operación no admitida por el escáner");
    case SANE_STATUS_CANCELLED:
        return QStringLiteral("operación cancelada");
    case SANE_STATUS_DEVICE_BUSY:
        return QStringLiteral("el escáner está ocupado");
    case SANE_STATUS_INVAL:
        return QStringLiteral("valor no válido para el escáner");
    case SANE_STATUS_EOF:
        return QStringLiteral("no hay más datos");
    case SANE_STATUS_JAMMED:
        return QStringLiteral("papel atascado en el alimentador");
    case SANE_STATUS_NO_DOCS:
        return QStringLiteral("no hay documentos en el alimentador");
    case SANE_STATUS_COVER_OPEN:
        return QStringLiteral("la tapa del escáner está abierta");
    case SANE_STATUS_IO_ERROR:
        return QStringLiteral("error de comunicación con el escáner");
    case SANE_STATUS_NO_MEM:
        return QStringLiteral("memoria insuficiente");
    case SANE_STATUS_ACCESS_DENIED:
        return QStringLiteral("acceso denegado al escáner");
    default:
        // Unknown status codes keep their number in the message.
        return QStringLiteral("error %1 del escáner").arg(estado);
    }
}

struct DispositivoSane::Estado {
    SANE_Handle h = nullptr;
    QString nombre;
    // Every reader of h that can race with cancelar (abrir, cerrar) takes this lock.
    QMutex mutex;  // guards h against cancelar() from another thread
};

DispositivoSane::DispositivoSane() : d_(std::make_unique<Estado>()) {}
DispositivoSane::~DispositivoSane() { cerrar(); }

QList<DispositivoInfo> DispositivoSane::dispositivos(QString* error)
{
    QList<DispositivoInfo> r;
    if (!iniciarSane(error))
        return r;
    const SANE_Device** lista = nullptr;
    // SANE_TRUE asks SANE for local devices only. On failure the list is empty and the error holds
    // the status text.
    const SANE_Status st = sane_get_devices(&lista, SANE_TRUE);
    if (st != SANE_STATUS_GOOD) {
        if (error)
            *error = textoEstado(st);
        return r;
    }
    for (int i = 0; lista && lista[i]; ++i)
        r.append({QString::fromUtf8(lista[i]->name), QString::fromUtf8(lista[i]->vendor),
                  QString::fromUtf8(lista[i]->model), QString::fromUtf8(lista[i]->type)});
    return r;
}

bool DispositivoSane::abrir(const QString& nombre, QString* error)
{
    // Any handle already open is closed first, so a failed abrir leaves the device closed.
    cerrar();
    if (!iniciarSane(error))
        return false;
    SANE_Handle h = nullptr;
    const SANE_Status st = sane_open(nombre.toUtf8().constData(), &h);
    if (st != SANE_STATUS_GOOD || !h) {
        // A GOOD status with no handle is reported as an invalid value rather than as success.
        if (error)
            *error = textoEstado(st == SANE_STATUS_GOOD ? SANE_STATUS_INVAL : st);
        return false;
    }
    QMutexLocker l(&d_->mutex);
    d_->h = h;
    d_->nombre = nombre;
    return true;
}

void DispositivoSane::cerrar()
{
    QMutexLocker l(&d_->mutex);
    if (d_->h)
        sane_close(d_->h);
    d_->h = nullptr;
    d_->nombre.clear();
}

bool DispositivoSane::abierto() const { return d_->h != nullptr; }
QString DispositivoSane::nombre() const { return d_->nombre; }

// Descriptors are read again on every call, since a device may change them after a value is set.
QList<OpcionSane> DispositivoSane::opciones() const
{
    QList<OpcionSane> r;
    if (!d_->h)
        return r;
    SANE_Int cuantas = 0;
    // Option 0 holds the number of options, so real options are numbered from 1.
    if (sane_control_option(d_->h, 0, SANE_ACTION_GET_VALUE, &cuantas, nullptr) != SANE_STATUS_GOOD)
        return r;
    for (int i = 1; i < cuantas; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(d_->h, i);
        if (!d)
            continue;
        OpcionSane o;
        o.indice = i;
        o.nombre = QString::fromUtf8(d->name ? d->name : "");
        o.titulo = QString::fromUtf8(d->title ? d->title : "");
        o.descripcion = QString::fromUtf8(d->desc ? d->desc : "");
        o.tipo = d->type;
        o.unidad = d->unit;
        o.tamano = d->size;
        o.capacidades = d->cap;
        o.restriccion = d->constraint_type;
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
            o.minimo = aReal(o, d->constraint.range->min);
            o.maximo = aReal(o, d->constraint.range->max);
            o.paso = aReal(o, d->constraint.range->quant);
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
            // Entry 0 of a SANE word list is its length, and the values follow from index 1.
            for (int k = 1; k <= d->constraint.word_list[0]; ++k)
                o.palabras.append(aReal(o, d->constraint.word_list[k]));
        } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
            for (int k = 0; d->constraint.string_list[k]; ++k)
                o.textos.append(QString::fromUtf8(d->constraint.string_list[k]));
        }
        r.append(o);
    }
    return r;
}

std::optional<OpcionSane> DispositivoSane::opcion(const QString& nombre) const
{
    // Searches by name through a freshly queried list on each call.
    for (const OpcionSane& o : opciones())
        if (o.nombre == nombre)
            return o;
    return std::nullopt;
}

QVariant DispositivoSane::valor(const OpcionSane& o) const
{
    if (!d_->h || !o.activa() || !SANE_OPTION_IS_ACTIVE(o.capacidades) || o.tipo == OpcionSane::Boton
        || o.tipo == OpcionSane::Grupo || o.tamano <= 0)
        return {};
    // One extra zero byte keeps a text value NUL-terminated even when the device fills the whole
    // size.
    std::vector<char> buffer(std::size_t(o.tamano) + 1, 0);
    if (sane_control_option(d_->h, o.indice, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
        return {};
    if (o.tipo == OpcionSane::Texto)
        return QString::fromUtf8(buffer.data());
    const int n = o.elementos();
    QVariantList lista;
    for (int i = 0; i < n; ++i) {
        SANE_Word w = 0;
        std::memcpy(&w, buffer.data() + i * sizeof(SANE_Word), sizeof(w));
        if (o.tipo == OpcionSane::Logico)
            lista.append(w != SANE_FALSE);
        else if (o.tipo == OpcionSane::Fijo)
            lista.append(SANE_UNFIX(w));
        else
            lista.append(int(w));
    }
    // A single value is returned bare; a vector such as a 3-element gamma option comes back as a
    // QVariantList.
    return n == 1 ? lista.first() : QVariant(lista);
}

bool DispositivoSane::fijar(const OpcionSane& o, const QVariant& valor, QString* error)
{
    if (!d_->h || !o.ajustable()) {
        if (error)
            *error = QStringLiteral("la opción %1 no se puede cambiar").arg(o.nombre);
        return false;
    }
    // At least one word is allocated even if the descriptor states a smaller size.
    std::vector<char> buffer(std::size_t(qMax(o.tamano, int(sizeof(SANE_Word)))) + 1, 0);
    if (o.tipo == OpcionSane::Texto) {
        QString v = valor.toString();
        // A text value is replaced by the device's own spelling when it matches an allowed entry
        // regardless of case; the last such match wins.
        for (const QString& t : o.textos)
            if (t.compare(v, Qt::CaseInsensitive) == 0)
                v = t;
        const QByteArray b = v.toUtf8();
        // The encoded text must be strictly shorter than the option size so that a terminating
        // zero fits.
        if (b.size() >= o.tamano) {
            if (error)
                *error = QStringLiteral("valor demasiado largo para %1").arg(o.nombre);
            return false;
        }
        std::memcpy(buffer.data(), b.constData(), std::size_t(b.size()));
    } else if (o.tipo == OpcionSane::Logico || o.tipo == OpcionSane::Entero || o.tipo == OpcionSane::Fijo) {
        double v = o.tipo == OpcionSane::Logico ? (valor.toBool() ? 1 : 0) : valor.toDouble();
        if (o.restriccion == OpcionSane::Rango) {
            v = qBound(o.minimo, v, o.maximo);
            // A value is clamped, then snapped to the step counted from the minimum without
            // passing the maximum. With minimum 50, maximum 1200 and step 25, 333 becomes 50 +
            // round(283 / 25) * 25 = 325.
            if (o.paso > 0)
                v = qMin(o.maximo, o.minimo + std::round((v - o.minimo) / o.paso) * o.paso);
        } else if (o.restriccion == OpcionSane::ListaPalabras && !o.palabras.isEmpty()) {
            // On a word list the nearest entry wins; on a tie the earlier entry is kept.
            double mejor = o.palabras.first();
            for (double p : o.palabras)
                if (std::abs(p - v) < std::abs(mejor - v))
                    mejor = p;
            v = mejor;
        }
        const SANE_Word w = o.tipo == OpcionSane::Logico ? (v != 0 ? SANE_TRUE : SANE_FALSE) : dePalabra(o, v);
        // The same value is written into every element of a vector option.
        for (int i = 0; i < o.elementos(); ++i)
            std::memcpy(buffer.data() + i * sizeof(SANE_Word), &w, sizeof(w));
    } else {
        if (error)
            *error = QStringLiteral("la opción %1 no tiene valor").arg(o.nombre);
        return false;
    }
    SANE_Int info = 0;
    const SANE_Status st = sane_control_option(d_->h, o.indice, SANE_ACTION_SET_VALUE, buffer.data(), &info);
    if (st != SANE_STATUS_GOOD) {
        if (error)
            *error = textoEstado(st);
        return false;
    }
    return true;
}

void DispositivoSane::cancelar()
{
    // Holding the lock keeps cerrar from freeing the handle during sane_cancel.
    QMutexLocker l(&d_->mutex);
    if (d_->h)
        sane_cancel(d_->h);
}

// Ending a read is done by cancelling, which also resets the device after the last frame.
void DispositivoSane::terminarLectura() { cancelar(); }

namespace {

// Samples of one frame as read, with its parameters.
struct Cuadro {
    SANE_Parameters p{};
    QByteArray datos;
};

// Requires at least one frame and a non-null error pointer. Width and line length come from the
// first frame, and height is the number of whole lines in its data, so a trailing partial line is
// dropped.
QImage armarImagen(const std::vector<Cuadro>& cuadros, QString* error)
{
    const Cuadro& c0 = cuadros.front();
    const SANE_Parameters& p = c0.p;
    const int ancho = p.pixels_per_line;
    const int bpl = p.bytes_per_line;
    if (ancho <= 0 || bpl <= 0) {
        *error = QStringLiteral("el escáner no entregó una imagen");
        return {};
    }
    const int alto = int(c0.datos.size() / bpl);
    if (alto <= 0) {
        *error = QStringLiteral("el escáner no entregó una imagen");
        return {};
    }
    // A 16-bit sample is read in host byte order and keeps only its high byte.
    const auto muestra16 = [](const uchar* fila, int i) {
        std::uint16_t v;
        std::memcpy(&v, fila + 2 * i, 2);
        return uchar(v >> 8);
    };
    if (p.format == SANE_FRAME_GRAY) {
        if (p.depth == 1) {
            QImage img(ancho, alto, QImage::Format_Mono);
            img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});  // SANE: a set bit is black
            for (int y = 0; y < alto; ++y)
                std::memcpy(img.scanLine(y), c0.datos.constData() + qsizetype(y) * bpl, std::size_t((ancho + 7) / 8));
            return img;
        }
        QImage img(ancho, alto, QImage::Format_Grayscale8);
        for (int y = 0; y < alto; ++y) {
            const uchar* f = reinterpret_cast<const uchar*>(c0.datos.constData()) + qsizetype(y) * bpl;
            uchar* d = img.scanLine(y);
            if (p.depth == 8)
                std::memcpy(d, f, std::size_t(ancho));
            else
                for (int x = 0; x < ancho; ++x)
                    d[x] = muestra16(f, x);
        }
        return img;
    }
    if (p.format == SANE_FRAME_RGB && (p.depth == 8 || p.depth == 16)) {
        QImage img(ancho, alto, QImage::Format_RGB888);
        for (int y = 0; y < alto; ++y) {
            const uchar* f = reinterpret_cast<const uchar*>(c0.datos.constData()) + qsizetype(y) * bpl;
            uchar* d = img.scanLine(y);
            if (p.depth == 8)
                std::memcpy(d, f, std::size_t(ancho) * 3);
            else
                for (int x = 0; x < ancho * 3; ++x)
                    d[x] = muestra16(f, x);
        }
        return img;
    }
    if ((p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE)
        && (p.depth == 8 || p.depth == 16)) {
        QImage img(ancho, alto, QImage::Format_RGB888);
        // Separate channel frames fill their own byte of each pixel. A channel that never arrives
        // stays black, and each frame is limited to the first frame's rows and width.
        img.fill(Qt::black);
        for (const Cuadro& c : cuadros) {
            const int canal = c.p.format == SANE_FRAME_RED ? 0 : (c.p.format == SANE_FRAME_GREEN ? 1 : 2);
            const int filas = qMin(alto, int(c.datos.size() / qMax(1, c.p.bytes_per_line)));
            for (int y = 0; y < filas; ++y) {
                const uchar* f = reinterpret_cast<const uchar*>(c.datos.constData()) + qsizetype(y) * c.p.bytes_per_line;
                uchar* d = img.scanLine(y);
                for (int x = 0; x < qMin(ancho, c.p.pixels_per_line); ++x)
                    d[x * 3 + canal] = c.p.depth == 8 ? f[x] : muestra16(f, x);
            }
        }
        return img;
    }
    *error = QStringLiteral("formato de imagen del escáner no admitido (%1 bits)").arg(p.depth);
    return {};
}

}  // namespace

DispositivoSane::Fin DispositivoSane::leerPagina(QImage& pagina, const std::function<void(int)>& avance,
                                                 QString* error)
{
    pagina = QImage();
    SANE_Handle h = d_->h;
    if (!h) {
        *error = QStringLiteral("el escáner no está abierto");
        return Fin::Error;
    }
    // The resolution this page is read at, whoever set it last (our
    // settings or the device's own dialog).
    double dpiX = 0, dpiY = 0;
    // "resolution" sets both axes, and "x-resolution" or "y-resolution" then set only their own
    // axis. For example, resolution 300 and y-resolution 600 give 300 by 600. Options that are
    // absent or not positive are skipped.
    for (const char* nombre : {"resolution", "x-resolution", "y-resolution"}) {
        const auto o = opcion(QLatin1String(nombre));
        const double v = o ? valor(*o).toDouble() : 0;
        if (v <= 0)
            continue;
        if (std::strcmp(nombre, "y-resolution") != 0)
            dpiX = v;
        if (std::strcmp(nombre, "x-resolution") != 0)
            dpiY = v;
    }
    std::vector<Cuadro> cuadros;
    // One 256 KiB read buffer is reused for every frame.
    std::vector<SANE_Byte> buffer(256 * 1024);
    for (int cuadro = 0;; ++cuadro) {
        SANE_Status st = sane_start(h);
        // An empty feeder is only a normal end on the first frame; later it is treated as an
        // error.
        if (st == SANE_STATUS_NO_DOCS && cuadro == 0)
            return Fin::SinDocumentos;
        if (st == SANE_STATUS_CANCELLED)
            return Fin::Cancelada;
        if (st != SANE_STATUS_GOOD) {
            *error = textoEstado(st);
            return Fin::Error;
        }
        Cuadro c;
        st = sane_get_parameters(h, &c.p);
        if (st != SANE_STATUS_GOOD) {
            *error = textoEstado(st);
            return Fin::Error;
        }
        // A device that does not know its line count (lines <= 0) reports no progress.
        const qint64 total = c.p.lines > 0 ? qint64(c.p.lines) * c.p.bytes_per_line : 0;
        if (total > 0)
            c.datos.reserve(total);
        const int cuadros3 = c.p.format == SANE_FRAME_GRAY || c.p.format == SANE_FRAME_RGB ? 1 : 3;
        int ultimo = -1;
        for (;;) {
            SANE_Int leidos = 0;
            st = sane_read(h, buffer.data(), SANE_Int(buffer.size()), &leidos);
            if (st == SANE_STATUS_EOF)
                break;
            if (st == SANE_STATUS_CANCELLED)
                return Fin::Cancelada;
            if (st != SANE_STATUS_GOOD) {
                *error = textoEstado(st);
                return Fin::Error;
            }
            c.datos.append(reinterpret_cast<const char*>(buffer.data()), leidos);
            if (total > 0 && avance) {
                // Progress spreads over the frames expected: for the second of three channel
                // frames half read, (1 * 100 + 50) / 3 gives 50.
                const int pc = int((cuadro * 100 + 100 * qMin(c.datos.size(), total) / total) / cuadros3);
                // The callback runs only when the percentage changes.
                if (pc != ultimo)
                    avance(ultimo = qMin(100, pc));
            }
        }
        const bool ultimoCuadro = c.p.last_frame;
        cuadros.push_back(std::move(c));
        // Reading stops at the frame marked last or after three frames, whichever comes first.
        if (ultimoCuadro || cuadros.size() >= 3)
            break;
    }
    pagina = armarImagen(cuadros, error);
    if (pagina.isNull())
        return Fin::Error;
    // The resolution is stamped only when both axes were found.
    if (dpiX > 0 && dpiY > 0)
        fijarDpi(pagina, dpiX, dpiY);
    return Fin::Pagina;
}

Adquisicion::Adquisicion(DispositivoSane& dispositivo, int paginas, int dpi)
    : dispositivo_(dispositivo), paginas_(paginas), dpi_(dpi)
{
}

void Adquisicion::cancelar()
{
    // The flag is checked between pages; cancelling the device interrupts the page being read.
    cancelada_ = true;
    dispositivo_.cancelar();
}

void Adquisicion::ejecutar()
{
    int leidas = 0;
    int resultado = Completa;
    QString error;
    // Pages are numbered from 1 in the signals, and each read reuses the same error string.
    for (int n = 1; n <= paginas_; ++n) {
        if (cancelada_) {
            resultado = Cancelada;
            break;
        }
        QImage img;
        const auto fin = dispositivo_.leerPagina(img, [&](int pc) { Q_EMIT avance(n, pc); }, &error);
        if (fin == DispositivoSane::Fin::Pagina) {
            // A device that does not say its resolution took the one asked.
            if (dpiDe(img) <= 0)
                fijarDpi(img, dpi_, dpi_);
            ++leidas;
            Q_EMIT pagina(img, n);
            continue;
        }
        if (fin == DispositivoSane::Fin::SinDocumentos)
            resultado = leidas == 0 ? SinDocumentos : Completa;  // the end of the feed ends a batch
        else if (fin == DispositivoSane::Fin::Cancelada || cancelada_)
            resultado = Cancelada;
        else
            resultado = Fallida;
        break;
    }
    // The read is ended whatever the outcome, before terminada reports the result, the last error
    // and the number of pages read.
    dispositivo_.terminarLectura();
    Q_EMIT terminada(resultado, error, leidas);
}

}  // namespace kez

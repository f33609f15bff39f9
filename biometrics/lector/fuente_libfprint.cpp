#include "biometrics/lector/fuente_libfprint.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <memory>
#include <vector>

// libfprint's headers use names Qt's keywords would clash with.
#include <fprint.h>

namespace kez {

namespace {

// What the reader says when it cannot go on, in the reader-error format.
QString mensajeDe(const GError* e)
{
    return mensajeErrorLector(e ? e->code : -1, e ? QString::fromUtf8(e->message) : QStringLiteral("Failed"));
}

// libfprint's retry codes: the scan was poor and the reader wants the
// finger again.
QString pistaDe(int codigo)
{
    switch (codigo) {
    case FP_DEVICE_RETRY_CENTER_FINGER: return QStringLiteral("Vuelva a apoyar el dedo, centrado en el lector.");
    case FP_DEVICE_RETRY_REMOVE_FINGER: return QStringLiteral("Levante el dedo y vuelva a apoyarlo en el lector.");
    default: break;
    }
    return QStringLiteral("La lectura no sirvió: vuelva a apoyar el dedo en el lector.");
}

}  // namespace

int FuenteLibfprint::descansoMs = 60000;

struct FuenteLibfprint::Privado {
    struct Lector {
        FuenteLibfprint* fuente = nullptr;
        FpDevice* dispositivo = nullptr;
        GCancellable* cancelar = nullptr;  // of the action under way
        QString id;
        bool abierto = false;
        bool ocupado = false;  // an open or a capture is under way
        bool perdido = false;
        bool caliente = false;     // stopped by libfprint to cool down
        bool descansando = false;  // waiting before the next attempt
        bool cancelando = false;   // its capture is being called off
        QString averia;            // why it is unusable now; empty: usable
    };

    FpContext* contexto = nullptr;
    std::vector<std::unique_ptr<Lector>> lectores;
    QTimer* bomba = nullptr;
    bool deteniendo = false;
    bool querido = false;  // a window wants a finger

    bool vivo(const Lector* l) const
    {
        for (auto& x : lectores)
            if (x.get() == l)
                return true;
        return false;
    }

    static void abierto(GObject* origen, GAsyncResult* res, gpointer datos);
    static void capturado(GObject* origen, GAsyncResult* res, gpointer datos);
    static void cerrado(GObject* origen, GAsyncResult* res, gpointer datos);
    static void temperatura(GObject* origen, GParamSpec*, gpointer datos);
    static void dedo(GObject* origen, GParamSpec*, gpointer datos);
    static void capturar(Lector* l);
    static void despues(Lector* l, int esperaMs);
    static void averiado(Lector* l, const QString& motivo, const GError* e);
};

void FuenteLibfprint::Privado::capturar(Lector* l)
{
    Privado* d = l->fuente->d_.get();
    if (d->deteniendo || !d->querido || l->perdido || !l->abierto || l->ocupado || l->descansando)
        return;
    l->ocupado = true;
    l->cancelando = false;
    // A cancelled cancellable stays cancelled: each capture has its own.
    g_clear_object(&l->cancelar);
    l->cancelar = g_cancellable_new();
    fp_device_capture(l->dispositivo, TRUE, l->cancelar, &Privado::capturado, l);
}

// The next attempt once this action has been fully wound up.
void FuenteLibfprint::Privado::despues(Lector* l, int esperaMs)
{
    FuenteLibfprint* q = l->fuente;
    l->descansando = esperaMs > 0;
    QPointer<FuenteLibfprint> guardia(q);
    QTimer::singleShot(esperaMs, q, [guardia, l] {
        if (!guardia || !guardia->d_->vivo(l))
            return;
        l->descansando = false;
        capturar(l);
    });
}

void FuenteLibfprint::Privado::averiado(Lector* l, const QString& motivo, const GError* e)
{
    FuenteLibfprint* q = l->fuente;
    // Said once while it lasts, not at every attempt.
    if (l->averia == motivo)
        return;
    l->averia = motivo;
    Q_EMIT q->error(mensajeDe(e));
    Q_EMIT q->estadoCambiado();
}

void FuenteLibfprint::Privado::abierto(GObject* origen, GAsyncResult* res, gpointer datos)
{
    auto* l = static_cast<Lector*>(datos);
    GError* e = nullptr;
    const bool ok = fp_device_open_finish(FP_DEVICE(origen), res, &e);
    l->ocupado = false;
    FuenteLibfprint* q = l->fuente;
    if (!ok) {
        const bool cancelado = g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (!cancelado) {
            l->perdido = true;
            averiado(l, QStringLiteral("no se pudo abrir el lector"), e);
        }
        g_clear_error(&e);
        return;
    }
    l->abierto = true;
    Q_EMIT q->estadoCambiado();
    capturar(l);
}

void FuenteLibfprint::Privado::capturado(GObject* origen, GAsyncResult* res, gpointer datos)
{
    auto* l = static_cast<Lector*>(datos);
    GError* e = nullptr;
    FpImage* img = fp_device_capture_finish(FP_DEVICE(origen), res, &e);
    l->ocupado = false;
    FuenteLibfprint* q = l->fuente;
    if (q->d_->deteniendo) {
        if (img)
            g_object_unref(img);
        g_clear_error(&e);
        return;
    }
    int esperaMs = 0;
    if (img) {
        ImagenLector imagen;
        imagen.lector = l->id;
        imagen.ancho = int(fp_image_get_width(img));
        imagen.alto = int(fp_image_get_height(img));
        gsize largo = 0;
        const guchar* datosImg = fp_image_get_data(img, &largo);
        imagen.pixeles = QByteArray(reinterpret_cast<const char*>(datosImg), qsizetype(largo));
        const double ppmm = fp_image_get_ppmm(img);
        // libfprint gives pixels per millimetre; most readers are 500 dpi.
        imagen.resolucion = ppmm > 0 ? int(std::lround(ppmm * 25.4)) : 0;
        g_object_unref(img);
        if (!l->averia.isEmpty()) {
            l->averia.clear();
            l->caliente = false;
            Q_EMIT q->estadoCambiado();
        }
        Q_EMIT q->lectorActivo(l->id);
        Q_EMIT q->imagen(imagen);
    } else if (g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        // Nobody wants a finger any more (or again, meanwhile).
    } else if (e && e->domain == FP_DEVICE_RETRY) {
        Q_EMIT q->reintento(pistaDe(e->code));
    } else if (g_error_matches(e, FP_DEVICE_ERROR, FP_DEVICE_ERROR_REMOVED)) {
        l->perdido = true;
        averiado(l, QStringLiteral("el lector se desconectó"), e);
        // A removed device must still be closed before it goes away.
        l->ocupado = true;
        fp_device_close(l->dispositivo, nullptr, &Privado::cerrado, l);
        g_clear_error(&e);
        return;
    } else if (g_error_matches(e, FP_DEVICE_ERROR, FP_DEVICE_ERROR_TOO_HOT)) {
        // libfprint stops a reader kept capturing too long; it cools while
        // it rests, then it is tried again.
        l->caliente = true;
        averiado(l, QStringLiteral("el lector se recalentó y descansa unos minutos; volverá a funcionar solo"), e);
        esperaMs = descansoMs;
    } else {
        averiado(l, QStringLiteral("el lector falla (%1)").arg(e ? e->code : -1), e);
        // Do not spin on a reader that keeps failing.
        esperaMs = 1000;
    }
    g_clear_error(&e);
    despues(l, esperaMs);
}

void FuenteLibfprint::Privado::cerrado(GObject* origen, GAsyncResult* res, gpointer datos)
{
    auto* l = static_cast<Lector*>(datos);
    GError* e = nullptr;
    fp_device_close_finish(FP_DEVICE(origen), res, &e);
    g_clear_error(&e);
    l->ocupado = false;
    l->abierto = false;
}

void FuenteLibfprint::Privado::temperatura(GObject* origen, GParamSpec*, gpointer datos)
{
    auto* l = static_cast<Lector*>(datos);
    // Cooled down before the rest is over: no need to wait for it.
    if (l->caliente && fp_device_get_temperature(FP_DEVICE(origen)) != FP_TEMPERATURE_HOT)
        despues(l, 0);
}

void FuenteLibfprint::Privado::dedo(GObject* origen, GParamSpec*, gpointer datos)
{
    auto* l = static_cast<Lector*>(datos);
    // Waiting for a finger again: whatever stopped it is over.
    if (l->averia.isEmpty() || l->perdido
        || !(fp_device_get_finger_status(FP_DEVICE(origen)) & FP_FINGER_STATUS_NEEDED))
        return;
    l->averia.clear();
    l->caliente = false;
    Q_EMIT l->fuente->estadoCambiado();
}

FuenteLibfprint::FuenteLibfprint(QObject* parent) : FuenteLector(parent), d_(std::make_unique<Privado>()) {}

FuenteLibfprint::~FuenteLibfprint() { detener(); }

void FuenteLibfprint::iniciar()
{
    if (d_->contexto)
        return;
    d_->deteniendo = false;
    // libfprint's asynchronous calls complete on GLib's main context, which
    // Qt's own dispatcher runs on Linux; a Qt built without it needs a pump.
    auto* despachador = QAbstractEventDispatcher::instance(thread());
    if (!despachador || !despachador->inherits("QEventDispatcherGlib")) {
        d_->bomba = new QTimer(this);
        d_->bomba->setInterval(10);
        connect(d_->bomba, &QTimer::timeout, this, [] {
            for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {
            }
        });
        d_->bomba->start();
    }
    d_->contexto = fp_context_new();
    GPtrArray* dispositivos = fp_context_get_devices(d_->contexto);
    for (guint i = 0; dispositivos && i < dispositivos->len; ++i) {
        auto* dev = FP_DEVICE(g_ptr_array_index(dispositivos, i));
        if (!fp_device_has_feature(dev, FP_DEVICE_FEATURE_CAPTURE))
            continue;
        auto l = std::make_unique<Privado::Lector>();
        l->fuente = this;
        l->dispositivo = FP_DEVICE(g_object_ref(dev));
        l->cancelar = g_cancellable_new();
        l->id = QStringLiteral("%1:%2").arg(QString::fromUtf8(fp_device_get_driver(dev)),
                                            QString::fromUtf8(fp_device_get_device_id(dev)));
        g_signal_connect(dev, "notify::temperature", G_CALLBACK(&Privado::temperatura), l.get());
        g_signal_connect(dev, "notify::finger-status", G_CALLBACK(&Privado::dedo), l.get());
        l->ocupado = true;
        fp_device_open(dev, l->cancelar, &Privado::abierto, l.get());
        d_->lectores.push_back(std::move(l));
    }
    Q_EMIT estadoCambiado();
}

void FuenteLibfprint::querer(bool si)
{
    if (d_->querido == si)
        return;
    d_->querido = si;
    for (auto& l : d_->lectores) {
        if (si)
            Privado::capturar(l.get());
        else if (l->ocupado && l->abierto && l->cancelar) {
            l->cancelando = true;
            g_cancellable_cancel(l->cancelar);
        }
    }
}

void FuenteLibfprint::detener()
{
    if (!d_->contexto)
        return;
    d_->deteniendo = true;
    for (auto& l : d_->lectores) {
        g_signal_handlers_disconnect_by_data(l->dispositivo, l.get());
        if (l->cancelar)
            g_cancellable_cancel(l->cancelar);
    }
    // Let the cancelled calls wind up before the readers are closed.
    QDeadlineTimer plazo(5000);
    auto ocupados = [this] {
        for (auto& l : d_->lectores)
            if (l->ocupado)
                return true;
        return false;
    };
    while (ocupados() && !plazo.hasExpired()) {
        if (!g_main_context_iteration(nullptr, FALSE))
            QThread::msleep(2);
    }
    bool colgado = false;
    for (auto& l : d_->lectores) {
        if (l->ocupado) {
            // Still busy after the time allowed: its call may yet come back,
            // so what it points at is left to the end of the process.
            colgado = true;
            (void)l.release();
            continue;
        }
        if (l->abierto) {
            GError* e = nullptr;
            fp_device_close_sync(l->dispositivo, nullptr, &e);
            g_clear_error(&e);
        }
        g_clear_object(&l->cancelar);
        g_clear_object(&l->dispositivo);
    }
    d_->lectores.clear();
    if (colgado)
        d_->contexto = nullptr;
    else
        g_clear_object(&d_->contexto);
    if (d_->bomba) {
        d_->bomba->deleteLater();
        d_->bomba = nullptr;
    }
}

QStringList FuenteLibfprint::lectores() const
{
    QStringList ids;
    for (auto& l : d_->lectores)
        if (!l->perdido && l->averia.isEmpty())
            ids << l->id;
    return ids;
}

QString FuenteLibfprint::averia() const
{
    for (auto& l : d_->lectores)
        if (!l->averia.isEmpty())
            return l->averia;
    return {};
}

bool FuenteLibfprint::capturando() const
{
    for (auto& l : d_->lectores)
        if (l->abierto && l->ocupado && !l->perdido)
            return true;
    return false;
}

bool FuenteLibfprint::esperandoDedo() const
{
    for (auto& l : d_->lectores)
        if (l->abierto && l->ocupado && !l->perdido && !l->cancelando &&
            (fp_device_get_finger_status(l->dispositivo) & FP_FINGER_STATUS_NEEDED))
            return true;
    return false;
}

}  // namespace kez

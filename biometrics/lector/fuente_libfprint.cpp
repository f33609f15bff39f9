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

}  // namespace

struct FuenteLibfprint::Privado {
    struct Lector {
        FuenteLibfprint* fuente = nullptr;
        FpDevice* dispositivo = nullptr;
        GCancellable* cancelar = nullptr;
        QString id;
        bool abierto = false;
        bool ocupado = false;  // an open or a capture is under way
        bool perdido = false;
        gulong senalDedo = 0;
    };

    FpContext* contexto = nullptr;
    std::vector<std::unique_ptr<Lector>> lectores;
    QTimer* bomba = nullptr;
    bool deteniendo = false;

    static void abierto(GObject* origen, GAsyncResult* res, gpointer datos);
    static void capturado(GObject* origen, GAsyncResult* res, gpointer datos);
    static void capturar(Lector* l);
};

void FuenteLibfprint::Privado::capturar(Lector* l)
{
    if (l->fuente->d_->deteniendo || l->perdido || !l->abierto)
        return;
    l->ocupado = true;
    fp_device_capture(l->dispositivo, TRUE, l->cancelar, &Privado::capturado, l);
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
        const QString m = mensajeDe(e);
        g_clear_error(&e);
        l->perdido = true;
        if (!cancelado) {
            Q_EMIT q->error(m);
            Q_EMIT q->estadoCambiado();
        }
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
        Q_EMIT q->lectorActivo(l->id);
        Q_EMIT q->imagen(imagen);
    } else if (g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_clear_error(&e);
        return;
    } else if (e && e->domain == FP_DEVICE_RETRY) {
        // A poor scan (no ridges found): the reader simply waits again.
    } else if (e && g_error_matches(e, FP_DEVICE_ERROR, FP_DEVICE_ERROR_REMOVED)) {
        l->perdido = true;
        Q_EMIT q->error(mensajeDe(e));
        Q_EMIT q->estadoCambiado();
        g_clear_error(&e);
        return;
    } else {
        Q_EMIT q->error(mensajeDe(e));
        // Do not spin on a reader that keeps failing.
        esperaMs = 1000;
    }
    g_clear_error(&e);
    // A new action is started once this one has been fully wound up.
    QPointer<FuenteLibfprint> guardia(q);
    QTimer::singleShot(esperaMs, q, [guardia, l] {
        if (guardia)
            capturar(l);
    });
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
        l->ocupado = true;
        fp_device_open(dev, l->cancelar, &Privado::abierto, l.get());
        d_->lectores.push_back(std::move(l));
    }
    Q_EMIT estadoCambiado();
}

void FuenteLibfprint::detener()
{
    if (!d_->contexto)
        return;
    d_->deteniendo = true;
    for (auto& l : d_->lectores)
        g_cancellable_cancel(l->cancelar);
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
        if (!l->perdido)
            ids << l->id;
    return ids;
}

bool FuenteLibfprint::esperandoDedo() const
{
    for (auto& l : d_->lectores)
        if (l->abierto && l->ocupado && !l->perdido &&
            (fp_device_get_finger_status(l->dispositivo) & FP_FINGER_STATUS_NEEDED))
            return true;
    return false;
}

}  // namespace kez

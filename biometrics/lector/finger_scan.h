#pragma once
// The live fingerprint reader as the capture windows see it: one service,
// created at start-up, that captures continuously on every reader found and
// hands each image, as an 8-bit grey BMP at 500 dpi, to the one window that
// has attached itself. The reader library sits behind `FuenteLector`.

#include "biometrics/wsq/wsq.h"

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kez {

// The texts of the reader errors. Status codes: negative is an error; the
// known codes have fixed texts, any other negative code is its own text.
QString textoEstadoLector(int codigo);
// "ScanMan error:\r\tCode = %d\r\tDescription = %s".
QString mensajeErrorLector(int codigo, const QString& descripcion);
inline constexpr auto kTipoParametroIncorrecto = "ScanMan parameter is of wrong type";
inline constexpr auto kBeforeScanSinAsignar = "BeforeScan not Attached";
inline constexpr auto kAfterScanSinAsignar = "AfterScan not Attached";

// One image as a reader delivers it: rows top to bottom, no padding.
struct ImagenLector {
    QString lector;  // identifier of the reader
    int ancho = 0;
    int alto = 0;
    QByteArray pixeles;  // ancho x alto bytes of 8-bit grey
    int resolucion = 0;  // dots per inch the reader reports (0: unknown)
};

// The capture image at 500 dpi: height and width each divided by
// resolucion/500 and rounded half to even, the width then raised to a
// multiple of 4; nearest-neighbour sampling with the same rounding, kept
// inside the source. A resolution of 0 or less is taken as 500.
wsq::Image reescalarA500(const ImagenLector& imagen, int resolucion);

// The lines of "ScannerConfig.CFG" (identifier=resolution); missing file:
// empty list.
QMap<QString, QString> leerScannerConfig(const QString& archivo);

// A reader library. It finds the readers, captures on each while a window
// wants a finger and delivers the images on the user-interface thread.
class FuenteLector : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FuenteLector() override = default;

    // Finds and opens the readers (asynchronous).
    virtual void iniciar() = 0;
    // A window wants a finger (true) or none does: the readers capture only
    // meanwhile, and rest (and stay cool) otherwise.
    virtual void querer(bool si) = 0;
    // Stops capturing and closes every reader; returns when they are closed.
    virtual void detener() = 0;
    // Readers usable now, by identifier.
    virtual QStringList lectores() const = 0;
    // Why a reader found is not usable now (overheated, removed, failing),
    // in Spanish; empty when none is out of order.
    virtual QString averia() const = 0;
    // True while some reader has a capture under way.
    virtual bool capturando() const = 0;
    // True once some reader waits for a finger (an image sent now is taken).
    virtual bool esperandoDedo() const = 0;

Q_SIGNALS:
    void imagen(const kez::ImagenLector& imagen);
    // A reader announced itself (it is the one delivering next).
    void lectorActivo(const QString& lector);
    // Readers found, lost or failing: the status text has changed.
    void estadoCambiado();
    // A reader failed: the error in the reader-error format.
    void error(const QString& mensaje);
    // The reader wants the finger again (a poor scan): what to tell the
    // operator.
    void reintento(const QString& pista);
};

// `CaptureEnabled` as the windows set and read it: a flag whose changes the
// service follows, so the readers capture only while it is on.
class HabilitacionCaptura {
public:
    explicit HabilitacionCaptura(std::function<void(bool)> alCambiar) : alCambiar_(std::move(alCambiar)) {}
    HabilitacionCaptura(const HabilitacionCaptura&) = default;
    HabilitacionCaptura& operator=(const HabilitacionCaptura& otra) { return *this = bool(otra); }
    HabilitacionCaptura& operator=(bool si)
    {
        if (si != si_) {
            si_ = si;
            if (alCambiar_)
                alCambiar_(si);
        }
        return *this;
    }
    operator bool() const { return si_; }

private:
    bool si_ = false;
    std::function<void(bool)> alCambiar_;
};

// The capture service. Exactly one window at a time attaches itself by
// setting both handlers and `CaptureEnabled`; the readers capture only while
// it is set, and images arriving while it is not are dropped.
class TFingerScan : public QObject {
    Q_OBJECT
public:
    // Supplies the stream that receives the next image; a null stream
    // refuses the image (the window is busy) and it is dropped. A stream that
    // is not open is opened read-write.
    using BeforeScanFn = std::function<std::unique_ptr<QIODevice>()>;
    // Receives the filled stream, positioned at its end, and owns it.
    using AfterScanFn = std::function<void(std::unique_ptr<QIODevice>)>;

    // The reader library: libfprint unless another one is given. The
    // service takes it over and starts it; "ScannerConfig.CFG" is read from
    // `carpeta` (the program folder).
    explicit TFingerScan(const QString& carpeta, std::unique_ptr<FuenteLector> fuente = {},
                         QObject* parent = nullptr);
    ~TFingerScan() override;

    BeforeScanFn BeforeScan;
    AfterScanFn AfterScan;
    HabilitacionCaptura CaptureEnabled{[this](bool si) {
        if (fuente_)
            fuente_->querer(si);
    }};
    QString ScannerId;   // reader of the last image
    int Resolution = 0;  // dots per inch used for the last image
    QMap<QString, QString> ScannerConfig;

    // Attaches a window's two handlers and enables capture; Desconectar
    // clears both and disables it.
    void Conectar(BeforeScanFn antes, AfterScanFn despues);
    void Desconectar();

    // Whether some reader is usable, and the text every status shows
    // ("Lector ... listo", or that live capture is unavailable and why).
    bool Disponible() const;
    QString Estado() const;

    // The pipeline for one image: what the reader library calls. Returns
    // the error text when the image was lost for want of a handler.
    QString procesar(const ImagenLector& imagen);

    FuenteLector* fuente() const { return fuente_.get(); }

Q_SIGNALS:
    // The status text changed (readers found or lost, reader errors).
    void estadoCambiado(const QString& estado);
    // An image was lost: handler missing, or a reader error (in the
    // reader-error format, for the log).
    void error(const QString& mensaje);
    // The reader wants the finger again: the hint for the operator.
    void pista(const QString& texto);

private:
    std::unique_ptr<FuenteLector> fuente_;
};

// The flips of the live-scanner settings ("flip_hor", "flip_ver").
void voltearHuella(wsq::Image& imagen, bool horizontal, bool vertical);

}  // namespace kez

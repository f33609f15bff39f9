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

// A reader library. It finds the readers, keeps capturing on each and
// delivers the images on the user-interface thread.
class FuenteLector : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FuenteLector() override = default;

    // Finds the readers and starts capturing on each (asynchronous).
    virtual void iniciar() = 0;
    // Stops capturing and closes every reader; returns when they are closed.
    virtual void detener() = 0;
    // Readers capturing now, by identifier.
    virtual QStringList lectores() const = 0;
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
};

// The capture service. Exactly one window at a time attaches itself by
// setting both handlers and `CaptureEnabled`; images arriving while capture
// is disabled are dropped.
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
    bool CaptureEnabled = false;
    QString ScannerId;   // reader of the last image
    int Resolution = 0;  // dots per inch used for the last image
    QMap<QString, QString> ScannerConfig;

    // Attaches a window's two handlers and enables capture; Desconectar
    // clears both and disables it.
    void Conectar(BeforeScanFn antes, AfterScanFn despues);
    void Desconectar();

    // Whether some reader is there, and the text a capture window shows
    // ("Lector ... listo" or why live capture is unavailable).
    bool Disponible() const;
    QString Estado() const;

    // The pipeline for one image: what the reader library calls. Returns
    // the error text when the image was lost for want of a handler.
    QString procesar(const ImagenLector& imagen);

    FuenteLector* fuente() const { return fuente_.get(); }

Q_SIGNALS:
    // The status text changed (readers found or lost, reader errors).
    void estadoCambiado(const QString& estado);
    // An image was lost: handler missing, or a reader error.
    void error(const QString& mensaje);

private:
    std::unique_ptr<FuenteLector> fuente_;
    QString ultimoError_;
};

// The flips of the live-scanner settings ("flip_hor", "flip_ver").
void voltearHuella(wsq::Image& imagen, bool horizontal, bool vertical);

}  // namespace kez

#pragma once
// libfprint's virtual image reader for tests. Constructing it points the
// environment variable FP_VIRTUAL_IMAGE at a socket in a temporary folder;
// build the capture service after it, so the reader is found. Images are
// real fingers: libfprint looks for minutiae and drops blank ones.

#include "biometrics/wsq/wsq.h"

#include <QLocalSocket>

#include <chrono>
#include <QString>
#include <QTemporaryDir>

namespace kez {
class TFingerScan;
}

namespace kez::prueba {

class LectorVirtual {
public:
    LectorVirtual();
    ~LectorVirtual();

    QString socket() const;
    // The identifier the capture service gives this reader.
    static QString identificador();

    // Waits, with events running, until the service's reader waits for a
    // finger, then writes width, height and pixels to the socket. False on
    // time-out or when the socket cannot be reached.
    bool enviar(TFingerScan& servicio, const wsq::Image& imagen, int esperaMs = 15000);
    // The reader fails with this libfprint device error (FpDeviceError), as
    // a broken reader would.
    bool enviarError(TFingerScan& servicio, int codigo, int esperaMs = 15000);
    // The reader asks for the finger again with this retry code
    // (FpDeviceRetry), as after a poor scan.
    bool enviarReintento(TFingerScan& servicio, int codigo, int esperaMs = 15000);

    // Moves forward the clock libfprint's heat model reads (GLib's
    // monotonic clock as libfprint sees it): minutes of program time with
    // no minutes of waiting.
    static void adelantarReloj(std::chrono::seconds cuanto);

    // A finger of tests/fixtures/fingerprints (a PGM name), optionally cut
    // or padded to ancho x alto (centred, white around).
    static wsq::Image huella(const QString& nombre = QStringLiteral("finger-a.pgm"), int ancho = 0,
                             int alto = 0);

private:
    bool conectar(int esperaMs);
    bool escribir(TFingerScan& servicio, const QByteArray& datos, int esperaMs);
    QTemporaryDir carpeta_;
    QLocalSocket socket_;
    const void* servicio_ = nullptr;
};

}  // namespace kez::prueba

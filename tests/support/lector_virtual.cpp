#include "tests/support/lector_virtual.h"

#include "biometrics/imagen_gris.h"
#include "biometrics/lector/finger_scan.h"

#include <QFile>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <ctime>

namespace {
std::atomic<std::int64_t> adelantoUs{0};
}  // namespace

// libfprint reads its heat model's clock through this GLib call; defined in
// the test program (exported, see the build), it is found before GLib's own.
// GLib's main loop keeps its own clock.
extern "C" __attribute__((visibility("default"))) std::int64_t g_get_monotonic_time()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000 + adelantoUs.load();
}

namespace kez::prueba {

void LectorVirtual::adelantarReloj(std::chrono::seconds cuanto)
{
    adelantoUs += std::int64_t(std::chrono::duration_cast<std::chrono::microseconds>(cuanto).count());
}

LectorVirtual::LectorVirtual()
{
    qputenv("FP_VIRTUAL_IMAGE", socket().toLocal8Bit());
}

LectorVirtual::~LectorVirtual()
{
    socket_.abort();
    qunsetenv("FP_VIRTUAL_IMAGE");
}

QString LectorVirtual::socket() const { return carpeta_.filePath(QStringLiteral("lector.sock")); }

QString LectorVirtual::identificador() { return QStringLiteral("virtual_image:0"); }

bool LectorVirtual::conectar(int esperaMs)
{
    if (socket_.state() == QLocalSocket::ConnectedState)
        return true;
    socket_.abort();
    socket_.connectToServer(socket());
    return QTest::qWaitFor([this] { return socket_.state() == QLocalSocket::ConnectedState; }, esperaMs);
}

bool LectorVirtual::escribir(TFingerScan& servicio, const QByteArray& datos, int esperaMs)
{
    // One connection per service: the reader takes one client at a time and
    // a new service opens a new reader.
    if (servicio_ != &servicio) {
        socket_.abort();
        servicio_ = &servicio;
    }
    if (!QTest::qWaitFor([&] { return servicio.fuente() && servicio.fuente()->esperandoDedo(); }, esperaMs))
        return false;
    if (!conectar(esperaMs))
        return false;
    socket_.write(datos);
    return QTest::qWaitFor([this] { return socket_.bytesToWrite() == 0; }, esperaMs);
}

bool LectorVirtual::enviar(TFingerScan& servicio, const wsq::Image& imagen, int esperaMs)
{
    // Width and height as two native ints, then the rows.
    const qint32 cabecera[2] = {imagen.width, imagen.height};
    QByteArray datos(reinterpret_cast<const char*>(cabecera), sizeof cabecera);
    datos.append(reinterpret_cast<const char*>(imagen.pixels.data()), qsizetype(imagen.pixels.size()));
    return escribir(servicio, datos, esperaMs);
}

bool LectorVirtual::enviarError(TFingerScan& servicio, int codigo, int esperaMs)
{
    // A width of -2 is the reader's fatal error, its code in the height.
    const qint32 cabecera[2] = {-2, codigo};
    return escribir(servicio, QByteArray(reinterpret_cast<const char*>(cabecera), sizeof cabecera), esperaMs);
}

bool LectorVirtual::enviarReintento(TFingerScan& servicio, int codigo, int esperaMs)
{
    // A width of -1 is the reader's retry, its code in the height.
    const qint32 cabecera[2] = {-1, codigo};
    return escribir(servicio, QByteArray(reinterpret_cast<const char*>(cabecera), sizeof cabecera), esperaMs);
}

wsq::Image LectorVirtual::huella(const QString& nombre, int ancho, int alto)
{
    wsq::Image img;
    QFile f(QStringLiteral(KEZ_FIXTURES_DIR "/fingerprints/") + nombre);
    if (!f.open(QIODevice::ReadOnly) || !leerPgm(f.readAll(), img))
        return {};
    if (ancho <= 0 && alto <= 0)
        return img;
    if (ancho <= 0)
        ancho = img.width;
    if (alto <= 0)
        alto = img.height;
    wsq::Image salida;
    salida.width = ancho;
    salida.height = alto;
    salida.pixels.assign(std::size_t(ancho) * alto, 255);
    const int dx = (ancho - img.width) / 2, dy = (alto - img.height) / 2;
    for (int y = 0; y < alto; ++y) {
        const int sy = y - dy;
        if (sy < 0 || sy >= img.height)
            continue;
        for (int x = 0; x < ancho; ++x) {
            const int sx = x - dx;
            if (sx >= 0 && sx < img.width)
                salida.pixels[std::size_t(y) * ancho + x] = img.pixels[std::size_t(sy) * img.width + sx];
        }
    }
    return salida;
}

}  // namespace kez::prueba

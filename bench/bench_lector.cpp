// Figures of the live reader and the operator's verification:
//   kez-bench-lector [repetitions, default 200]
#include "biometrics/bioverif/verificacion.h"
#include "biometrics/lector/finger_scan.h"
#include "bench/metas.h"
#include "services/servicios_kez.h"
#include "tests/support/doble_central.h"
#include "tests/support/lector_virtual.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace kez;
using kez::prueba::DobleCentral;
using namespace kez::bench;

namespace {

// The central unit in a thread of its own, as a real server would be.
class HiloDoble : public QThread {
public:
    std::atomic<int> puerto{0};
    // Runs on the new thread, so the double and its listening socket are created there and
    // answered by that thread's event loop. The double is set to answer VerificarHuella with the
    // result 12345.
    void run() override
    {
        DobleCentral d;
        d.escuchar();
        d.soap(QStringLiteral("VerificarHuella"),
               DobleCentral::respuestaSoap(d.base(), QStringLiteral("VerificarHuella"),
                                           {{QStringLiteral("VerificarHuellaResult"), QStringLiteral("12345")}}));
        // Published only after the answer is registered, so main never sends a request the double
        // has no answer for.
        puerto = d.puerto();
        // Blocks until main calls hilo.quit(); the double is destroyed when run returns.
        exec();
    }
};

// Copies the grey pixels of the sample byte for byte into a reader image with a fixed reader name;
// res is the resolution the image claims to have.
ImagenLector cruda(const wsq::Image& w, int res)
{
    ImagenLector i;
    i.lector = QStringLiteral("bench:0");
    i.ancho = w.width;
    i.alto = w.height;
    i.pixeles = QByteArray(reinterpret_cast<const char*>(w.pixels.data()), qsizetype(w.pixels.size()));
    i.resolucion = res;
    return i;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A given count below 1, or one atoi cannot read (0), becomes 1; with no argument the count is
    // 200.
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    QTemporaryDir carpeta;
    Metas metas;

    // 1. The pipeline alone: rescale, BMP, handler.
    {
        // Removed from this process's environment, so this section does not inherit it from the
        // shell.
        qunsetenv("FP_VIRTUAL_IMAGE");
        TFingerScan servicio(carpeta.path());
        qsizetype bytes = 0;
        int entregados = 0;
        // The first callable makes the device each BMP is written to, here a memory buffer; the
        // second receives it, and only its size and the delivery are counted.
        servicio.Conectar([] { return std::make_unique<QBuffer>(); }, [&](std::unique_ptr<QIODevice> f) {
            bytes += f->size();
            ++entregados;
        });
        struct Caso {
            const char* nombre;
            int ancho, alto, res;
        };
        // The third case passes 0 x 0, and its label gives the sample's own 545 x 497 size.
        for (const Caso c : {Caso{"416x416 a 500 ppp", 416, 416, 500}, Caso{"800x750 a 1000 ppp", 800, 750, 1000},
                             Caso{"545x497 a 500 ppp", 0, 0, 500}}) {
            const ImagenLector img = cruda(prueba::LectorVirtual::huella(QStringLiteral("finger-a.pgm"), c.ancho, c.alto), c.res);
            std::vector<double> t;
            QString rechazo;
            entregados = 0;
            // Stops at the first refusal, so a refused image is not timed again and again.
            for (int i = 0; i < n && rechazo.isEmpty(); ++i)
                t.push_back(medirMs(Reloj::Cpu, [&] { rechazo = servicio.procesar(img); }));
            char que[120];
            // A refused image is a failure of the run, not a figure.
            std::snprintf(que, sizeof que, "captura %s: cada imagen entregada como BMP", c.nombre);
            // With n = 200, this needs no refusal and exactly 200 handler calls for this case,
            // which is why entregados was reset above.
            if (!metas.exigir(que, rechazo.isEmpty() && entregados == n)) {
                std::printf("  rechazada: %s\n", qPrintable(rechazo));
                continue;
            }
            std::snprintf(que, sizeof que, "captura -> BMP entregado, %s, mediana", c.nombre);
            metas.menor(que, mediana(t), 20, "ms", Reloj::Cpu);
        }
    }

    // 2. Through libfprint's virtual reader: socket, libfprint's own
    // checks (minutiae), then the pipeline.
    {
        prueba::LectorVirtual lector;
        TFingerScan servicio(carpeta.path());
        int recibidas = 0;
        servicio.Conectar([] { return std::make_unique<QBuffer>(); }, [&](std::unique_ptr<QIODevice>) { ++recibidas; });
        const wsq::Image dedo = prueba::LectorVirtual::huella(QStringLiteral("finger-a.pgm"), 416, 416);
        std::vector<double> t;
        // Capped at 20 because each capture goes through the socket and may wait up to 15 s twice.
        const int m = std::min(n, 20);
        for (int i = 0; i < m; ++i) {
            // Each capture waits, for up to 15 s, until the reader's source reports that it is
            // waiting for a finger; a timeout ends the loop early.
            if (!QTest::qWaitFor([&] { return servicio.fuente()->esperandoDedo(); }, 15000))
                break;
            QElapsedTimer r;
            r.start();
            // A snapshot taken before sending, so the wait below is satisfied only by this
            // capture's delivery.
            const int antes = recibidas;
            if (!lector.enviar(servicio, dedo) || !QTest::qWaitFor([&] { return recibidas > antes; }, 15000))
                break;
            // Wall-clock time from sending the finger to receiving the BMP, including the socket
            // and libfprint.
            t.push_back(r.nsecsElapsed() / 1e6);
        }
        // Fails when either wait broke the loop, since that leaves fewer than m figures.
        metas.exigir("lector virtual (libfprint): cada captura entregada", int(t.size()) == m);
        metas.menor("lector virtual (libfprint) -> BMP entregado, 416x416, mediana", mediana(t), 1000, "ms");
    }

    // 3. Verification: flip, WSQ, Base64, VerificarHuella on loopback.
    {
        HiloDoble hilo;
        hilo.start();
        // Polls every 5 ms until the double thread publishes its port.
        while (!hilo.puerto)
            QThread::msleep(5);
        AjustesHttp http;
        http.esperaMs = 10000;
        const ConfigServicios cfg =
            ConfigServicios::deRaiz(QStringLiteral("http://127.0.0.1:%1/").arg(int(hilo.puerto)), http);
        const ImagenLector img = cruda(prueba::LectorVirtual::huella(QStringLiteral("finger-a.pgm"), 416, 416), 500);
        // The BMP is made once, through the same capture pipeline, by a separate service; seek(0)
        // makes readAll return the whole buffer whatever its position.
        const QByteArray bmp = [&] {
            TFingerScan s(carpeta.path());
            QByteArray b;
            s.Conectar([] { return std::make_unique<QBuffer>(); }, [&](std::unique_ptr<QIODevice> f) {
                f->seek(0);
                b = f->readAll();
            });
            s.procesar(img);
            return b;
        }();
        std::vector<double> prep, ida;
        const int m = std::min(n, 50);
        for (int i = 0; i < m; ++i) {
            QElapsedTimer r;
            r.start();
            wsq::Image w;
            huellaParaVerificar(bmp, true, false, w);
            const QString texto = wsqBase64(w);
            // Preparation time is taken before the call; ida reads the same timer later, so it
            // includes the preparation.
            prep.push_back(r.nsecsElapsed() / 1e6);
            const auto res = GetBioKEZSoap(cfg)->VerificarHuella(QStringLiteral("operador"), texto);
            // On a failed call the loop ends, and the medians cover only the earlier rounds.
            if (!res.ok()) {
                metas.exigir("verificación: VerificarHuella responde", false);
                std::printf("error: %s\n", qPrintable(res.error));
                break;
            }
            ida.push_back(r.nsecsElapsed() / 1e6);
        }
        metas.menor("verificación: volteo + WSQ + Base64, mediana", mediana(prep), 100, "ms");
        metas.menor("verificación con VerificarHuella en loopback, mediana", mediana(ida), 200, "ms");
        // quit ends exec in run, and wait joins the thread before hilo is destroyed.
        hilo.quit();
        hilo.wait();
    }
    return metas.salida();
}

// The ten-finger capture, wall-clock medians (they include painting):
//   kez-bench-captura [repeticiones]
// - a captured 500-dpi BMP to its box shown with its grade (flip, write,
//   fit, NFIQ, labels, repaint), per sample finger;
// - the save of ten fingers (ten WSQ encodes and the archive);
// - the card composed from ten fingers and rendered to PDF.
// Every figure is printed with its goal; the exit code is 1 when one is missed.
#include "bench/instalacion_bench.h"
#include "bench/metas.h"
#include "biometrics/captura/captura_plano.h"
#include "biometrics/captura/ui/tflivescanplano.h"
#include "biometrics/ficha/ficha.h"
#include "biometrics/imagen_gris.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/tdm.h"
#include "windows/informes/rp_ficha.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kez;
using namespace kez::bench;

namespace {

// Reads the whole file, or returns an empty array when it cannot be opened, so a missing fixture
// reaches leerPgm as empty input rather than stopping here.
QByteArray leer(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    DialogosGuion dialogos;
    Dialogos::instalar(&dialogos);
    // Repetitions come from the first argument, 20 without one; toInt gives 0 for text that is not
    // a number, which std::max raises to 1, so "abc" runs once.
    const int veces = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 20;
    QTemporaryDir dir;
    const QString carpeta = prepararCarpetaBench(dir);
    // The program folder is set before Tdm is built and before enCarpeta names the files written
    // below.
    fijarCarpetaPrograma(carpeta);
    QFile::copy(QStringLiteral(KEZ_SOURCE_DIR "/instalacion/demo/fmodelo.bemepe"),
                carpeta + QStringLiteral("instalacion/fmodelo.bemepe"));
    Tdm dm(carpeta);
    dm.dmCreate();
    // Stores flip_hor as "S" before the capture window is made, so every timed capture runs with
    // that setting.
    dm.GuardarConfig(QStringLiteral("flip_hor"), QStringLiteral("S"));
    Metas metas;

    std::vector<QByteArray> bmps;
    for (const char* m : {"finger-a.pgm", "finger-b.pgm", "finger-c.pgm"}) {
        wsq::Image img;
        leerPgm(leer(QStringLiteral(KEZ_SOURCE_DIR "/tests/fixtures/fingerprints/") + QLatin1String(m)), img);
        // As the reader layer hands it over: width a multiple of 4.
        wsq::Image ancho4{(img.width + 3) / 4 * 4, img.height, {}};
        // The padded image starts all white (255) and rows are then copied in at the wider stride,
        // so a 397-pixel row becomes 400 with its last 3 pixels white.
        ancho4.pixels.resize(std::size_t(ancho4.width) * ancho4.height, 255);
        for (int y = 0; y < img.height; ++y)
            std::copy_n(&img.pixels[std::size_t(y) * img.width], img.width,
                        &ancho4.pixels[std::size_t(y) * ancho4.width]);
        bmps.push_back(escribirBmpGris(ancho4));
    }

    TFLiveScanPlano w(dm);
    w.show();
    // Lets the show be handled before any timing starts, so the first repetition does not pay for
    // it.
    QApplication::processEvents();
    const char* nombres[] = {"finger-a", "finger-b", "finger-c"};
    for (std::size_t i = 0; i < bmps.size(); ++i) {
        std::vector<double> t;
        for (int r = 0; r < veces; ++r) {
            // Fingers are numbered from 1 while FingerStatus is indexed from 0: sample i goes to
            // finger i + 1 and its grade is read at FingerStatus[i].
            w.SeleccionarDedo(int(i) + 1);
            QElapsedTimer reloj;
            reloj.start();
            w.AfterScan(bmps[i]);
            // repaint paints at once instead of queueing, so the painting falls inside the
            // measured time.
            w.repaint();
            t.push_back(reloj.nsecsElapsed() / 1e6);
        }
        char que[120];
        std::snprintf(que, sizeof que, "captura -> recuadro con su grado (%s): graduada", nombres[i]);
        metas.exigir(que, w.FingerStatus[i].quality > 0);
        std::snprintf(que, sizeof que, "captura -> recuadro con su grado (%s, grado %d), mediana", nombres[i],
                      w.FingerStatus[i].quality);
        metas.menor(que, mediana(t), 250, "ms");
    }
    // Ten finger files cycle through the three samples: n = 1..10 gives (n - 1) % 3 =
    // 0,1,2,0,1,2,0,1,2,0, so a, b, c, a and so on.
    for (int n = 1; n <= 10; ++n) {
        QFile f(enCarpeta(nombreBmpDedo(n)));
        f.open(QIODevice::WriteOnly);
        f.write(bmps[std::size_t(n - 1) % bmps.size()]);
    }

    std::vector<double> grabar;
    for (int r = 0; r < veces; ++r) {
        QElapsedTimer reloj;
        reloj.start();
        const ResultadoGrabacion g = grabarDedos(enCarpeta(QStringLiteral("dedos.zip")), {});
        grabar.push_back(reloj.nsecsElapsed() / 1e6);
        // The first failed save prints its state and ends with the results so far; the zip size
        // and median below are reached only when every run succeeded.
        if (!metas.exigir("grabar diez dedos: sin error", g.ok)) {
            std::printf("error: %s\n", qPrintable(g.estado));
            return metas.salida();
        }
    }
    metas.dato("grabar diez dedos: tamaño del zip", QFile(enCarpeta(QStringLiteral("dedos.zip"))).size() / 1024.0, "KB");
    metas.menor("grabar diez dedos (10 WSQ + zip), mediana", mediana(grabar), 1000, "ms");

    std::vector<double> ficha;
    const QString modelo = archivoFichaModelo(carpeta);
    // Card runs are a quarter of the repetitions but at least 3: 20 gives 5, 4 gives 3.
    for (int r = 0; r < std::max(3, veces / 4); ++r) {
        QElapsedTimer reloj;
        reloj.start();
        QString error;
        bool ok = ComposeCard(enCarpeta(QStringLiteral("ficha.bmp")), enCarpeta(QStringLiteral("dedo")), modelo,
                              &error);
        TrpFicha rp;
        // The && chain skips each later step once one fails, so error keeps the message of the
        // first failure.
        ok = ok && rp.SetImageFile(enCarpeta(QStringLiteral("ficha.bmp")), &error);
        rp.SetCaption(QStringLiteral("Ped:1 Reg:1"));
        ok = ok && rp.ImprimirPdf(enCarpeta(QStringLiteral("ficha.pdf")), &error);
        ficha.push_back(reloj.nsecsElapsed() / 1e6);
        if (!metas.exigir("componer la ficha y pasarla a PDF: sin error", ok)) {
            std::printf("error: %s\n", qPrintable(error));
            return metas.salida();
        }
    }
    metas.menor("componer la ficha y pasarla a PDF, mediana", mediana(ficha), 2000, "ms");
    w.hide();
    return metas.salida();
}

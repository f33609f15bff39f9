// What the program does on its reception timer, as a process of its own for
// the crash test to kill: the data module made as main() makes it, one tick
// of the program's timer (a short interval instead of minutes), out.
//   pasada_recepcion PROGRAM_FOLDER
// Exit 0 after a pass; the scripted answerer's texts go to stderr.
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/formatos.h"
#include "exchange/tsmime.h"
#include "imaging/reglas/reglas_imagen.h"
#include "store/tdm.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

using namespace kez;

int main(int argc, char* argv[])
{
    fijarFormatos();
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    fijarCarpetaPrograma(carpeta);
    DialogosGuion dialogos;
    Dialogos::instalar(&dialogos);
    int r = 0;
    {
        Tdm dm(carpeta);
        dm.reglasImagen = {&CheckCardImage, &CheckDocumentImage};
        instalarCorreo(dm);
        if (!dm.dmCreate())
            r = 3;
        else {
            // The status line and the activity report, for the test's eyes.
            const auto escribir = [](const QString& t) { std::fprintf(stderr, "%s\n", t.toUtf8().constData()); };
            dm.ventanasRespuestas.agregarReporte = escribir;
            if (auto* reg = dynamic_cast<TSMimeReg*>(dm.correo.get()))
                reg->pantalla.MostrarEstado = escribir;
            // After the first tick's pass (later ticks during it find the
            // mailbox busy and return at once).
            QObject::connect(&dm.timerRecepcion, &QTimer::timeout, &app, [&] {
                if (dm.CorreoLibre) {
                    dm.timerRecepcion.stop();
                    app.quit();
                }
            });
            dm.timerRecepcion.start(10);
            app.exec();
        }
    }
    for (const QString& t : dialogos.textos())
        std::fprintf(stderr, "%s\n", t.toUtf8().constData());
    Dialogos::instalar(nullptr);
    return r;
}

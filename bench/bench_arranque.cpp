// The program's start as the entry runs it, in a given program folder:
// prints the resident memory once the main window is shown, then closes.
//   kez-bench-arranque CARPETA [cambiar]
// With "cambiar" one setting is stored before the close, so the close makes
// the store's backup; it prints when the window was gone ("oculto MS") and
// when the process was done with its close ("terminado MS"), both counted
// from the close request (wall-clock).
#include "app/tfmenu.h"
#include "common/carpeta.h"
#include "common/formatos.h"
#include "common/ui/dialogos_qt.h"
#include "store/tdm.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace kez;

int main(int argc, char* argv[])
{
    fijarFormatos();
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool cambiar = argc > 2 && qstrcmp(argv[2], "cambiar") == 0;
    fijarCarpetaPrograma(QString::fromLocal8Bit(argv[1]));
    DialogosGuion dialogos;
    Dialogos::instalar(&dialogos);
    QElapsedTimer cierre;
    {
        auto dm = std::make_unique<Tdm>(carpetaPrograma());
        dm->dmCreate();
        TFMenu menu(*dm, {});
        menu.show();
        QTimer::singleShot(0, &menu, [&] {
            QFile estado(QStringLiteral("/proc/self/status"));
            estado.open(QIODevice::ReadOnly);
            QByteArray rss;
            for (const QByteArray& l : estado.readAll().split('\n'))
                if (l.startsWith("VmRSS:"))
                    rss = l.mid(6).trimmed();
            std::printf("mostrado %s\n", rss.constData());
            std::fflush(stdout);
            if (cambiar)
                dm->GuardarConfig(QStringLiteral("kez_bench"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
            cierre.start();
            menu.close();
            if (cambiar) {
                std::printf("oculto %.2f %d\n", cierre.nsecsElapsed() / 1e6, menu.isVisible() ? 1 : 0);
                std::fflush(stdout);
            }
        });
        app.exec();
        // As the entry does: the windows go, then the data module closes.
    }
    if (cambiar) {
        std::printf("terminado %.2f\n", cierre.nsecsElapsed() / 1e6);
        std::fflush(stdout);
    }
    return 0;
}

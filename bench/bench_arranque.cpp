// The program's start as the entry runs it, in a given program folder:
// prints the resident memory once the main window is shown, then closes.
#include "app/tfmenu.h"
#include "common/carpeta.h"
#include "common/formatos.h"
#include "common/ui/dialogos_qt.h"
#include "store/tdm.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

using namespace kez;

int main(int argc, char* argv[])
{
    fijarFormatos();
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    fijarCarpetaPrograma(QString::fromLocal8Bit(argv[1]));
    DialogosGuion dialogos;
    Dialogos::instalar(&dialogos);
    Tdm dm(carpetaPrograma());
    dm.dmCreate();
    TFMenu menu(dm, {});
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
        menu.close();
    });
    return app.exec();
}

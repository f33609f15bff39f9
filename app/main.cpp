// KEZ Regional: entry of the program.
#include "app/aplicacion.h"
#include "app/instancia_unica.h"
#include "app/tfmenu.h"
#include "common/carpeta.h"
#include "common/formatos.h"
#include "common/ui/dialogos_qt.h"
#include "imaging/reglas/reglas_imagen.h"
#include "exchange/tsmime.h"
#include "store/tdm.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

using namespace kez;

int main(int argc, char* argv[])
{
    fijarFormatos();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KEZ - Regional"));
    QApplication::setApplicationDisplayName(QStringLiteral("KEZ - Regional"));

    // Standard buttons and dialogs in Spanish, whatever the machine's locale.
    QTranslator traductor;
    instalarTraduccionEspanol(traductor);

    fijarCarpetaPrograma(QApplication::applicationDirPath());

    InstanciaUnica instancia(carpetaPrograma());
    if (instancia.yaEnEjecucion())
        return 0;

    DialogosQt dialogos;
    Dialogos::instalar(&dialogos);

    Tdm dm(carpetaPrograma());
    dm.reglasImagen = {&CheckCardImage, &CheckDocumentImage};
    instalarCorreo(dm);
    dm.dmCreate();
    if (dialogos.terminacionPedida())
        return 1;

    Aplicacion aplicacion(dm);
    TFMenu& menu = aplicacion.menu();
    dialogos.setVentanaPrincipal(&menu);
    QObject::connect(&instancia, &InstanciaUnica::otraInstancia, &menu, &TFMenu::traerAlFrente);
    // Without a window manager the maximized state is not honoured.
    if (const QScreen* pantalla = menu.screen())
        menu.setGeometry(pantalla->availableGeometry());
    menu.showMaximized();
    const int r = dialogos.terminacionPedida() ? 1 : app.exec();
    Dialogos::instalar(nullptr);
    return r;
}

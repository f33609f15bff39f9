// KEZ Regional: entry of the program.
#include "app/aplicacion.h"
#include "app/instancia_unica.h"
#include "app/tfmenu.h"
#include "common/carpeta.h"
#include "common/carpeta_datos.h"
#include "common/formatos.h"
#include "common/ui/dialogos_qt.h"
#include "common/ui/espera_qt.h"
#include "common/ui/ventanas.h"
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

    // Standard buttons and dialogs in Spanish, whatever the machine's locale.
    QTranslator traductor;
    instalarTraduccionEspanol(traductor);

    DialogosQt dialogos;
    Dialogos::instalar(&dialogos);
    VistaEsperaQt vistaEspera;
    Espera::instalarVista(&vistaEspera);
    centrarVentanasAlAbrir();

    QString error;
    if (!abrirCarpetaPrograma(QApplication::applicationDirPath(), &error)) {
        Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
        Dialogos::instalar(nullptr);
        return 1;
    }

    InstanciaUnica instancia(carpetaPrograma());
    if (instancia.yaEnEjecucion())
        return 0;
    if (!instancia.error().isEmpty()) {
        Dialogos::actual().mensaje(instancia.error(), Dialogos::Tipo::Error);
        return 1;
    }
    // Named after the lock is taken: the lock records the application's name
    // and recognises a live holder by its executable's name. No display
    // name, so every window's caption is exactly its own.
    QApplication::setApplicationName(QStringLiteral("KEZ - Regional"));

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
    Espera::instalarVista(nullptr);
    // The window is gone; the store's close (its backup) runs on, holding the
    // folder, while a new start waits for it. A failed backup can still be
    // told.
    instancia.cerrando();
    dm.cerrarAlmacen(dm.Inicializado);
    Dialogos::instalar(nullptr);
    return r;
}

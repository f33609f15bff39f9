// kez-capturas: pictures of the main window and of the official request
// window, taken without a screen (the demo's answer to a machine without a
// display). The program itself reads no arguments; this tool does:
//   kez-capturas PROGRAM_FOLDER OUTPUT_FOLDER
//   kez-capturas OUTPUT_FOLDER    (the program folder the program would use)
#include "app/aplicacion.h"
#include "app/instancia_unica.h"
#include "app/tfmenu.h"
#include "common/carpeta.h"
#include "common/carpeta_datos.h"
#include "common/dialogos.h"
#include "common/formatos.h"
#include "common/ui/dialogos_qt.h"
#include "imaging/reglas/reglas_imagen.h"
#include "store/tdm.h"
#include "windows/oficial/tfped.h"

#include <QApplication>
#include <QDir>
#include <QTranslator>

#include <cstdio>

using namespace kez;

namespace {

void decir(const QString& texto) { std::fprintf(stdout, "%s\n", qPrintable(texto)); }

// What the windows would have shown in message boxes.
void imprimirMensajes(const DialogosGuion& d)
{
    for (const auto& m : d.mensajes)
        std::fprintf(stderr, "kez-capturas: %s\n", qPrintable(QString(m.texto).replace(u'\r', u' ')));
}

bool guardar(QWidget& ventana, const QString& ruta)
{
    QApplication::processEvents();
    if (!ventana.grab().save(ruta, "PNG"))
        return false;
    decir(ruta);
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    fijarFormatos();
    QApplication app(argc, argv);
    QTranslator traductor;
    instalarTraduccionEspanol(traductor);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2 && args.size() != 3) {
        std::fprintf(stderr, "uso: kez-capturas [CARPETA_DEL_PROGRAMA] CARPETA_DE_SALIDA\n");
        return 2;
    }
    const QString salida = QDir(args.last()).absolutePath();
    if (!QDir().mkpath(salida)) {
        std::fprintf(stderr, "kez-capturas: no se pudo crear %s\n", qPrintable(salida));
        return 1;
    }
    if (args.size() == 3) {
        fijarCarpetaPrograma(QDir(args[1]).absolutePath());
    } else {
        QString error;
        if (!abrirCarpetaPrograma(QApplication::applicationDirPath(), &error)) {
            std::fprintf(stderr, "kez-capturas: %s\n", qPrintable(error));
            return 1;
        }
    }

    // A running program owns the store: no pictures then.
    InstanciaUnica instancia(carpetaPrograma());
    if (instancia.yaEnEjecucion() || !instancia.error().isEmpty()) {
        std::fprintf(stderr, "kez-capturas: el programa ya está en ejecución en %s\n", qPrintable(carpetaPrograma()));
        return 1;
    }

    QApplication::setApplicationName(QStringLiteral("KEZ - Regional"));

    // No one answers here: messages are printed, questions take their default.
    DialogosGuion dialogos;
    Dialogos::instalar(&dialogos);
    int r = 0;
    {
        Tdm dm(carpetaPrograma());
        dm.reglasImagen = {&CheckCardImage, &CheckDocumentImage};
        dm.dmCreate();
        if (dialogos.terminado) {
            imprimirMensajes(dialogos);
            Dialogos::instalar(nullptr);
            return 1;
        }
        Aplicacion aplicacion(dm);
        TFMenu& menu = aplicacion.menu();
        // Only pictures are taken: no command runs, so no login is asked.
        menu.loginHecho = true;
        menu.show();
        // The office's screen, whatever the virtual one is.
        menu.setWindowState(Qt::WindowNoState);
        menu.setGeometry(0, 0, 1280, 800);
        if (!guardar(menu, QDir(salida).filePath(QStringLiteral("captura-ventana-principal.png"))))
            r = 1;
        menu.btPedidoClick();
        auto* fped = menu.findChild<TFped*>(QStringLiteral("Fped"));
        if (!fped || !fped->isVisible()
            || !guardar(*fped, QDir(salida).filePath(QStringLiteral("captura-pedido-oficial.png"))))
            r = 1;
        if (fped)
            fped->hide();
        menu.BtPedidop();
        auto* fpedp = menu.findChild<QDialog*>(QStringLiteral("FPedP"));
        if (!fpedp || !fpedp->isVisible()
            || !guardar(*fpedp, QDir(salida).filePath(QStringLiteral("captura-pedido-personal.png"))))
            r = 1;
        if (fpedp)
            fpedp->hide();
        menu.hide();
    }
    imprimirMensajes(dialogos);
    Dialogos::instalar(nullptr);
    return r;
}

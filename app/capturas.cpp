// kez-capturas: pictures of every window of the program, taken without a
// screen (the demo's answer to a machine without a display), on the office's
// 1280×800 screen at 100 %, 125 % and 150 % scaling. The program itself
// reads no arguments; this tool does:
//   kez-capturas PROGRAM_FOLDER OUTPUT_FOLDER
//   kez-capturas OUTPUT_FOLDER    (the program folder the program would use)
// The pictures are named captura-WINDOW-SCALE.png (SCALE 100, 125, 150).
// Each scale is taken by a run of its own: Qt reads its scale factor
// (QT_SCALE_FACTOR) once, when the application starts.
#include "app/aplicacion.h"
#include "app/instancia_unica.h"
#include "app/tfmenu.h"
#include "common/carpeta.h"
#include "common/carpeta_datos.h"
#include "common/dialogos.h"
#include "common/formatos.h"
#include "common/ui/dialogos_qt.h"
#include "common/ui/ventanas.h"
#include "exchange/tsmime.h"
#include "imaging/reglas/reglas_imagen.h"
#include "store/tdm.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>

#include <cstdio>

using namespace kez;

namespace {

constexpr auto kVariableEscala = "KEZ_CAPTURAS_ESCALA";

void decir(const QString& texto)
{
    std::fprintf(stdout, "%s\n", qPrintable(texto));
    std::fflush(stdout);
}

// What the windows would have shown in message boxes.
void imprimirMensajes(const DialogosGuion& d)
{
    for (const auto& m : d.mensajes)
        std::fprintf(stderr, "kez-capturas: %s\n", qPrintable(QString(m.texto).replace(u'\r', u' ')));
}

// One run per scale, on an offscreen screen of 1280×800 device pixels.
int porEscalas(const QStringList& args)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("pantalla.json"));
    QFile f(config);
    if (!dir.isValid() || !f.open(QIODevice::WriteOnly)
        || f.write(R"({"screens":[{"name":"oficina","x":0,"y":0,"width":1280,"height":800,)"
                   R"("logicalDpi":96,"logicalBaseDpi":96}]})") < 0)
        return 1;
    f.close();
    int r = 0;
    for (const char* escala : {"100", "125", "150"}) {
        QProcess p;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        entorno.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(QByteArray(escala).toInt() / 100.0));
        entorno.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
        entorno.remove(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"));
        entorno.insert(QString::fromLatin1(kVariableEscala), QString::fromLatin1(escala));
        p.setProcessEnvironment(entorno);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QApplication::applicationFilePath(), args.mid(1));
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            r = 1;
    }
    return r;
}

}  // namespace

int main(int argc, char* argv[])
{
    fijarFormatos();
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2 && args.size() != 3) {
        std::fprintf(stderr, "uso: kez-capturas [CARPETA_DEL_PROGRAMA] CARPETA_DE_SALIDA\n");
        return 2;
    }
    const QString escala = qEnvironmentVariable(kVariableEscala);
    if (escala.isEmpty())
        return porEscalas(args);

    QTranslator traductor;
    instalarTraduccionEspanol(traductor);
    centrarVentanasAlAbrir();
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
        instalarCorreo(dm);
        dm.dmCreate();
        if (dialogos.terminado) {
            imprimirMensajes(dialogos);
            Dialogos::instalar(nullptr);
            return 1;
        }
        // Nothing is received while the pictures are taken.
        dm.timerRecepcion.stop();
        Aplicacion aplicacion(dm);
        // Only pictures are taken: no command runs, so no login is asked.
        aplicacion.menu().loginHecho = true;
        aplicacion.recorrerVentanas([&](const QString& nombre, QWidget& ventana) {
            QApplication::processEvents();
            const QString ruta =
                QDir(salida).filePath(QStringLiteral("captura-%1-%2.png").arg(nombre, escala));
            if (ventana.grab().save(ruta, "PNG"))
                decir(ruta);
            else
                r = 1;
        });
    }
    imprimirMensajes(dialogos);
    Dialogos::instalar(nullptr);
    return r;
}

/*
 * Connects the reader service to a capture window and runs one capture for a request record.
 * enlaceLector packages the wiring as a function: the caller applies it after creating the window
 * and undoes it once the window closes. capturarDedosPedido creates the window and runs it
 * modally. After a successful save it puts the produced archive into the record as edit.zip, along
 * with any changed classifications. conectarCapturaOficial binds this sequence to the live-scan
 * command of the official request window.
 */
#include "biometrics/captura/ui/captura_pedido.h"

#include "biometrics/captura/ui/tflivescanplano.h"
#include "biometrics/lector/finger_scan.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/archivos_pedido.h"
#include "store/dataset.h"
#include "store/tdm.h"
#include "windows/oficial/tfped.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QFileInfo>

namespace kez {

namespace {
QString clasificacion(const Dataset& t, const char* campo)
{
    // An empty field becomes "_____", the same placeholder the window's eraser buttons set.
    const QString v = t.texto(QLatin1String(campo));
    return v.isEmpty() ? QStringLiteral("_____") : v;
}
}  // namespace

EnlaceCaptura enlaceLector(TFingerScan& lector, TFConfigLiveScan* configuracion)
{
    EnlaceCaptura e;
    e.configuracion = configuracion;
    e.conectar = [&lector](TFLiveScanPlano& w) -> std::function<void()> {
        // A null device tells the scanner layer that the busy window refused the scan; otherwise a
        // fresh in-memory buffer receives the image.
        lector.BeforeScan = [&w]() -> std::unique_ptr<QIODevice> {
            if (!w.BeforeScan())
                return nullptr;
            return std::make_unique<QBuffer>();
        };
        lector.AfterScan = [&w](std::unique_ptr<QIODevice> flujo) {
            // Rewound because the scanner layer has just written into it.
            flujo->seek(0);
            w.AfterScan(flujo->readAll());
        };
        // Capture stays off until the window is shown and active; the window then switches it
        // through HabilitarCaptura.
        lector.CaptureEnabled = false;
        w.HabilitarCaptura = [&lector](bool si) { lector.CaptureEnabled = si; };
        w.sbMensaje->setText(lector.Estado());
        QObject::connect(&lector, &TFingerScan::estadoCambiado, w.sbMensaje, &QLabel::setText);
        QObject::connect(&lector, &TFingerScan::pista, w.sbMensaje, &QLabel::setText);
        // The detach clears HabilitarCaptura first, so the window's destructor no longer reaches
        // the reader once it is disconnected. Both lambdas hold references, so the reader and the
        // window must outlive the link.
        return [&lector, &w] {
            w.HabilitarCaptura = {};
            lector.Desconectar();
        };
    };
    return e;
}

bool capturarDedosPedido(Tdm& dm, Dataset& tabla, bool oficial, const EnlaceCaptura& enlace, QWidget* parent)
{
    // "Plano" is the only kind of live scanner there is.
    if (dm.LeerConfig(QStringLiteral("LiveScan")) != QLatin1String("Plano"))
        return false;
    const QString estado = tabla.texto(QStringLiteral("C_EST"));
    // Requests in states T, C or D open the window read-only.
    const bool soloLectura = estado == QLatin1String("T") || estado == QLatin1String("C") || estado == QLatin1String("D");
    const QString der = clasificacion(tabla, "c_clasder"), izq = clasificacion(tabla, "c_clasizq");
    QString clasDer = der, clasIzq = izq;

    TFLiveScanPlano ventana(dm, parent);
    ventana.FConfigLiveScan = enlace.configuracion;
    std::function<void()> desconectar;
    if (enlace.conectar)
        desconectar = enlace.conectar(ventana);
    const bool ok = ventana.Execute(tabla.valor(QStringLiteral("C_PED")).toLongLong(),
                                    tabla.valor(QStringLiteral("C_REG")).toLongLong(), soloLectura, oficial, clasIzq,
                                    clasDer);
    if (desconectar)
        desconectar();
    // Only a save sets ResultZip and accepts; a cancel, or a missing file, leaves the record
    // untouched.
    if (!ok || ventana.ResultZip.isEmpty() || !QFile::exists(ventana.ResultZip))
        return false;
    // Editing clears the working copies first: the archive comes after.
    if (!tabla.enEdicion() && !tabla.editar())
        return false;
    QString error;
    if (!reemplazarArchivo(QFileInfo(ventana.ResultZip).fileName(), QStringLiteral("edit.zip"), &error)) {
        Dialogos::actual().mensaje(QStringLiteral("Error al crear la ficha comprimida"), Dialogos::Tipo::Error);
        return false;
    }
    // The fields are written only when a classification changed.
    if (clasDer != der || clasIzq != izq) {
        tabla.setValor(QStringLiteral("c_clasder"), clasDer);
        tabla.setValor(QStringLiteral("c_clasizq"), clasIzq);
    }
    return true;
}

void conectarCapturaOficial(VentanasPedidoOficial& v, Tdm& dm, QWidget* ventana, EnlaceCaptura enlace)
{
    // The scanner link is copied into the command, while dm and ventana are held by reference and
    // must outlive v.
    v.LiveScan = [&dm, ventana, enlace] { capturarDedosPedido(dm, *dm.ped, true, enlace, ventana); };
}

}  // namespace kez

/*
 * Fills the data module's answer-window slots with lambdas bound to the activity report, a fresh
 * image print window per image, and the postal answer letter. The lambdas keep references and raw
 * pointers, so the report, the letter, `padre` and `impresora` must outlive every later call
 * through those slots.
 */
#include "exchange/ui/ventanas_respuestas.h"

#include "common/dialogos.h"
#include "imaging/visor/tfimgprn.h"
#include "store/tdm.h"
#include "windows/informes/rp_contes_priv.h"
#include "windows/reporte/tfreporte.h"

#include <QPointer>
#include <QPrinter>

namespace kez {

void conectarVentanasRespuestas(Tdm& dm, TFreporte& reporte, TrpContesPriv& contestacionP, QWidget* padre,
                                QPrinter* impresora)
{
    auto& v = dm.ventanasRespuestas;
    v.agregarReporte = [&reporte](const QString& linea) { reporte.Agregar(linea); };
    v.mostrarReporte = [&reporte] {
        reporte.show();
        reporte.raise();
    };
    v.imprimirImagen = [padre, impresora](const QString& archivo) {
        // Made for each image and freed after it, as the print window is.
        TFImgPrn ventana(padre);
        ventana.show();
        if (impresora)
            ventana.ImprimirImagen(archivo, *impresora);
        else
            ventana.ImprimirImagen(archivo);
    };
    v.imprimirContestacionP = [&contestacionP, padre, impresora] {
        // With no printer the letter prints through its own Print with the parent window; with
        // one, a failure's text is shown in an error dialog.
        if (!impresora) {
            contestacionP.Print(padre);
            return;
        }
        QString error;
        if (!contestacionP.Imprimir(*impresora, &error))
            Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
    };
}

}  // namespace kez

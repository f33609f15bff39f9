#pragma once
#include <functional>

class QWidget;

namespace kez {

class Dataset;
class TFConfigLiveScan;
class TFingerScan;
class TFLiveScanPlano;
class Tdm;
struct VentanasPedidoOficial;

// What the capture window is attached to for one use: the scanner layer's
// events and capture switch, and the settings window of its menu.
struct EnlaceCaptura {
    // Attaches the window to the scanner and returns the detach.
    std::function<std::function<void()>(TFLiveScanPlano&)> conectar;
    TFConfigLiveScan* configuracion = nullptr;
};

// The capture window attached to the reader service: its two events while
// the window exists, capture on only while it is shown and active, and the
// reader's status text in its status bar.
EnlaceCaptura enlaceLector(TFingerScan& lector, TFConfigLiveScan* configuracion);

// The ten flat prints of the request `tabla` is on (ped when `oficial`,
// pedp otherwise): a capture window for this one use, opened on the
// request's stored archive, and after a successful save the archive taken
// as the record's working copy edit.zip with the changed classifications.
// The record is left in edit for the operator (or the caller) to store.
// True when edit.zip was taken.
bool capturarDedosPedido(Tdm& dm, Dataset& tabla, bool oficial, const EnlaceCaptura& enlace,
                         QWidget* parent = nullptr);

// The live-scan command of the official request window.
void conectarCapturaOficial(VentanasPedidoOficial& v, Tdm& dm, QWidget* ventana, EnlaceCaptura enlace);

}  // namespace kez

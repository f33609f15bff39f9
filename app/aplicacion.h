#pragma once
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace kez {

class Tdm;
class TFMenu;
class TFingerScan;
struct ConfirmacionBiometrica;

// The program's windows, created once for the life of the process and wired
// to one another and to the data module.
class Aplicacion {
public:
    explicit Aplicacion(Tdm& dm);
    ~Aplicacion();
    TFMenu& menu();
    // The live reader's capture service, for the capture window.
    TFingerScan& lector();
    // The operator's fingerprint confirmation a personal request asks for
    // (after its fingers are captured, and before sending when it has none).
    ConfirmacionBiometrica confirmarOperador(QWidget* dueno);
    // Every window of the program, each shown in turn in front of the one it
    // is opened from (the main window first), for the demo's pictures and
    // the layout checks; `ver` gets its name and the window while it shows.
    // Nothing runs: the windows are shown, not executed.
    void recorrerVentanas(const std::function<void(const QString& nombre, QWidget& ventana)>& ver);

private:
    struct Ventanas;
    std::unique_ptr<Ventanas> v_;
};

}  // namespace kez

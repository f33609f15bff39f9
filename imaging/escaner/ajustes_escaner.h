#pragma once
// The scanner settings of one profile (ImageLib.INI, Huella.INI, Docu.INI):
// section "Config", integer values, brought into range when read.
#include <QString>

namespace kez {

struct AjustesEscaner {
    enum TipoImagen { BW = 0, GRAY = 1, COLOR8 = 2, COLOR24 = 3 };

    int dpi = 300;          // "DPI", 100..500
    int izquierda = 0;      // "Izquierda", mm from the left, 0..500
    int derecha = 210;      // "Derecha"
    int arriba = 0;         // "Arriba", mm from the top
    int abajo = 110;        // "Abajo"
    int brillo = 0;         // "Brillo", -1000..1000
    int contraste = 0;      // "Contraste"
    int tipoImagen = GRAY;  // "TipoImagen", 0..3
    int modoInterfaz = 2;   // "UIMode", 0..4
    int rotarGrados = 0;    // "RotarGrados", 0..359

    // Clamps every value into its range.
    void acotar();
    // A missing file or key gives the default.
    static AjustesEscaner leer(const QString& ini);
    bool guardar(const QString& ini) const;

    // The feeder and device-dialog flags of an interface mode (outside 0..4:
    // neither).
    static bool usaAlimentador(int modo) { return modo == 3 || modo == 4; }
    static bool muestraInterfaz(int modo) { return modo == 1 || modo == 3; }
};

}  // namespace kez

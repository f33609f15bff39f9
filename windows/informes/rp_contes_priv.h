#pragma once
#include "windows/informes/informe.h"

namespace kez {

// The postal answer letter of a personal request answered by registered
// mail, filled from the current record of `pedp`. Printed straight to the
// printer.
class TrpContesPriv : public Informe {
public:
    explicit TrpContesPriv(Tdm& dm);

    // Fills the values below from the current request.
    void rpContesPrivBeforePrint();

    // Values set before printing.
    QString lugarYFecha;  // the central unit's city, ", " and today
    QString cPed, nExpe, apellidos, nombres, nCert, obs, resultado;

protected:
    void antesDeImprimir() override { rpContesPrivBeforePrint(); }
    void dibujar(HojaA4& hoja) override;
};

}  // namespace kez

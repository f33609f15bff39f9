#pragma once
#include "windows/informes/informe.h"

#include <QDate>

namespace kez {

// The official letter: the request for criminal-record reports as the court
// or body sends it, filled from the current official request (`ped`, with its
// aliases). Previewed; the operator prints from the preview.
class TrpOficio : public Informe {
public:
    explicit TrpOficio(Tdm& dm);

    // Fills the labels below from the current request (before printing).
    void QuickRepBeforePrint();

    // Labels set before printing.
    QString LugarYFecha;
    QString qrlbApe, qrlbApeSup, qrlbNom, qrlbNomSup;
    QString qrlbNomPadr, qrlbApeMadr, qrlbNomMadr;

    // "05 de marzo de 2024": two-digit day, the Spanish month, the year.
    static QString fechaLarga(const QDate& fecha);

protected:
    void antesDeImprimir() override { QuickRepBeforePrint(); }
    void dibujar(HojaA4& hoja) override;

private:
    // Values of the current request and of its codes.
    struct Valores {
        QString org, sec, dom, loc, prov, tdel, causa, sexo, fnac, edad, nac, doc, expp;
    } v_;
};

}  // namespace kez

#pragma once
#include "windows/informes/codigo39.h"
#include "windows/informes/informe.h"

#include <QMap>

namespace kez {

// The citizen's receipt of a personal request (current record of `pedp`):
// an upper part the office keeps, signed, and a lower part handed to the
// citizen, with bar codes of the request number and of the security code.
// Printed straight to the printer.
class TrpCompr : public Informe {
public:
    explicit TrpCompr(Tdm& dm);

    // Fills the labels and bar codes below from the current request.
    void rpComprBeforePrint();

    // The report's own one-row table: the thirteen name fields of the request.
    static const QStringList& camposMTPedP1();
    QMap<QString, QString> MTPedP1;

    // Labels and bar codes set before printing.
    QString QRLabelBC1;       // "Regional:<C_REG> - Pedido:<C_PED>"
    QString QRLb1, QRLb39;    // prefix and suffix of the document number
    QString qrlURL_CERT;
    QString qrlPedBC, qrlRegBC;
    QString qrlCodSegur;      // the text the security bar code holds
    bool expedidoVisible = false;  // "Expedido Por:" only with C_EXPP
    CodigoBarras39 codigoPedido, codigoSeguridad;

protected:
    void antesDeImprimir() override { rpComprBeforePrint(); }
    void dibujar(HojaA4& hoja) override;
    std::optional<QPrinter::PaperSource> bandeja() const override { return QPrinter::Upper; }  // the first tray

private:
    void parteSuperior(HojaA4& h, double y0, double alto);
    void parteInferior(HojaA4& h, double y0, double alto);
    QString nombres(std::initializer_list<const char*> campos) const;

    // Other values of the current request.
    struct Valores {
        QString sexo, nac, fnac, tdoc, doc, expp, tram, fped, pago;
    } v_;
};

}  // namespace kez

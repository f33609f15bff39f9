#pragma once
#include "common/ui/impresion.h"
#include "windows/informes/instalacion_informes.h"

#include <QString>
#include <QVariant>

class QPrinter;
class QWidget;

namespace kez {

class Dataset;
class HojaA4;
class Tdm;

// A one-page report on A4 portrait with 10 mm margins, filled from the data
// module by its before-print event just before each printing.
class Informe {
public:
    explicit Informe(Tdm& dm);
    virtual ~Informe();
    Informe(const Informe&) = delete;
    Informe& operator=(const Informe&) = delete;

    // Runs the before-print event and draws the page on any printer, PDF
    // output included. False with the reason when the printer refused.
    bool Imprimir(QPrinter& impresora, QString* error = nullptr);
    // The same page written to a PDF file.
    bool ImprimirPdf(const QString& archivo, QString* error = nullptr);
    // Straight to the configured printer, no preview; a missing printer is
    // told and the preview and "Guardar como PDF" are offered.
    void Print(QWidget* parent = nullptr);
    // The preview window; the operator prints or saves from it.
    void Preview(QWidget* parent = nullptr);
    // The report on the shared print road.
    DocumentoImpreso documento();

    // The print job's title.
    QString titulo() const { return titulo_; }

protected:
    virtual void antesDeImprimir() = 0;
    virtual void dibujar(HojaA4& hoja) = 0;
    // The tray of a print straight to paper, when the report has one.
    virtual std::optional<QPrinter::PaperSource> bandeja() const { return std::nullopt; }

    // A field of the current record as printed: empty when null, without
    // the trailing blanks of a fixed-width text.
    static QString campo(const Dataset& tabla, const QString& nombre);
    // The text of `resultado` in the row of `tabla` whose `clave` equals
    // `valor`; empty when the value is null or not there.
    QString descripcion(const QString& tabla, const QString& clave, const QVariant& valor,
                        const QString& resultado) const;

    // The artwork and wording, read again at every printing.
    const InstalacionInformes& instalacion() const { return instalacion_; }

    Tdm& dm_;
    QString titulo_;

private:
    InstalacionInformes instalacion_;
};

}  // namespace kez

#pragma once
#include "common/ui/impresion.h"

#include <QString>

class QPrinter;
class QWidget;

namespace kez {

class ModeloConsulta;

// A query grid on paper: the header centred on every page, the date at the
// top left and "Página n" at the top right, the rows in a ruled table under
// the column titles. Rows are read a page of the grid at a time, so a long
// list never sits whole in memory.
class ImpresionGrilla {
public:
    ImpresionGrilla(ModeloConsulta& modelo, const QString& encabezado);

    // Pages printed at most (the first `n`).
    void setPaginas(int desde, int hasta) { desde_ = desde, hasta_ = hasta; }

    // Draws on any printer, PDF output included; false with the reason
    // when the printer refused. `paginas` gets how many were printed.
    bool Imprimir(QPrinter& impresora, QString* error = nullptr, int* paginas = nullptr);
    bool ImprimirPdf(const QString& archivo, QString* error = nullptr, int* paginas = nullptr);
    // The preview window; the operator prints or saves from it.
    void Preview(QWidget* parent = nullptr);
    // The list on the shared print road; `paginas` (when given) gets how
    // many pages each painting printed.
    DocumentoImpreso documento(int* paginas = nullptr);

    static void preparar(QPrinter& impresora);

private:
    bool pintar(QPainter& p, QPrinter& impresora, int* paginas);

    ModeloConsulta& modelo_;
    QString encabezado_;
    int desde_ = 1, hasta_ = 1000;
};

}  // namespace kez

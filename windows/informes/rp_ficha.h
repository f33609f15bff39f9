#pragma once
#include "common/ui/impresion.h"

#include <QImage>
#include <QString>

class QPrinter;
class QWidget;

namespace kez {

class TInfoWnd;

// The composed ten-print card on A4 landscape, labelled with the request
// and its regional office.
class TrpFicha {
public:
    // False, with "Imágen: "<file>" inexistente.", when the file is not there.
    bool SetImageFile(const QString& archivo, QString* error = nullptr);
    void SetCaption(const QString& texto) { caption_ = texto; }

    // Loads the picture and draws the page on any printer, PDF included.
    bool Imprimir(QPrinter& impresora, QString* error = nullptr);
    bool ImprimirPdf(const QString& archivo, QString* error = nullptr);
    // The preview window; the operator prints or saves from it. Returns when closed.
    void Preview(QWidget* parent = nullptr);
    // The card on the shared print road.
    DocumentoImpreso documento();

    QString titulo() const { return QStringLiteral("FichaKEZ"); }
    // As printed last.
    QString qrlCaption;

    static void preparar(QPrinter& impresora);

private:
    QString archivo_, caption_;
    QImage imagen_;
};

// Lays the ten captured fingers ("dedo1.bmp" to "dedo10.bmp" in
// `carpetaDedos`) onto the installation's blank card, shows the card in a
// preview labelled "Ped:<pedido> Reg:<regional>" and deletes the composed
// file when the preview closes. A missing finger or blank card is told and
// nothing is printed.
void imprimirFicha(const QString& carpetaDedos, const QString& carpetaPrograma, const QString& pedido,
                   const QString& regional, TInfoWnd& info, QWidget* parent = nullptr);

}  // namespace kez

#pragma once
#include <QDialog>

class QLabel;
class QPrinter;

namespace kez {

// The small window "Impresión de Imagen" that prints an image file. The
// caller creates it, shows it, calls ImprimirImagen and frees it.
class TFImgPrn : public QDialog {
    Q_OBJECT
public:
    explicit TFImgPrn(QWidget* parent = nullptr);

    // Prints every page of the file (a bare name resolves against the
    // program folder) on the configured printer, each fitted to the paper,
    // then closes the window. A missing file prints nothing; a file that
    // fails is told to the operator; a missing printer is told and the
    // preview and "Guardar como PDF" are offered. True when printed.
    bool ImprimirImagen(const QString& archivo);
    // The same on a printer the caller set up.
    bool ImprimirImagen(const QString& archivo, QPrinter& impresora);

    // Page 1 of the image while it prints.
    QLabel* ImgEdit;

private:
    bool imprimir(const QString& archivo, QPrinter* impresora);
};

}  // namespace kez

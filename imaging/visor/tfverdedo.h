#pragma once
#include <QDialog>

class QLabel;

namespace kez {

// Shows one finger picture at its natural size. The caller loads the
// picture, sets the caption and shows the window modally; Esc closes it.
class TFVerDedo : public QDialog {
    Q_OBJECT
public:
    explicit TFVerDedo(QWidget* parent = nullptr);

    void cargarImagen(const QImage& imagen);
    // A picture file (a bare name resolves against the program folder);
    // false when it cannot be read.
    bool cargarArchivo(const QString& archivo);

    QLabel* imgHuella;

protected:
    void showEvent(QShowEvent* e) override;
};

}  // namespace kez

#include "imaging/visor/tfverdedo.h"

#include "common/carpeta.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace kez {

TFVerDedo::TFVerDedo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FVerDedo"));
    imgHuella = new QLabel(this);
    imgHuella->setAlignment(Qt::AlignCenter);
}

void TFVerDedo::cargarImagen(const QImage& imagen)
{
    imgHuella->setPixmap(QPixmap::fromImage(imagen));
}

bool TFVerDedo::cargarArchivo(const QString& archivo)
{
    QImage imagen;
    if (!imagen.load(enCarpeta(archivo)))
        return false;
    cargarImagen(imagen);
    return true;
}

void TFVerDedo::showEvent(QShowEvent* e)
{
    // Esc on the picture reaches the window: QDialog closes on it.
    const QSize tamano = imgHuella->pixmap().size();
    imgHuella->setGeometry(5, 5, tamano.width(), tamano.height());
    setFixedSize(tamano.width() + 10, tamano.height() + 10);
    QDialog::showEvent(e);
}

}  // namespace kez

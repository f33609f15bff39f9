#include "imaging/visor/tfimgprn.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "imaging/visor/impresion_imagen.h"
#include "imaging/visor/lector_tiff.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPrinter>
#include <QVBoxLayout>

#include <optional>

namespace kez {

TFImgPrn::TFImgPrn(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FImgPrn"));
    setWindowTitle(QStringLiteral("Impresión de Imagen"));
    setFixedSize(170, 93);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    ImgEdit = new QLabel(this);
    ImgEdit->setAlignment(Qt::AlignCenter);
    capa->addWidget(ImgEdit);
}

bool TFImgPrn::ImprimirImagen(const QString& archivo) { return imprimir(archivo, nullptr); }

bool TFImgPrn::ImprimirImagen(const QString& archivo, QPrinter& impresora) { return imprimir(archivo, &impresora); }

bool TFImgPrn::imprimir(const QString& archivo, QPrinter* impresora)
{
    bool impreso = false;
    if (QFileInfo::exists(enCarpeta(archivo))) {
        std::optional<RelojDeArena> reloj(std::in_place);
        LectorTiff lector;
        QString error;
        if (!lector.abrir(archivo)) {
            error = lector.error();
        } else {
            const QImage primera = lector.leerPagina(1);
            if (!primera.isNull()) {
                ImgEdit->setPixmap(QPixmap::fromImage(
                    primera.scaled(ImgEdit->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
                Dialogos::actual().procesarPintado();
            }
            if (impresora) {
                impreso = imprimirPaginas(lector, *impresora, 1, lector.paginas(), error);
            } else {
                // The printer's own road tells its failures and offers the preview.
                reloj.reset();
                impreso = impresion::imprimir(documentoPaginas(lector, 1, lector.paginas()), this);
            }
        }
        if (!impreso && !error.isEmpty())
            Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
    }
    close();
    return impreso;
}

}  // namespace kez

#include "windows/informes/rp_ficha.h"

#include "biometrics/calidad_huella.h"
#include "biometrics/ficha/ficha.h"
#include "common/dialogos.h"
#include "windows/informes/hoja_a4.h"
#include "windows/informes/info_wnd.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace kez {

namespace {

// The band's contents, in mm from the top left corner inside the margins.
constexpr double kMarcoX = 36.6, kMarcoY = 5.3, kMarcoAncho = 201.1, kMarcoAlto = 101.0;
constexpr double kImagenAncho = 200.2, kImagenAlto = 100.1;
constexpr double kLapizMm = 3 * 25.4 / 96;  // 3 screen pixels

}  // namespace

void TrpFicha::preparar(QPrinter& impresora)
{
    impresora.setFullPage(false);
    impresora.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                        QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    impresora.setDocName(QStringLiteral("FichaKEZ"));
}

bool TrpFicha::SetImageFile(const QString& archivo, QString* error)
{
    if (!QFile::exists(archivo)) {
        if (error)
            *error = QStringLiteral("Imágen: \"%1\" inexistente.").arg(QDir::toNativeSeparators(archivo));
        return false;
    }
    archivo_ = archivo;
    return true;
}

DocumentoImpreso TrpFicha::documento()
{
    DocumentoImpreso d;
    d.nombre = titulo();
    d.preparar = &TrpFicha::preparar;
    d.pintar = [this](QPainter& p, QPrinter&, QString& error) {
        QImageReader lector(archivo_);
        // A card at 500 dpi is far above Qt's default allocation guard.
        lector.setAllocationLimit(0);
        imagen_ = lector.read();
        if (imagen_.isNull()) {
            error = QStringLiteral("Imágen: \"%1\" ilegible.").arg(QDir::toNativeSeparators(archivo_));
            return false;
        }
        qrlCaption = caption_;
        HojaA4 hoja(p);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double holgura = (kMarcoAncho - kImagenAncho) / 2;
        p.drawImage(
            hoja.caja(kMarcoX + holgura, kMarcoY + (kMarcoAlto - kImagenAlto) / 2, kImagenAncho, kImagenAlto),
            imagen_);
        p.save();
        p.setPen(QPen(Qt::black, hoja.px(kLapizMm), Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(hoja.caja(kMarcoX, kMarcoY, kMarcoAncho, kMarcoAlto));
        p.restore();
        // Above the frame, in the band over it: inside, it crossed the card's border.
        const QFont fuente = fuenteArial(10);
        hoja.texto(kMarcoX, std::max(0.0, kMarcoY - hoja.altoLinea(fuente) - 0.3), qrlCaption, fuente);
        return true;
    };
    return d;
}

bool TrpFicha::Imprimir(QPrinter& impresora, QString* error)
{
    return impresion::pintar(documento(), impresora, error);
}

bool TrpFicha::ImprimirPdf(const QString& archivo, QString* error)
{
    return impresion::escribirPdf(documento(), archivo, error);
}

void TrpFicha::Preview(QWidget* parent) { impresion::vistaPrevia(documento(), parent); }

void imprimirFicha(const QString& carpetaDedos, const QString& carpetaPrograma, const QString& pedido,
                   const QString& regional, TInfoWnd& info, QWidget* parent)
{
    const QDir dedos(carpetaDedos);
    for (int n = 1; n <= 10; ++n)
        if (!QFile::exists(dedos.filePath(QStringLiteral("dedo%1.bmp").arg(n)))) {
            Dialogos::actual().mensaje(QStringLiteral("Error: falta el dedo ") + nombreDedo(n),
                                       Dialogos::Tipo::Error);
            return;
        }
    const QString modelo = archivoFichaModelo(carpetaPrograma);
    if (modelo.isEmpty()) {
        Dialogos::actual().mensaje(QStringLiteral("Error: no existe la ficha completa \"%1\"")
                                       .arg(QLatin1String(kArchivoFichaModelo)),
                                   Dialogos::Tipo::Error);
        return;
    }
    const QString compuesta = QDir(carpetaPrograma).filePath(pedido + u'_' + regional + QStringLiteral(".bmp"));
    info.ShowInfo(QStringLiteral("Generación de la ficha completa"));
    info.AddStep(QStringLiteral("Por favor, espera mientras se genera la imágen..."));
    QString error;
    bool ok = ComposeCard(compuesta, dedos.filePath(QStringLiteral("dedo")), modelo, &error);
    if (ok) {
        info.StepDone();
        info.AddStep(QStringLiteral("Guardando..."));
        TrpFicha rp;
        ok = rp.SetImageFile(compuesta, &error);
        if (ok) {
            rp.SetCaption(QStringLiteral("Ped:") + pedido + QStringLiteral(" Reg:") + regional);
            info.StepDone();
            rp.Preview(parent);
        }
    }
    QFile::remove(compuesta);
    info.HideInfo();
    if (!ok)
        Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
}

}  // namespace kez

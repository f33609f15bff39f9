/*
 * Routes a DocumentoImpreso to paper, a PDF file or a preview window, always through pintar.
 * pintar applies the document's name and preparar, begins a QPainter on the given printer and
 * calls the document's own painting function. imprimir prints straight to impresoraConfigurada
 * when faltaImpresora finds it installed; on any failure it offers the preview or a PDF through
 * Dialogos::eleccion. escribirPdf paints into a hidden temporary file beside the target, checks
 * that the file ends with the PDF end mark and then renames it over the target. The preview dialog
 * repaints with the same pintar, and its buttons print or save the document.
 */
#include "common/ui/impresion.h"

#include "common/archivos.h"
#include "common/detalle_tecnico.h"
#include "common/dialogos.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kez::impresion {

namespace {

// Appended after a "\r" to each missing-printer text, so the operator learns where the default
// printer is chosen.
const QString kAjuste = QStringLiteral(
    "La impresora de los documentos es la impresora predeterminada del sistema: se elige en "
    "Configuración > Impresoras.");

// A name is set only when one is given, and preparar runs only when set; pintar calls this on
// every painting.
void prepararPara(const DocumentoImpreso& d, QPrinter& impresora)
{
    if (!d.nombre.isEmpty())
        impresora.setDocName(d.nombre);
    if (d.preparar)
        d.preparar(impresora);
}

// A PDF ends with its end-of-file mark: without it, it was cut short.
bool pdfEntero(const QString& ruta)
{
    // A file shorter than 64 bytes counts as cut short; otherwise only the last 64 bytes are
    // searched. For example, a 10,000-byte file is read from offset 9,936.
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 64)
        return false;
    f.seek(f.size() - 64);
    return f.read(64).contains("%%EOF");
}

// Why nothing can be written in `carpeta`, in the operator's words.
QString motivoCarpeta(const QString& carpeta, const QFileDevice& archivo)
{
    // Checked in order: the folder is missing, the folder cannot be written, the disk is full;
    // anything else gets a generic text with the technical detail line.
    const QFileInfo info(carpeta);
    if (!info.isDir())
        return QStringLiteral("la carpeta «%1» no existe").arg(QDir::toNativeSeparators(carpeta));
    if (!info.isWritable())
        return QStringLiteral("no hay permiso para escribir en la carpeta «%1»")
            .arg(QDir::toNativeSeparators(carpeta));
    if (archivo.error() == QFileDevice::ResourceError)
        return motivoEscritura(archivo);
    return QStringLiteral("no se pudo crear el archivo") + lineaDetalleTecnico(archivo.errorString());
}

QString motivoErrno(int numero)
{
    // Turns the errno of a failed rename into the same texts used for a full disk or a permission
    // error; any other code carries its strerror text as technical detail.
    switch (numero) {
    case ENOSPC:
    case EDQUOT: return motivoEscritura(QFileDevice::ResourceError, {});
    case EACCES:
    case EPERM:
    case EROFS: return motivoEscritura(QFileDevice::PermissionsError, {});
    default: return QStringLiteral("no se pudo escribir el archivo") + lineaDetalleTecnico(QString::fromLocal8Bit(std::strerror(numero)));
    }
}

QString carpetaSugerida()
{
    const QString documentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the Documents location is not an existing folder.
    return QFileInfo(documentos).isDir() ? documentos : QDir::homePath();
}

// The preview: the pages as they print, with the commands in Spanish.
class VentanaVistaPrevia : public QDialog {
public:
    // documento_ is kept by reference, so the document must outlive the dialog, as it does while
    // vistaPrevia runs exec.
    VentanaVistaPrevia(const DocumentoImpreso& documento, QWidget* padre)
        : QDialog(padre), documento_(documento), impresora_(QPrinter::HighResolution)
    {
        setObjectName(QStringLiteral("VistaPrevia"));
        setWindowTitle(documento.nombre.isEmpty() ? QStringLiteral("Vista previa")
                                                  : QStringLiteral("Vista previa - %1").arg(documento.nombre));
        prepararPara(documento_, impresora_);
        vista_ = new QPrintPreviewWidget(&impresora_, this);
        vista_->setObjectName(QStringLiteral("vista"));
        // The widget paints through its own printer on every repaint, zoom included, so pintar
        // runs again each time.
        connect(vista_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) {
            QString error;
            if (!pintar(documento_, *p, &error) && error != errorMostrado_) {
                // The preview repaints at every zoom: the same failure is told once.
                errorMostrado_ = error;
                Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
            }
        });
        // previewChanged comes after a repaint, when the page count is known.
        connect(vista_, &QPrintPreviewWidget::previewChanged, this, [this] { actualizarPagina(); });

        auto* barra = new QHBoxLayout;
        // autoDefault is off so Enter does not press whichever toolbar button has the focus.
        auto boton = [this, barra](const QString& texto, const char* nombre, auto accion) {
            auto* b = new QPushButton(texto, this);
            b->setObjectName(QLatin1String(nombre));
            b->setAutoDefault(false);
            connect(b, &QPushButton::clicked, this, accion);
            barra->addWidget(b);
            return b;
        };
        boton(QStringLiteral("<<"), "btPrimera", [this] { vista_->setCurrentPage(1); actualizarPagina(); })
            ->setToolTip(QStringLiteral("Primera página"));
        boton(QStringLiteral("<"), "btAnterior", [this] {
            vista_->setCurrentPage(vista_->currentPage() - 1);
            actualizarPagina();
        })->setToolTip(QStringLiteral("Página anterior"));
        pagina_ = new QLabel(this);
        pagina_->setObjectName(QStringLiteral("lbPagina"));
        barra->addWidget(pagina_);
        boton(QStringLiteral(">"), "btSiguiente", [this] {
            vista_->setCurrentPage(vista_->currentPage() + 1);
            actualizarPagina();
        })->setToolTip(QStringLiteral("Página siguiente"));
        boton(QStringLiteral(">>"), "btUltima", [this] {
            vista_->setCurrentPage(vista_->pageCount());
            actualizarPagina();
        })->setToolTip(QStringLiteral("Última página"));
        barra->addSpacing(12);
        boton(QStringLiteral("&Ancho"), "btAncho", [this] { vista_->fitToWidth(); })
            ->setToolTip(QStringLiteral("Ajustar al ancho"));
        boton(QStringLiteral("&Página entera"), "btPaginaEntera", [this] { vista_->fitInView(); });
        boton(QStringLiteral("A&cercar"), "btAcercar", [this] { vista_->zoomIn(); });
        boton(QStringLiteral("A&lejar"), "btAlejar", [this] { vista_->zoomOut(); });
        barra->addStretch();
        boton(QStringLiteral("&Imprimir"), "btImprimir", [this] { imprimirDesdeVista(); });
        boton(QStringLiteral("&Guardar como PDF"), "btGuardarPdf", [this] { guardarComoPdf(documento_); });
        boton(QStringLiteral("&Cerrar"), "btCerrar", [this] { reject(); });

        auto* capa = new QVBoxLayout(this);
        capa->addLayout(barra);
        capa->addWidget(vista_, 1);
        // Within the screen (1280×800 at least), whatever the page.
        const QScreen* pantalla = padre && padre->screen() ? padre->screen() : QGuiApplication::primaryScreen();
        const QSize disponible = pantalla ? pantalla->availableSize() : QSize(1280, 800);
        // For example, with 1280×800 available the window is min(900, 1240) = 900 wide and
        // min(760, 740) = 740 high.
        resize(std::min(900, disponible.width() - 40), std::min(760, disponible.height() - 60));
    }

private:
    void actualizarPagina()
    {
        pagina_->setText(QStringLiteral("Página %1 de %2").arg(vista_->currentPage()).arg(vista_->pageCount()));
    }

    void imprimirDesdeVista()
    {
        // With any printer installed the print dialog lets the operator choose one.
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            // The reason from faltaImpresora is used when it has one; otherwise a generic "no
            // printers installed" text is shown.
            QString falta = faltaImpresora();
            if (falta.isEmpty())
                falta = QStringLiteral("no hay impresoras instaladas en este equipo.\r") + kAjuste;
            Dialogos::actual().mensaje(
                QStringLiteral("No se puede imprimir: %1\rPuede guardar el documento con «Guardar como PDF».").arg(falta),
                Dialogos::Tipo::Advertencia);
            return;
        }
        // A fresh printer is used so the preview's own impresora_ stays as it is.
        QPrinter papel(QPrinter::HighResolution);
        prepararPara(documento_, papel);
        QPrintDialog dialogo(&papel, this);
        dialogo.setWindowTitle(QStringLiteral("Imprimir"));
        // A cancelled dialog leaves the preview open.
        if (dialogo.exec() != QDialog::Accepted)
            return;
        QString error;
        if (!pintar(documento_, papel, &error)) {
            Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
            return;
        }
        // The preview closes only after a successful print; after an error it stays open.
        accept();
    }

    const DocumentoImpreso& documento_;
    QPrinter impresora_;
    QPrintPreviewWidget* vista_;
    QLabel* pagina_;
    QString errorMostrado_;
};

}  // namespace

QString impresoraConfigurada()
{
    // As CUPS chooses: the environment first ("lp" in PRINTER is no choice).
    for (const char* variable : {"LPDEST", "PRINTER"}) {
        const QString nombre = qEnvironmentVariable(variable).trimmed();
        // Names are trimmed first, so an empty LPDEST is skipped, and PRINTER=" lp " becomes "lp"
        // and is ignored.
        if (!nombre.isEmpty() && !(qstrcmp(variable, "PRINTER") == 0 && nombre == u"lp"))
            return nombre;
    }
    return QPrinterInfo::defaultPrinterName();
}

QString faltaImpresora()
{
    const QString nombre = impresoraConfigurada();
    if (nombre.isEmpty())
        return QStringLiteral("este equipo no tiene una impresora predeterminada.\r") + kAjuste;
    // A name set through the environment may not be among the installed printers; isNull catches
    // that.
    if (QPrinterInfo::printerInfo(nombre).isNull())
        return QStringLiteral("la impresora predeterminada «%1» no está instalada en este equipo.\r").arg(nombre)
               + kAjuste;
    return {};
}

bool pintar(const DocumentoImpreso& documento, QPrinter& impresora, QString* error)
{
    prepararPara(documento, impresora);
    QPainter pintor;
    // When begin fails, the message depends on the output: a file name means the file cannot be
    // written, no printer name means faltaImpresora's reason, and otherwise the named printer
    // refused.
    if (!pintor.begin(&impresora)) {
        if (error) {
            if (!impresora.outputFileName().isEmpty())
                *error = QStringLiteral("No se puede escribir «%1».")
                             .arg(QDir::toNativeSeparators(impresora.outputFileName()));
            else if (impresora.printerName().isEmpty())
                *error = QStringLiteral("No se puede imprimir: ") + faltaImpresora();
            else
                *error = QStringLiteral("No se puede imprimir en la impresora «%1».\r%2")
                             .arg(impresora.printerName(), kAjuste);
        }
        return false;
    }
    QString motivo;
    // The document fills motivo itself when it returns false.
    const bool pintado = documento.pintar(pintor, impresora, motivo);
    if (!pintado && impresora.outputFormat() == QPrinter::NativeFormat)
        impresora.abort();  // half a document never reaches the paper
    // end still runs after a failed painting, but then its result is ignored and motivo is the
    // error.
    const bool terminado = pintor.end();
    if (pintado && terminado)
        return true;
    if (error)
        *error = pintado ? QStringLiteral("La impresión no terminó bien.") : motivo;
    return false;
}

bool escribirPdf(const DocumentoImpreso& documento, const QString& archivo, QString* error)
{
    const QFileInfo destino(archivo);
    const QString carpeta = destino.absolutePath();
    const QString nativo = QDir::toNativeSeparators(destino.absoluteFilePath());
    // Wraps a reason as "No se puede guardar «file»: reason." and returns false.
    auto fallo = [&](const QString& motivo) {
        if (error)
            *error = QStringLiteral("No se puede guardar «%1»: %2.").arg(nativo, motivo);
        return false;
    };
    // Written beside the file and renamed over it once whole.
    QTemporaryFile temporal(carpeta + QStringLiteral("/.") + destino.fileName() + QStringLiteral(".XXXXXX"));
    if (!temporal.open())
        return fallo(motivoCarpeta(carpeta, temporal));
    // Closing keeps the file and its reserved name, so QPrinter can write to it by name.
    temporal.close();
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(temporal.fileName());
    QString motivo;
    if (!pintar(documento, pdf, &motivo)) {
        if (error)
            *error = motivo;
        return false;
    }
    if (!pdfEntero(temporal.fileName())) {
        const QStorageInfo disco(carpeta);
        // With less than 1 MiB (1,048,576 bytes) free, an incomplete file is reported as a full
        // disk.
        return fallo(disco.bytesAvailable() < (1 << 20) ? motivoEscritura(QFileDevice::ResourceError, {})
                                                        : QStringLiteral("el archivo quedó incompleto"));
    }
    // The temporary file is in the target's folder, so rename replaces any earlier file in a
    // single step; until it succeeds, the old file is untouched.
    if (std::rename(QFile::encodeName(temporal.fileName()).constData(),
                    QFile::encodeName(destino.absoluteFilePath()).constData())
        != 0)
        return fallo(motivoErrno(errno));
    // After the rename the temporary name no longer exists, so the destructor does not try to
    // remove it.
    temporal.setAutoRemove(false);
    return true;
}

bool guardarComoPdf(const DocumentoImpreso& documento)
{
    QString nombre = documento.nombre.isEmpty() ? QStringLiteral("documento") : documento.nombre;
    // A '/' would be read as a folder, so "Factura 3/2" becomes "Factura 3-2.pdf".
    nombre.replace(u'/', u'-');
    QString archivo = Dialogos::actual().guardarArchivo(QStringLiteral("Guardar como PDF"),
                                                        QStringLiteral("Documentos PDF (*.pdf)"),
                                                        QDir(carpetaSugerida()).filePath(nombre + QStringLiteral(".pdf")));
    // An empty name means the operator cancelled.
    if (archivo.isEmpty())
        return false;
    // The extension is checked without case: "informe" becomes "informe.pdf", while "INFORME.PDF"
    // stays as it is.
    if (!archivo.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        archivo += QStringLiteral(".pdf");
    QString error;
    bool escrito;
    {
        // The block ends the hourglass before any message appears.
        RelojDeArena reloj;
        escrito = escribirPdf(documento, archivo, &error);
    }
    if (!escrito) {
        Dialogos::actual().mensaje(QStringLiteral("El documento no se guardó.\r") + error, Dialogos::Tipo::Error);
        return false;
    }
    Dialogos::actual().mensaje(
        QStringLiteral("El documento se guardó en «%1».").arg(QDir::toNativeSeparators(archivo)),
        Dialogos::Tipo::Informacion);
    return true;
}

bool imprimir(const DocumentoImpreso& documento, QWidget* padre)
{
    QString motivo = faltaImpresora();
    if (motivo.isEmpty()) {
        QPrinter papel(QPrinter::HighResolution);
        papel.setPrinterName(impresoraConfigurada());
        // The tray applies only to this direct print, not to the preview or the PDF.
        if (documento.bandeja)
            papel.setPaperSource(*documento.bandeja);
        if (pintar(documento, papel, &motivo))
            return true;
    } else {
        // pintar's errors carry their own prefix; only the missing-printer reason needs one here.
        motivo = QStringLiteral("No se puede imprimir: ") + motivo;
    }
    // Nothing is lost for want of paper: the document can still be seen or kept.
    const int eleccion = Dialogos::actual().eleccion(
        motivo + QStringLiteral("\rPuede ver el documento en pantalla o guardarlo como PDF."),
        Dialogos::Tipo::Advertencia, {QStringLiteral("Vista previa"), QStringLiteral("Guardar como PDF")},
        QStringLiteral("Impresora"));
    // The value is the index of the chosen option; any other value, such as a closed box, does
    // nothing.
    if (eleccion == 0)
        vistaPrevia(documento, padre);
    else if (eleccion == 1)
        guardarComoPdf(documento);
    // False even after a preview or a saved PDF, because nothing reached the printer here.
    return false;
}

void vistaPrevia(const DocumentoImpreso& documento, QWidget* padre)
{
    VentanaVistaPrevia vista(documento, padre);
    // exec blocks until the window closes, so the document and the dialog's reference to it stay
    // valid throughout.
    vista.exec();
}

}  // namespace kez::impresion

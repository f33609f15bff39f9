/*
 * Connects a request record to the card window and the document window. Each function first copies
 * the stored file into a temporary numbered copy in the working folder. It then runs the window
 * modally. If the window produced a changed file, it puts the record into edit mode and copies the
 * file as the working copy edit.tif or docu.tif. Both functions share one counter: each call
 * increments it and deletes the copy of the previous number. conectarEscaneoOficial captures its
 * arguments by reference in the window's commands, so those objects must outlive the commands.
 */
#include "imaging/escaner/ui/escaneo_pedido.h"

#include "common/carpeta.h"
#include "imaging/escaner/ui/tfdigfich.h"
#include "imaging/escaner/ui/tfimgdig.h"
#include "store/dataset.h"
#include "store/tdm.h"
#include "windows/oficial/tfped.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace kez {

namespace {
// The counter names the copy; for example, 7 gives "7.tif".
QString copiaTemporal(int n) { return QStringLiteral("%1.tif").arg(n); }

QString clasificacion(const Dataset& t, const char* campo)
{
    const QString v = t.texto(QLatin1String(campo));
    // An empty field reads as five underscores, the same value as an empty classification editor,
    // so an untouched window compares equal to the record.
    return v.isEmpty() ? QStringLiteral("_____") : v;
}
}  // namespace

void digitalizarFichaPedido(Tdm& dm, Dataset& tabla, const QString& fichaGuardada, bool soloLectura,
                            TFDigFich& v, int& contador)
{
    // A leftover edit.tif from an earlier call is removed first, so it is never taken as a new
    // card.
    borrarArchivo(QStringLiteral("edit.tif"));
    ++contador;
    v.ResultFile.clear();
    v.ReadOnly = soloLectura;
    v.ClasDer = clasificacion(tabla, "c_clasder");
    v.ClasIzq = clasificacion(tabla, "c_clasizq");
    v.Modified = false;
    v.SetViewState(QStringLiteral("DESHABILITADO"));
    v.ArchivoPruebaTif = dm.LeerConfigDef(QLatin1String(kClaveFichaPruebaTif), QStringLiteral("ficha.tif"));
    v.ArchivoPruebaBmp = dm.LeerConfigDef(QLatin1String(kClaveFichaPruebaBmp), QStringLiteral("ficha.bmp"));
    const QString copia = copiaTemporal(contador);
    bool copiada = false;
    // The stored card is shown only if its file exists. It is loaded as unmodified, so it alone
    // does not enable saving.
    if (!fichaGuardada.isEmpty() && QFile::exists(enCarpeta(fichaGuardada))) {
        borrarArchivo(copia);
        copiada = QFile::copy(enCarpeta(fichaGuardada), enCarpeta(copia));
        if (copiada)
            v.LoadImage(copia, false);
    }
    v.exec();
    // A card counts only if the window reported an existing file and marked itself modified. The
    // record must already be in edit mode, or editar() must succeed.
    if (!v.ResultFile.isEmpty() && QFile::exists(v.ResultFile) && v.Modified) {
        // Editing clears the working copies first: the new card comes after.
        if (tabla.enEdicion() || tabla.editar()) {
            borrarArchivo(QStringLiteral("edit.tif"));
            QFile::copy(v.ResultFile, enCarpeta(QStringLiteral("edit.tif")));
        }
    }
    // The copy from the previous number is deleted; for example, counter 7 deletes "6.tif".
    borrarArchivo(copiaTemporal(contador - 1));
    if (copiada)
        borrarArchivo(copia);
    if (!v.ResultFile.isEmpty())
        QFile::remove(v.ResultFile);
    // The classification fields are written only when the window's values differ from the
    // record's.
    if (v.ClasDer != clasificacion(tabla, "c_clasder") || v.ClasIzq != clasificacion(tabla, "c_clasizq")) {
        if (tabla.enEdicion() || tabla.editar()) {
            tabla.setValor(QStringLiteral("c_clasder"), v.ClasDer);
            tabla.setValor(QStringLiteral("c_clasizq"), v.ClasIzq);
        }
    }
}

void documentacionPedido(Dataset& tabla, const QString& documentosGuardados, TFImgDig& v, int& contador)
{
    ++contador;
    borrarArchivo(QStringLiteral("docu.tif"));
    borrarArchivo(QStringLiteral("out.tif"));
    v.DocumentFile = copiaTemporal(contador);
    borrarArchivo(v.DocumentFile);
    if (!documentosGuardados.isEmpty() && QFile::exists(enCarpeta(documentosGuardados)))
        QFile::copy(enCarpeta(documentosGuardados), enCarpeta(v.DocumentFile));
    const QFileInfo antes(enCarpeta(v.DocumentFile));
    // The change is detected by modification time. An invalid date, meaning there was no stored
    // document, makes any file that exists afterwards count as new.
    const QDateTime fecha = antes.exists() ? antes.lastModified() : QDateTime();
    v.exec();
    const QFileInfo despues(enCarpeta(v.DocumentFile));
    if (despues.exists() && (!fecha.isValid() || despues.lastModified() > fecha)) {
        if (tabla.enEdicion() || tabla.editar()) {
            borrarArchivo(QStringLiteral("docu.tif"));
            QFile::copy(despues.absoluteFilePath(), enCarpeta(QStringLiteral("docu.tif")));
        }
    }
    borrarArchivo(copiaTemporal(contador - 1));
    borrarArchivo(v.DocumentFile);
}

void conectarEscaneoOficial(VentanasPedidoOficial& v, Tdm& dm, TFped& fped, TFDigFich& ficha, TFImgDig& documentos)
{
    v.DigitalizarFicha = [&dm, &fped, &ficha] {
        // The card is read-only once the request has been sent, unless its state is "R".
        const bool soloLectura = dm.ped->valor(QStringLiteral("M_ENVIADO")).toBool()
                                 && dm.ped->texto(QStringLiteral("C_EST")) != QLatin1String("R");
        digitalizarFichaPedido(dm, *dm.ped, dm.ArchivoHuella(), soloLectura, ficha, fped.ContadorTemp);
    };
    v.Documentacion = [&dm, &fped, &documentos] {
        documentacionPedido(*dm.ped, dm.ArchivoDocumentos(), documentos, fped.ContadorTemp);
    };
}

}  // namespace kez

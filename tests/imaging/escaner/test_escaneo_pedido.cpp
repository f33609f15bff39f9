// From the official request window: scan the card and a feeder batch of
// documents, store the request, and its files pass the image rules.
#include "common/carpeta.h"
#include "imaging/escaner/ajustes_escaner.h"
#include "imaging/escaner/ui/escaneo_pedido.h"
#include "imaging/escaner/ui/tfdigfich.h"
#include "imaging/escaner/ui/tfimgdig.h"
#include "imaging/escaner/ui/ttwainform.h"
#include "imaging/reglas/reglas_imagen.h"
#include "tests/imaging/escaner/ayudas_escaner.h"
#include "tests/support/almacen_temporal.h"
#include "windows/oficial/tfped.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace kez;
using namespace kez::prueba;

// A single-scenario test. The temporary directory is a member, so the folder handed to
// configurarSane in initTestCase lasts until the test object is destroyed.
class TestEscaneoPedido : public QObject {
    Q_OBJECT
    QTemporaryDir sane;

private Q_SLOTS:
    void initTestCase() { configurarSane(sane); }

    void escanearYGuardar()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        TTwainForm twain;
        TFDigFich ficha(twain);
        TFImgDig documentos(twain);
        TFped fped(dm);
        VentanasPedidoOficial v;
        // The scan windows are wired into VentanasPedidoOficial before TFped receives them through
        // setVentanas. The two checks after that require both scan buttons to be enabled.
        conectarEscaneoOficial(v, dm, fped, ficha, documentos);
        fped.setVentanas(v);
        QVERIFY(fped.btDig->isEnabled());
        QVERIFY(fped.btDocumento->isEnabled());

        Dataset* ped = dm.ped;
        // A complete request is inserted and posted first, with PostAutorizado set, so the scans
        // below edit a stored record. The setup's messages are then cleared, so the later check
        // that no message appeared covers only the scanning.
        QVERIFY(a.insertarPedidoCompleto());
        dm.PostAutorizado = true;
        QVERIFY(ped->post());
        a.dialogos().mensajes.clear();

        // Huella.INI keeps every default. Docu.INI asks for black and white in mode 4, and the
        // feeder batch must then be stored as CCITT Group 4 pages.
        AjustesEscaner huella;
        QVERIFY(huella.guardar(QStringLiteral("Huella.INI")));
        AjustesEscaner docu;
        docu.tipoImagen = AjustesEscaner::BW;
        docu.modoInterfaz = 4;
        QVERIFY(docu.guardar(QStringLiteral("Docu.INI")));

        // The card: scanned, classified, saved.
        QTimer::singleShot(0, &ficha, [&] {
            ficha.digitalizar(false);
            ficha.edClasDer->setClasificacion(QStringLiteral("V3214"));
            ficha.btSaveClick();
        });
        // The zero-delay timer queued above fires from the event loop that runs while
        // DigitalizarFicha1Click has the card window open. Its steps therefore act inside that
        // window before this call returns.
        fped.DigitalizarFicha1Click();
        // Saving the card leaves the request in edit with a working edit.tif. Only the post below
        // stores the card under the name ArchivoHuella gives, and edit.tif must be gone
        // afterwards.
        QVERIFY(ped->enEdicion());
        QVERIFY(QFile::exists(a.ruta(QStringLiteral("edit.tif"))));
        QCOMPARE(ped->texto(QStringLiteral("c_clasder")), QStringLiteral("V3214"));
        dm.PostAutorizado = true;
        QVERIFY(ped->post());
        const QString tarjeta = a.ruta(dm.ArchivoHuella());
        QVERIFY(QFile::exists(tarjeta));
        QVERIFY(CheckCardImage(tarjeta));
        QVERIFY(!QFile::exists(a.ruta(QStringLiteral("edit.tif"))));

        // Opened again: the stored card is shown; leaving changes nothing.
        QTimer::singleShot(0, &ficha, [&] {
            // This second visit only checks and closes, so the request must stay out of edit mode.
            QVERIFY(ficha.imagenVisible());
            QVERIFY(!ficha.Modified);
            ficha.close();
        });
        fped.DigitalizarFicha1Click();
        QVERIFY(!ped->enEdicion());

        // The documents: ten pages from the feeder.
        QTimer::singleShot(0, &documentos, [&] {
            // 999 pages asks for more than the feeder holds. The batch must end at the end of the
            // feed with exactly ten pages.
            twain.nPages->setValue(999);
            documentos.miAgregarClick();
            QCOMPARE(documentos.cantidadPaginas(), 10);
            documentos.btSaveClick();
        });
        fped.btDocumentoClick();
        QVERIFY(ped->enEdicion());
        QVERIFY(QFile::exists(a.ruta(QStringLiteral("docu.tif"))));
        dm.PostAutorizado = true;
        QVERIFY(ped->post());
        // As with the card, docu.tif is the working copy. After the post, the stored document must
        // hold ten pages, each in Group 4.
        const QString doc = a.ruta(dm.ArchivoDocumentos());
        QVERIFY(CheckDocumentImage(doc));
        const auto info = tiffinfo(doc);
        QCOMPARE(info.size(), 10);
        for (const PaginaInfo& p : info)
            QCOMPARE(p.compresion, QStringLiteral("CCITT Group 4"));
        QVERIFY(a.dialogos().mensajes.isEmpty());

        // Looking at the documents without a change leaves the record alone.
        QTimer::singleShot(0, &documentos, [&] {
            QCOMPARE(documentos.cantidadPaginas(), 10);
            documentos.close();
        });
        fped.btDocumentoClick();
        QVERIFY(!ped->enEdicion());
        // Viewing without a change must leave the request out of edit and the reception timer
        // still running.
        QVERIFY(dm.timerRecepcion.isActive());
        // No temporary copy outlives the commands.
        const QStringList restos = QDir(a.carpeta()).entryList({QStringLiteral("*.tif")}, QDir::Files);
        QVERIFY2(restos.isEmpty(), qPrintable(restos.join(QLatin1Char(' '))));
    }
};

QTEST_MAIN(TestEscaneoPedido)
#include "test_escaneo_pedido.moc"

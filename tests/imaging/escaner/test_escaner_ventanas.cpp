// The settings window, the card and document windows and the capability
// viewer against SANE's test backend.
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "imaging/escaner/ajustes_escaner.h"
#include "imaging/escaner/archivos_pagina.h"
#include "imaging/escaner/documento_tiff.h"
#include "imaging/escaner/sane_escaner.h"
#include "imaging/escaner/ui/dialogos_sane.h"
#include "imaging/escaner/ui/tfdigfich.h"
#include "imaging/escaner/ui/tfimgdig.h"
#include "imaging/escaner/ui/ttwaincaps.h"
#include "imaging/escaner/ui/ttwainform.h"
#include "imaging/reglas/reglas_imagen.h"
#include "imaging/visor/lector_tiff.h"
#include "imaging/visor/vista_pagina.h"
#include "tests/imaging/escaner/ayudas_escaner.h"
#include "tests/support/disco_pequeno.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace kez;
using namespace kez::prueba;

namespace {
// The test device's glass is 200 mm wide: 2362 pixels at 300 DPI.
constexpr int kAnchoVidrio = 2362;
// 110 / 25.4 * 300 = 1299.2, hence 1299 rows. Likewise, 200 / 25.4 * 300 = 2362.2 gives
// kAnchoVidrio.
constexpr int kAltoFicha = 1299;  // 110 mm

// Whether a bare name exists in the current program folder.
bool existe(const char* nombre) { return QFile::exists(enCarpeta(QLatin1String(nombre))); }

// A one-page 8-bit TIFF whose header declares `ancho` x `alto` pixels and
// holds none: what a scanner's own dialog makes of A3 at 1200 dpi, without
// the memory.
QByteArray cabeceraTiff(quint32 ancho, quint32 alto)
{
    // Builds the file byte by byte. u16 and u32 append values low byte first, matching the "II"
    // byte order mark.
    QByteArray b;
    const auto u16 = [&](quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    b.append("II");
    // The TIFF magic number 42, then offset 8 for the only directory, which follows these eight
    // bytes.
    u16(42);
    u32(8);
    // The directory takes a 2-byte count, eight 12-byte entries and a 4-byte next offset, so 8 + 2
    // + 8 * 12 + 4 = 110 is where the file ends. The entry holding 110 therefore points past the
    // last byte, and the ancho * alto bytes it promises are never written.
    const struct {
        quint16 etiqueta, tipo;
        quint32 valor;
    } entradas[] = {{256, 4, ancho}, {257, 4, alto}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                    {273, 4, 8 + 2 + 8 * 12 + 4}, {278, 4, alto}, {279, 4, ancho * alto}};
    u16(8);
    for (const auto& e : entradas) {
        u16(e.etiqueta);
        u16(e.tipo);
        // Each entry holds a single value.
        u32(1);
        u32(e.valor);
    }
    // A next offset of 0 ends the directory chain, so there is one page.
    u32(0);
    return b;
}

}  // namespace

// init gives each test a new program folder, a fresh DialogosGuion and a new TTwainForm on the
// test device. cleanup undoes them in reverse.
class TestEscanerVentanas : public QObject {
    Q_OBJECT
    QTemporaryDir sane;
    // Held by pointer so that init can make a new folder for every test.
    std::unique_ptr<QTemporaryDir> carpeta;
    DialogosGuion dialogos;
    std::unique_ptr<TTwainForm> twain;
    std::unique_ptr<DiscoPequeno> disco;

    // The program folder on a small disk of its own; false (the test
    // skipped) where none can be mounted.
    bool carpetaEnDiscoPequeno()
    {
        // 32 << 20 bytes is 32 MiB. When it cannot be mounted, the callers skip with
        // disco->error().
        disco = std::make_unique<DiscoPequeno>(32 << 20);
        if (!disco->montado())
            return false;
        fijarCarpetaPrograma(disco->ruta());
        return true;
    }

    // Writes a profile with the given image type, mode and right edge in mm, leaving everything
    // else at its default.
    void perfil(const QString& ini, int tipo, int modo, int derecha = 210)
    {
        AjustesEscaner a;
        a.tipoImagen = tipo;
        a.modoInterfaz = modo;
        a.derecha = derecha;
        QVERIFY(a.guardar(ini));
    }

private Q_SLOTS:
    void initTestCase()
    {
        configurarSane(sane);
        Dialogos::instalar(&dialogos);
    }
    void cleanupTestCase() { Dialogos::instalar(nullptr); }
    void init()
    {
        carpeta = std::make_unique<QTemporaryDir>();
        fijarCarpetaPrograma(carpeta->path());
        // Assigning a fresh DialogosGuion empties recorded messages and scripted answers, while
        // the object installed in initTestCase stays the same.
        dialogos = DialogosGuion();
        twain = std::make_unique<TTwainForm>();
        twain->Dispositivo = QStringLiteral("test:0");
    }
    void cleanup()
    {
        // The form goes first, while its folder still exists, because destroying it writes
        // ImageLib.INI. With a small disk, the program folder is pointed back before unmounting.
        twain.reset();
        if (disco) {
            fijarCarpetaPrograma(carpeta->path());
            disco.reset();
        }
        carpeta.reset();
    }

    void ajustesIniciales()
    {
        // No ImageLib.INI: the defaults; at the end the profile is written.
        QCOMPARE(twain->DPI->value(), 300);
        QCOMPARE(twain->edDer->value(), 210);
        QCOMPARE(twain->edInf->value(), 110);
        QCOMPARE(twain->cbImageType->currentText(), QStringLiteral("GRAY"));
        QCOMPARE(twain->UIC->currentText(), QStringLiteral("Ocultar interfaz de usuario"));
        QCOMPARE(twain->nPages->value(), 1);
        QVERIFY(!twain->CheckBox1->isChecked());
        // The multi-scan button is hidden, and the tests call btMultiClick directly.
        QVERIFY(twain->btMulti->isHidden());
        twain->DPI->setValue(200);
        // Destroying the form is what writes the profile, so the 200 dpi set above reads back.
        twain.reset();
        QCOMPARE(AjustesEscaner::leer(QStringLiteral("ImageLib.INI")).dpi, 200);
    }

    void escaneoSimple()
    {
        // With the defaults: one page of the full 200 mm glass width by 110 mm at 300 dpi, 8-bit
        // in both out.tif and out.bmp.
        twain->btMultiClick();
        QCOMPARE(twain->UltimoResultado, TTwainForm::Resultado::Completa);
        QCOMPARE(twain->PaginasUltimaAdquisicion, 1);
        QVERIFY(existe("out.bmp"));
        const auto info = tiffinfo(enCarpeta(QStringLiteral("out.tif")));
        QCOMPARE(info.size(), 1);
        QCOMPARE(info[0].ancho, kAnchoVidrio);
        QCOMPARE(info[0].alto, kAltoFicha);
        QCOMPARE(info[0].bits, 8);
        const QImage bmp(enCarpeta(QStringLiteral("out.bmp")));
        QCOMPARE(bmp.depth(), 8);
        // What the device does not have is said, not hidden.
        QVERIFY2(twain->Panel0->text().contains(QStringLiteral("brillo, contraste")), qPrintable(twain->Panel0->text()));
        QVERIFY(twain->DPI->isEnabled());
        QVERIFY(dialogos.mensajes.isEmpty());
    }

    void profundidadDeArchivos_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<int>("bits");
        QTest::newRow("BW") << int(AjustesEscaner::BW) << 1;
        QTest::newRow("COLOR8") << int(AjustesEscaner::COLOR8) << 8;
        QTest::newRow("COLOR24") << int(AjustesEscaner::COLOR24) << 8;  // 8 bits a sample, 3 samples
    }
    void profundidadDeArchivos()
    {
        QFETCH(int, tipo);
        QFETCH(int, bits);
        // A 50 x 50 mm area keeps each scan small.
        twain->cbImageType->setCurrentIndex(tipo);
        twain->edDer->setValue(50);
        twain->edInf->setValue(50);
        twain->btMultiClick();
        const auto info = tiffinfo(enCarpeta(QStringLiteral("out.tif")));
        QCOMPARE(info.size(), 1);
        QCOMPARE(info[0].bits, bits);
    }

    void giroFijoYEnderezado()
    {
        // 100 x 50 mm at 300 dpi is 1181 x 590.6 pixels. With deskew on and a 90-degree turn, the
        // height becomes 1181 and the width about 591.
        twain->edDer->setValue(100);
        twain->edInf->setValue(50);
        twain->edRotGrad->setValue(90);
        twain->CheckBox1->setChecked(true);
        twain->btMultiClick();
        const auto info = tiffinfo(enCarpeta(QStringLiteral("out.tif")));
        QCOMPARE(info.size(), 1);
        // Straightened first, then turned: the sides swap.
        QCOMPARE(info[0].alto, 1181);
        QVERIFY(std::abs(info[0].ancho - 591) <= 1);
        // Label11 must hold the measured skew right-aligned in eight characters with two decimals,
        // e.g. "    0.00". Both the pattern and the exact length are checked.
        static const QRegularExpression formato(QStringLiteral("^Skew value \\(in degree\\) is [ -]{0,5}\\d+\\.\\d\\d$"));
        QVERIFY2(formato.match(twain->Label11->text()).hasMatch(), qPrintable(twain->Label11->text()));
        QCOMPARE(twain->Label11->text().size(), int(strlen("Skew value (in degree) is ")) + 8);
    }

    void loteDelAlimentador()
    {
        // Mode 4 with 999 pages: the test device's feeder supplies ten, and each page must reach
        // PaginaProcesada at the full glass width.
        twain->UIC->setCurrentIndex(4);
        twain->nPages->setValue(999);
        int paginas = 0;
        twain->PaginaProcesada = [&](const QImage& img) {
            ++paginas;
            QCOMPARE(img.width(), kAnchoVidrio);
        };
        twain->btMultiClick();
        // The end of the feed is the normal end of a batch.
        QCOMPARE(twain->UltimoResultado, TTwainForm::Resultado::Completa);
        QCOMPARE(paginas, 10);
        QVERIFY(dialogos.mensajes.isEmpty());
    }

    void cancelarAMitadDeLote()
    {
        // The operator slows the device down in our option dialog, as a slow
        // scanner would be.
        twain->UIC->setCurrentIndex(3);
        twain->nPages->setValue(999);
        // In mode 3 the option dialog is replaced by this function, which turns on the device's
        // read delay so the batch is slow enough to cancel.
        twain->DialogoOpciones = [](DispositivoSane& d) {
            return d.fijar(*d.opcion(QStringLiteral("read-delay")), true)
                   && d.fijar(*d.opcion(QStringLiteral("read-delay-duration")), 40000);
        };
        // When the second page is written, the progress window must be up and the settings locked.
        // Cancelling then must stop the batch before ten pages.
        connect(twain.get(), &TTwainForm::paginaEscrita, this, [this](int n) {
            if (n == 2) {
                QVERIFY(twain->VentanaProgreso->isVisible());
                QVERIFY(!twain->DPI->isEnabled());
                twain->btCancelar->click();
            }
        });
        twain->btMultiClick();
        QCOMPARE(twain->UltimoResultado, TTwainForm::Resultado::Cancelada);
        QVERIFY(twain->PaginasUltimaAdquisicion < 10);
        // After cancelling, the progress window is gone and the settings are usable again, with no
        // message.
        QVERIFY(!twain->VentanaProgreso->isVisible());
        QVERIFY(twain->DPI->isEnabled());
        QVERIFY(dialogos.mensajes.isEmpty());
        // The device is free again (and the test device's own setting put back).
        twain->UIC->setCurrentIndex(3);
        twain->nPages->setValue(1);
        // Through mode 3 again, the dialog function turns the delay off, and a one-page scan must
        // then complete.
        twain->DialogoOpciones = [](DispositivoSane& d) {
            return d.fijar(*d.opcion(QStringLiteral("read-delay")), false);
        };
        twain->btMultiClick();
        QCOMPARE(twain->UltimoResultado, TTwainForm::Resultado::Completa);
        QCOMPARE(twain->PaginasUltimaAdquisicion, 1);
    }

    void escanerQueDesaparece()
    {
        // A device name that fails to open must give SinEscaner, one message naming it, no
        // out.tif, and unlocked settings.
        twain->Dispositivo = QStringLiteral("test:9");
        twain->btMultiClick();
        QCOMPARE(twain->UltimoResultado, TTwainForm::Resultado::SinEscaner);
        QCOMPARE(dialogos.mensajes.size(), 1);
        QVERIFY(dialogos.mensajes[0].texto.startsWith(QStringLiteral("No se pudo abrir el escáner \"test:9\"")));
        QVERIFY(!existe("out.tif"));
        QVERIFY(twain->DPI->isEnabled());
    }

    void modosConInterfaz_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<bool>("interfazEscaner");
        QTest::addColumn<bool>("muestra");
        // The dialog must appear in modes 1 and 3, and in modes 0 and 4 when ShowScannerUI is set.
        // It must not appear in mode 0 or mode 2 without it.
        QTest::newRow("ninguno") << 0 << false << false;
        QTest::newRow("ninguno con interfaz pedida") << 0 << true << true;
        QTest::newRow("mostrar") << 1 << false << true;
        QTest::newRow("ocultar") << 2 << false << false;
        QTest::newRow("ADF mostrar") << 3 << false << true;
        QTest::newRow("ADF ocultar con interfaz pedida") << 4 << true << true;
    }
    void modosConInterfaz()
    {
        QFETCH(int, modo);
        QFETCH(bool, interfazEscaner);
        QFETCH(bool, muestra);
        twain->UIC->setCurrentIndex(modo);
        twain->ShowScannerUI = interfazEscaner;
        bool mostrado = false;
        // Cancelling our own option dialog cancels the scan.
        twain->DialogoOpciones = [&](DispositivoSane&) {
            mostrado = true;
            return false;
        };
        // A 30 x 30 mm area keeps each scan small.
        twain->edDer->setValue(30);
        twain->edInf->setValue(30);
        twain->btMultiClick();
        QCOMPARE(mostrado, muestra);
        // A shown dialog returning false must give Cancelada. When the dialog is not shown, the
        // scan completes.
        QCOMPARE(twain->UltimoResultado, muestra ? TTwainForm::Resultado::Cancelada : TTwainForm::Resultado::Completa);
    }

    void dialogoDeOpciones()
    {
        DispositivoSane d;
        QVERIFY(d.abrir(QStringLiteral("test:0")));
        TFOpcionesEscaner dialogo(d);
        QWidget* resolucion = nullptr;
        // editores pairs each device option with its editor, and the resolution editor is found by
        // option name.
        for (const auto& [o, editor] : dialogo.editores)
            if (o.nombre == QLatin1String("resolution"))
                resolucion = editor;
        QVERIFY(resolucion);
        qobject_cast<QDoubleSpinBox*>(resolucion)->setValue(150);
        // Only aplicar writes the edited value to the device.
        dialogo.aplicar();
        QCOMPARE(d.valor(*d.opcion(QStringLiteral("resolution"))).toDouble(), 150.0);
    }

    void capacidades()
    {
        TTwainCaps caps(QStringLiteral("test:0"));
        // Get Caps fills the list with the device's options, each followed by the TWAIN
        // capabilities it stands for in parentheses.
        caps.Button1Click();
        QStringList nombres;
        for (int i = 0; i < caps.ListBox1->count(); ++i)
            nombres << caps.ListBox1->item(i)->text();
        QVERIFY(nombres.contains(QStringLiteral("resolution (ICAP_XRESOLUTION, ICAP_YRESOLUTION)")));
        QVERIFY(nombres.contains(QStringLiteral("mode (ICAP_PIXELTYPE)")));
        QVERIFY(nombres.contains(QStringLiteral("source (CAP_FEEDERENABLED)")));
        // Resolution is a fixed-point range, so the range group shows with a maximum of 1200.
        // isVisibleTo is used because caps is never shown.
        caps.ListBox1->setCurrentRow(int(nombres.indexOf(QStringLiteral("resolution (ICAP_XRESOLUTION, ICAP_YRESOLUTION)"))));
        QCOMPARE(caps.edTipo->text(), QStringLiteral("SANE_TYPE_FIXED"));
        QCOMPARE(caps.edContenedor->text(), QStringLiteral("TWON_RANGE"));
        QVERIFY(caps.gbRango->isVisibleTo(&caps));
        QCOMPARE(caps.MaxValue->text(), QStringLiteral("1200"));
        // Mode is an enumeration: its current value is Gray and there is no range group.
        caps.ListBox1->setCurrentRow(int(nombres.indexOf(QStringLiteral("mode (ICAP_PIXELTYPE)"))));
        QCOMPARE(caps.edContenedor->text(), QStringLiteral("TWON_ENUMERATION"));
        QCOMPARE(caps.edValor->text(), QStringLiteral("Gray"));
        QVERIFY(!caps.gbRango->isVisibleTo(&caps));
    }

    void clasificacion_data()
    {
        QTest::addColumn<QString>("teclas");
        QTest::addColumn<int>("desde");
        QTest::addColumn<QString>("esperado");
        // The field starts as five underscores. Each row types keys from a position and gives the
        // five characters expected: lower case is raised, 5 and a are refused at the second
        // position, and a hyphen is refused.
        QTest::newRow("v32") << "v32" << 0 << "V32__";
        QTest::newRow("5 en la segunda") << "5" << 1 << "_____";
        QTest::newRow("guion") << "x-" << 0 << "X____";
        QTest::newRow("letra del pulgar en la segunda") << "a" << 1 << "_____";
        QTest::newRow("mayusculas") << "E4X" << 0 << "E4X__";
    }
    void clasificacion()
    {
        QFETCH(QString, teclas);
        QFETCH(int, desde);
        QFETCH(QString, esperado);
        TClasFundEdit e;
        QCOMPARE(e.text(), QStringLiteral("_____"));
        e.setCursorPosition(desde);
        QTest::keyClicks(&e, teclas);
        QCOMPARE(e.Clasificacion(), esperado);
        // Backspace after typing must leave the classification unchanged.
        QTest::keyClick(&e, Qt::Key_Backspace);
        QCOMPARE(e.Clasificacion(), esperado);
    }

    void clasificacionFijada()
    {
        TClasFundEdit e;
        // Seven characters are cut to five, B1234 is refused entirely, and v3 is raised and padded
        // to V3___.
        e.setClasificacion(QStringLiteral("I123456"));
        QCOMPARE(e.Clasificacion(), QStringLiteral("I1234"));
        e.setClasificacion(QStringLiteral("B1234"));
        QCOMPARE(e.Clasificacion(), QStringLiteral("_____"));
        e.setClasificacion(QStringLiteral("v3"));
        QCOMPARE(e.Clasificacion(), QStringLiteral("V3___"));
    }

    void fichaEscaneadaYGrabada()
    {
        // Card profile: grey, mode 2.
        perfil(QStringLiteral("Huella.INI"), AjustesEscaner::GRAY, 2);
        TFDigFich ficha(*twain);
        ficha.show();
        QCOMPARE(twain->cbImageType->currentIndex(), int(AjustesEscaner::GRAY));
        // Saving is disabled until there is something to save.
        QVERIFY(!ficha.btSave->isEnabled());
        // false scans from the device, while true (see fichaDeMuestra) loads the sample files
        // instead.
        ficha.digitalizar(false);
        QVERIFY(ficha.Modified);
        QVERIFY(ficha.imagenVisible());
        QVERIFY(ficha.btSave->isEnabled());
        QCOMPARE(ficha.Panel0->text(), QStringLiteral("Listo"));
        ficha.edClasDer->setClasificacion(QStringLiteral("V3214"));
        // Saving must close the window and convert the scan into ResultFile. The conversion shows
        // up among the progress texts, not as a message.
        ficha.btSaveClick();
        QVERIFY(!ficha.isVisible());
        QCOMPARE(ficha.ClasDer, QStringLiteral("V3214"));
        QVERIFY(QFile::exists(ficha.ResultFile));
        QVERIFY(CheckCardImage(ficha.ResultFile));
        QVERIFY(dialogos.mensajes.isEmpty());
        QVERIFY(dialogos.progresos.contains(QStringLiteral("Convirtiendo...")));
        const auto info = tiffinfo(ficha.ResultFile);
        QCOMPARE(info[0].ancho, kAnchoVidrio);
        QCOMPARE(info[0].compresion, QStringLiteral("JPEG"));
        // Closing leaves no scan behind.
        QVERIFY(!existe("out.tif") && !existe("out.bmp"));
    }

    void fichaCargadaDeBmp()
    {
        // A 2480 x 1299 page saved as BMP and loaded through LoadImage instead of a scan.
        QImage img = paginaTexto(0, 2480, 1299, 300);
        QVERIFY(img.save(enCarpeta(QStringLiteral("tarjeta.bmp"))));
        TFDigFich ficha(*twain);
        ficha.LoadImage(enCarpeta(QStringLiteral("tarjeta.bmp")), true);
        QVERIFY(ficha.imagenVisible());
        ficha.btSaveClick();
        QVERIFY(CheckCardImage(ficha.ResultFile));
    }

    void fichaSoloLectura()
    {
        TFDigFich ficha(*twain);
        // Read-only: the classification is locked, each of the three changing actions shows its
        // own error in call order, and no scan is made.
        ficha.ReadOnly = true;
        ficha.show();
        QVERIFY(!ficha.edClasDer->isEnabled());
        ficha.digitalizar(false);
        ficha.btPagLoadClick();
        ficha.CargarImagen1Click();
        QCOMPARE(dialogos.textos(),
                 (QStringList{QStringLiteral("ERROR: Solo se puede modificar las impresiones dactilares\r antes de "
                                             "enviar ó si fue rechazada"),
                              QStringLiteral("ERROR: No se puede modificar las impresiones dactilares ya que el pedido "
                                             "esta en trámite ó ya fue contestado"),
                              QStringLiteral("ERROR: Solo se puede modificar la huella\r antes de enviar ó si fue "
                                             "rechazada")}));
        QVERIFY(!existe("out.tif"));
    }

    void fichaDeMuestra()
    {
        QImage img = paginaTexto(0, 2480, 1299, 300);
        QVERIFY(img.save(enCarpeta(QStringLiteral("ficha.bmp"))));
        QFile::copy(enCarpeta(QStringLiteral("ficha.bmp")), enCarpeta(QStringLiteral("ficha.tif")));
        TFDigFich ficha(*twain);
        // digitalizar(true) takes ficha.bmp and ficha.tif from the folder. The device is one that
        // fails to open, so any scan attempt would leave a message.
        twain->Dispositivo = QStringLiteral("test:9");  // no scan is attempted
        ficha.digitalizar(true);
        QVERIFY(dialogos.mensajes.isEmpty());
        QVERIFY(ficha.Modified);
        QVERIFY(ficha.imagenVisible());
    }

    void soloClasificacion()
    {
        TFDigFich ficha(*twain);
        ficha.show();
        // Changing only a classification enables saving but produces no image file and leaves
        // Modified false.
        ficha.edClasIzq->setClasificacion(QStringLiteral("A____"));
        QVERIFY(ficha.btSave->isEnabled());
        ficha.btSaveClick();
        QCOMPARE(ficha.ClasIzq, QStringLiteral("A____"));
        QVERIFY(ficha.ResultFile.isEmpty());
        QVERIFY(!ficha.Modified);
    }

    // A ten-page feeder batch, then pages inserted, deleted and turned.
    void documento()
    {
        // Grey, mode 4: the first batch comes from the feeder.
        perfil(QStringLiteral("Docu.INI"), AjustesEscaner::GRAY, 4);
        twain->nPages->setValue(999);
        TFImgDig doc(*twain);
        doc.DocumentFile = QStringLiteral("7.tif");
        doc.show();
        // Before any page, the window shows its placeholder.
        QVERIFY(doc.mostrandoVacio());
        twain->nPages->setValue(999);
        // Ten feeder pages: the last one is shown and the title counts them. Nothing is saved yet
        // and no page operation is pending.
        doc.miAgregarClick();
        QCOMPARE(doc.cantidadPaginas(), 10);
        QCOMPARE(doc.paginaMostrada(), 10);
        QCOMPARE(doc.windowTitle(), QStringLiteral("Digitalización de la documentación (10 páginas)"));
        QVERIFY(!doc.Saved);
        QCOMPARE(doc.PageOperation, QString());

        // A narrower black-and-white page from the glass, inserted at page 2.
        twain->cbImageType->setCurrentIndex(AjustesEscaner::BW);
        // Mode 2, one page and a 100 mm right edge give a black-and-white page 1181 pixels wide at
        // 300 dpi.
        twain->UIC->setCurrentIndex(2);
        twain->nPages->setValue(1);
        twain->edDer->setValue(100);
        doc.edPag->setText(QStringLiteral("2"));
        QCOMPARE(doc.paginaMostrada(), 2);
        // Inserted at the shown page 2, this makes eleven pages, and page 1 is shown afterwards.
        doc.InsertarClick();
        QCOMPARE(doc.cantidadPaginas(), 11);
        QCOMPARE(doc.paginaMostrada(), 1);
        QVERIFY(doc.windowTitle().endsWith(QStringLiteral("(11 páginas)")));

        // Page box: not a number gives 1, too high gives the last page.
        doc.edPag->setText(QStringLiteral("abc"));
        QCOMPARE(doc.paginaMostrada(), 1);
        doc.edPag->setText(QStringLiteral("99"));
        QCOMPARE(doc.paginaMostrada(), 11);
        // An out-of-range number is also rewritten in the box.
        QCOMPARE(doc.edPag->text(), QStringLiteral("11"));

        // Page 3 turned right: kept when the operator moves on.
        doc.edPag->setText(QStringLiteral("3"));
        // The turn on page 3 stays pending until the operator moves on. Page 1 then has no turn of
        // its own.
        doc.RotaraDerecha1Click();
        QCOMPARE(doc.giroPendiente(), 1);
        doc.edPag->setText(QStringLiteral("1"));
        QCOMPARE(doc.giroPendiente(), 0);

        // Delete page 1: every page takes the encoding of the new first page.
        dialogos.respuestas = {Dialogos::Respuesta::Si};
        // The scripted Si answers the confirmation.
        doc.BorrarClick();
        QCOMPARE(dialogos.mensajes.last().texto, QStringLiteral("¿Está seguro que desea borrar esta página?"));
        QVERIFY(dialogos.mensajes.last().noPorDefecto);  // Enter never deletes
        QCOMPARE(doc.cantidadPaginas(), 10);
        QCOMPARE(doc.paginaMostrada(), 1);

        // Saving writes 7.tif. The old page 1 is gone, so the 1181-wide black-and-white page comes
        // first and every page is stored 1-bit Group 4. The turned grey page, 2362 x 1299 before,
        // is now 1299 x 2362.
        doc.btSaveClick();
        QVERIFY(!doc.isVisible());
        const QString archivo = enCarpeta(QStringLiteral("7.tif"));
        QVERIFY(CheckDocumentImage(archivo));
        const auto info = tiffinfo(archivo);
        QCOMPARE(info.size(), 10);
        QCOMPARE(info[0].ancho, 1181);     // the inserted page
        QCOMPARE(info[1].ancho, 1299);     // page 3 before, turned
        QCOMPARE(info[1].alto, kAnchoVidrio);
        for (int i = 2; i < 10; ++i)
            QCOMPARE(info[i].ancho, kAnchoVidrio);
        for (const PaginaInfo& p : info) {
            QCOMPARE(p.compresion, QStringLiteral("CCITT Group 4"));
            QCOMPARE(p.bits, 1);
        }
        // No working copy is left behind.
        QVERIFY(!QFile::exists(enCarpeta(doc.DisplayFile)) || doc.DisplayFile.isEmpty());
    }

    void documentoDeGrises()
    {
        // Grey with a 100 mm right edge in mode 2: a rescan and one added page give two pages,
        // saved as 8-bit JPEG.
        perfil(QStringLiteral("Docu.INI"), AjustesEscaner::GRAY, 2, 100);
        TFImgDig doc(*twain);
        doc.DocumentFile = QStringLiteral("8.tif");
        doc.show();
        doc.miRedigitalizarClick();
        doc.miAgregarClick();
        QCOMPARE(doc.cantidadPaginas(), 2);
        QVERIFY(doc.windowTitle().endsWith(QStringLiteral("(2 páginas)")));
        doc.btSaveClick();
        for (const PaginaInfo& p : tiffinfo(enCarpeta(QStringLiteral("8.tif")))) {
            QCOMPARE(p.compresion, QStringLiteral("JPEG"));
            QCOMPARE(p.bits, 8);
        }
        QVERIFY(CheckDocumentImage(QStringLiteral("8.tif")));
    }

    void ultimaPaginaNoSeBorra()
    {
        perfil(QStringLiteral("Docu.INI"), AjustesEscaner::BW, 2, 100);
        TFImgDig doc(*twain);
        doc.DocumentFile = QStringLiteral("9.tif");
        doc.show();
        // Rescanning an empty document gives one page.
        doc.miRedigitalizarClick();
        QCOMPARE(doc.cantidadPaginas(), 1);
        // Scanning anew alone does not make closing ask.
        QVERIFY(doc.Saved);
        // Deleting the only page is refused with one message, and no confirmation is asked.
        doc.BorrarClick();
        QCOMPARE(dialogos.textos(),
                 QStringList{QStringLiteral("No se puede borrar esta página porque\run documento no puede quedar vacío")});
        QCOMPARE(doc.cantidadPaginas(), 1);
    }

    void noGuardarDescartaElDocumento()
    {
        perfil(QStringLiteral("Docu.INI"), AjustesEscaner::BW, 2, 100);
        TFImgDig doc(*twain);
        doc.DocumentFile = QStringLiteral("10.tif");
        doc.show();
        doc.miAgregarClick();
        // Answering No to the save question means the document file is never written.
        dialogos.respuestas = {Dialogos::Respuesta::No};
        doc.close();
        QCOMPARE(dialogos.textos().last(), QStringLiteral("¿Desea guardar la imágen?"));
        QVERIFY(!existe("10.tif"));
    }

    void verSinCambiosNoTocaElDocumento()
    {
        perfil(QStringLiteral("Docu.INI"), AjustesEscaner::BW, 2, 100);
        TFImgDig doc(*twain);
        doc.DocumentFile = QStringLiteral("11.tif");
        doc.show();
        // Closing with nothing loaded leaves no document (the placeholder is
        // not one).
        doc.close();
        QVERIFY(!existe("11.tif"));
    }

    // A chosen file that is no TIFF leaves the document as it was.
    void cargarArchivoQueNoEsTiff()
    {
        // A valid one-page Group 4 13.tif, next to a roto.tif that holds plain text.
        EscritorDocumento e;
        QVERIFY(e.abrir(QStringLiteral("13.tif")));
        QVERIFY(e.agregar(paginaTexto(0, 600, 800, 200).convertToFormat(QImage::Format_Mono),
                          CodificacionPagina::Grupo4));
        QVERIFY(e.terminar());
        QFile roto(enCarpeta(QStringLiteral("roto.tif")));
        QVERIFY(roto.open(QIODevice::WriteOnly));
        roto.write("esto no es una imagen");
        roto.close();
        TFImgDig doc(*twain);
        doc.DocumentFile = QStringLiteral("13.tif");
        doc.show();
        QCOMPARE(doc.cantidadPaginas(), 1);
        // dialogos.archivos scripts the file chosen in the open dialog.
        dialogos.archivos = {roto.fileName()};
        doc.CargarImagen1Click();
        // One message must say the file is not TIFF, and both the window and the file keep one
        // page.
        QCOMPARE(dialogos.textos().size(), 1);
        QVERIFY2(dialogos.textos().first().contains(QStringLiteral("no es una imagen TIFF")),
                 qPrintable(dialogos.textos().first()));
        QCOMPARE(doc.cantidadPaginas(), 1);
        QCOMPARE(contarPaginas(QStringLiteral("13.tif")), 1);
        // Saving on close still leaves one page.
        dialogos.respuestas = {Dialogos::Respuesta::Si};
        doc.close();
        QCOMPARE(contarPaginas(QStringLiteral("13.tif")), 1);
    }

    // Each page is tagged with the resolution the device used, also when
    // the operator changed it in the scanner's own dialog.
    void resolucionDelDispositivo_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::newRow("150") << 150;
        QTest::newRow("75") << 75;
    }
    void resolucionDelDispositivo()
    {
        QFETCH(int, dpi);
        // Mode 1 shows the dialog, whose function sets the device resolution. At 150 dpi the glass
        // is 200 / 25.4 * 150 = 1181.1 pixels wide, and at 75 dpi it is 590.6.
        twain->UIC->setCurrentIndex(1);
        twain->DialogoOpciones = [&](DispositivoSane& d) {
            return d.fijar(*d.opcion(QStringLiteral("resolution")), dpi);
        };
        twain->btMultiClick();
        QCOMPARE(twain->UltimoResultado, TTwainForm::Resultado::Completa);
        const QImage pagina = leerImagen(QStringLiteral("out.tif"));
        // Both axes, and the BMP below, must carry the device's value.
        QCOMPARE(dpiDe(pagina), dpi);
        QCOMPARE(dpiDe(pagina, true), dpi);
        // The width of the glass at that resolution, give or take the
        // device's rounding.
        QVERIFY(qAbs(pagina.width() - 200 / 25.4 * dpi) <= 1.0);
        QCOMPARE(dpiDe(QImage(enCarpeta(QStringLiteral("out.bmp")))), dpi);
    }

    // A scan that brings no page into the card window says why, and the
    // window does not stay "scanning".
    void fichaSinPagina_data()
    {
        // Three ways to end without a page: a full disk while writing page 1, a device that fails
        // to open, and the option dialog cancelled, which shows no message.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("disco lleno") << "disco" << "No se pudo guardar la ficha digitalizada"
                                     << "No se pudo guardar la página 1 digitalizada: no queda espacio libre en el "
                                        "disco.";
        QTest::newRow("escáner que no está") << "escaner" << "No se digitalizó ninguna ficha"
                                             << "No se pudo abrir el escáner \"test:9\"";
        QTest::newRow("opciones canceladas") << "cancelada" << "Digitalización cancelada" << "";
    }
    void fichaSinPagina()
    {
        QFETCH(QString, caso);
        QFETCH(QString, estado);
        QFETCH(QString, mensaje);
        if (caso == QLatin1String("disco") && !carpetaEnDiscoPequeno())
            QSKIP(qPrintable(disco->error()));
        // Only the cancelled row uses mode 1, which calls the dialog function; that function
        // returns false.
        perfil(QStringLiteral("Huella.INI"), AjustesEscaner::GRAY, caso == QLatin1String("cancelada") ? 1 : 2);
        TFDigFich ficha(*twain);
        ficha.show();
        // The disk is filled after the window opens, so the scan's own writing is what runs out of
        // space.
        if (caso == QLatin1String("disco"))
            QVERIFY(disco->llenar());
        if (caso == QLatin1String("escaner"))
            twain->Dispositivo = QStringLiteral("test:9");
        twain->DialogoOpciones = [](DispositivoSane&) { return false; };
        ficha.digitalizar(false);
        QCOMPARE(ficha.Panel0->text(), estado);
        QCOMPARE(dialogos.textos().size(), mensaje.isEmpty() ? 0 : 1);
        if (!mensaje.isEmpty())
            QVERIFY2(dialogos.textos().first().startsWith(mensaje), qPrintable(dialogos.textos().first()));
        // In every case nothing is shown, saving stays disabled and neither scan file remains.
        QVERIFY(!ficha.imagenVisible());
        QVERIFY(!ficha.btSave->isEnabled());
        QVERIFY(!existe("out.tif") && !existe("out.bmp"));
    }

    // A page too large to show is said, not shown as a grey window.
    void fichaDemasiadoGrande()
    {
        // ficha.tif and ficha.bmp both hold the 110-byte header, and digitalizar(true) loads them
        // as a sample. At one byte a pixel, 14032 x 19843 would need 278436976 bytes.
        QFile tif(enCarpeta(QStringLiteral("ficha.tif")));
        QVERIFY(tif.open(QIODevice::WriteOnly));
        tif.write(cabeceraTiff(14032, 19843));
        tif.close();
        QVERIFY(QFile::copy(tif.fileName(), enCarpeta(QStringLiteral("ficha.bmp"))));
        TFDigFich ficha(*twain);
        ficha.show();
        ficha.digitalizar(true);
        QCOMPARE(dialogos.textos(),
                 QStringList{QStringLiteral("La ficha digitalizada es demasiado grande (14032 x 19843 píxeles).\r"
                                            "Digitalícela con menos resolución o en un área menor.")});
        QVERIFY(!ficha.imagenVisible());
        QVERIFY(!ficha.btSave->isEnabled());
        QVERIFY(!ficha.Modified);
        QVERIFY(ficha.Panel0->text() != QStringLiteral("Listo"));
    }

    // A card that cannot be converted for lack of space keeps its scan:
    // "Grabar" says why and can try again.
    void fichaConDiscoLleno()
    {
        // Skipped, with the reason from DiscoPequeno, where no small disk can be mounted.
        if (!carpetaEnDiscoPequeno())
            QSKIP(qPrintable(disco->error()));
        perfil(QStringLiteral("Huella.INI"), AjustesEscaner::GRAY, 2);
        TFDigFich ficha(*twain);
        ficha.show();
        ficha.digitalizar(false);
        QVERIFY(ficha.imagenVisible());
        // A byte copy of the scan, used to show that the failed save leaves out.tif untouched.
        const QByteArray escaneada = [] {
            QFile f(enCarpeta(QStringLiteral("out.tif")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!escaneada.isEmpty());
        // The disk is filled only after the scan, so the save's conversion is what fails.
        QVERIFY(disco->llenar());
        ficha.btSaveClick();
        QCOMPARE(dialogos.textos().size(), 1);
        QVERIFY2(dialogos.textos().first().contains(QStringLiteral("no queda espacio libre en el disco")),
                 qPrintable(dialogos.textos().first()));
        QVERIFY(ficha.isVisible());
        QVERIFY(ficha.ResultFile.isEmpty());
        QVERIFY(ficha.imagenVisible());
        QVERIFY(ficha.btSave->isEnabled());
        QFile f(enCarpeta(QStringLiteral("out.tif")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), escaneada);
        f.close();
        // With space again, the same window saves.
        disco->vaciar();
        ficha.btSaveClick();
        QVERIFY(!ficha.isVisible());
        QVERIFY(CheckCardImage(ficha.ResultFile));
    }

    // Adding a page on a full disk leaves the document as it was and says
    // why; once there is space the next page joins the earlier ones.
    void documentoConDiscoLleno_data()
    {
        QTest::addColumn<QString>("operacion");
        QTest::newRow("agregar") << "AGREGAR";
        QTest::newRow("insertar") << "INSERTAR";
        QTest::newRow("redigitalizar") << "REDIGITALIZAR";
        QTest::newRow("borrar") << "BORRAR";
        QTest::newRow("rotar") << "ROTAR";
    }
    void documentoConDiscoLleno()
    {
        QFETCH(QString, operacion);
        if (!carpetaEnDiscoPequeno())
            QSKIP(qPrintable(disco->error()));
        perfil(QStringLiteral("Docu.INI"), AjustesEscaner::BW, 2, 100);
        TFImgDig doc(*twain);
        doc.DocumentFile = QStringLiteral("20.tif");
        doc.show();
        doc.miAgregarClick();
        doc.miAgregarClick();
        QCOMPARE(doc.cantidadPaginas(), 2);
        // segunda holds the shown last page, to compare with the saved file at the end.
        const QImage segunda = doc.ImgEdit->pagina();
        // The last page's files would give their space back to the next.
        QVERIFY(QFile::remove(enCarpeta(QStringLiteral("out.bmp"))));
        QVERIFY(QFile::remove(enCarpeta(QStringLiteral("out.tif"))));
        // Filled after the two pages, so the chosen operation is the one that meets the full disk.
        QVERIFY(disco->llenar());
        // Si answers the confirmation that BORRAR asks for.
        dialogos.respuestas = {Dialogos::Respuesta::Si};
        if (operacion == QLatin1String("AGREGAR"))
            doc.miAgregarClick();
        else if (operacion == QLatin1String("INSERTAR"))
            doc.InsertarClick();
        else if (operacion == QLatin1String("REDIGITALIZAR"))
            doc.miRedigitalizarClick();
        else if (operacion == QLatin1String("BORRAR"))
            doc.BorrarClick();
        else {
            // The turn stays pending, so moving to page 1 is the step that must meet the full
            // disk.
            doc.RotaraDerecha1Click();
            doc.edPag->setText(QStringLiteral("1"));
        }
        // Every operation must end with the disk-space message as the last text, two pages counted
        // and titled, and a page still shown.
        const QStringList textos = dialogos.textos();
        QVERIFY(!textos.isEmpty());
        QVERIFY2(textos.last().contains(QStringLiteral("no queda espacio libre en el disco")), qPrintable(textos.last()));
        QVERIFY(!doc.mostrandoVacio());
        QCOMPARE(doc.cantidadPaginas(), 2);
        QCOMPARE(doc.windowTitle(), QStringLiteral("Digitalización de la documentación (2 páginas)"));
        QVERIFY(!doc.ImgEdit->pagina().isNull());

        disco->vaciar();
        // After emptying the disk and resetting the messages, the next add must succeed without a
        // message and make three pages.
        dialogos = DialogosGuion();
        doc.miAgregarClick();
        QCOMPARE(dialogos.textos(), QStringList{});
        QCOMPARE(doc.cantidadPaginas(), 3);
        doc.btSaveClick();
        QCOMPARE(contarPaginas(QStringLiteral("20.tif")), 3);
        LectorTiff lector;
        QVERIFY(lector.abrir(QStringLiteral("20.tif")));
        // Page 2 of the saved file, compared in 1-bit form, must be the page shown before the
        // failure.
        QCOMPARE(lector.leerPagina(2).convertToFormat(QImage::Format_Mono),
                 segunda.convertToFormat(QImage::Format_Mono));
    }

    // Laid out as the demo installation is: the placeholder among the
    // installation's files, shown while nothing is loaded, never a page.
    void placeholderDeLaInstalacion()
    {
        // The demo files are read from instalacion/demo under KEZ_SOURCE_DIR. Their DocVacio.tif
        // must be a single 1-bit Group 4 page.
        const QDir demo(QStringLiteral(KEZ_SOURCE_DIR "/instalacion/demo"));
        const QList<PaginaInfo> hojas = tiffinfo(demo.filePath(QStringLiteral("DocVacio.tif")));
        QCOMPARE(hojas.size(), 1);
        QCOMPARE(hojas[0].compresion, QStringLiteral("CCITT Group 4"));
        QCOMPARE(hojas[0].bits, 1);
        // Every demo file is copied into an instalacion folder inside the program folder.
        QVERIFY(QDir(carpeta->path()).mkpath(QStringLiteral("instalacion")));
        for (const QString& archivo : demo.entryList(QDir::Files))
            QVERIFY(QFile::copy(demo.filePath(archivo), enCarpeta(QStringLiteral("instalacion/") + archivo)));

        perfil(QStringLiteral("Docu.INI"), AjustesEscaner::BW, 2, 100);
        TFImgDig doc(*twain);
        doc.DocumentFile = QStringLiteral("12.tif");
        doc.show();
        QVERIFY(doc.mostrandoVacio());
        // The placeholder shows at its own size, and the title has no page count.
        QCOMPARE(doc.ImgEdit->pagina().size(), QSize(hojas[0].ancho, hojas[0].alto));
        QCOMPARE(doc.windowTitle(), QStringLiteral("Digitalización de la documentación"));
        // The first page scanned starts the document.
        doc.miAgregarClick();
        QVERIFY(!doc.mostrandoVacio());
        QCOMPARE(doc.cantidadPaginas(), 1);
        QVERIFY(doc.ImgEdit->pagina().size() != QSize(hojas[0].ancho, hojas[0].alto));
        doc.btSaveClick();
        // Saved with one page, so the placeholder is not stored as a page.
        QCOMPARE(contarPaginas(QStringLiteral("12.tif")), 1);
        // Shown again once the window is closed.
        QVERIFY(doc.mostrandoVacio());
        QCOMPARE(doc.ImgEdit->pagina().size(), QSize(hojas[0].ancho, hojas[0].alto));
    }
};

QTEST_MAIN(TestEscanerVentanas)
#include "test_escaner_ventanas.moc"

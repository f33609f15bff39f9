// The ten-finger capture window: keys, clicks, captures from libfprint's
// virtual reader, amputations, the low-quality question, the save, the
// reopening of a stored archive, and the command of the official request
// window.
#include "ayudas_wsq.h"
#include "biometrics/calidad_huella.h"
#include "biometrics/captura/archivo_dedos.h"
#include "biometrics/captura/captura_plano.h"
#include "biometrics/captura/ui/captura_pedido.h"
#include "biometrics/captura/ui/tfcalidad.h"
#include "biometrics/captura/ui/tfconfiglivescan.h"
#include "biometrics/captura/ui/tflivescanplano.h"
#include "biometrics/imagen_gris.h"
#include "biometrics/lector/finger_scan.h"
#include "common/carpeta.h"
#include "common/reloj.h"
#include "imaging/escaner/ui/tfdigfich.h"
#include "store/dataset.h"
#include "tests/support/almacen_temporal.h"
#include "tests/support/lector_virtual.h"
#include "windows/oficial/tfped.h"
#include "zip_crudo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kez;
using namespace kez::prueba;

namespace {

// Finger n as the tests send it: one of the three samples in a frame of its
// own size (a multiple of 4 wide, so the reader hands it over unchanged).
wsq::Image dedoDePrueba(int n)
{
    static const char* muestras[] = {"finger-a.pgm", "finger-b.pgm", "finger-c.pgm"};
    // Finger n arrives in a 400+8n by 440+4n frame, so finger 9 is 472 x 476; 400+8n is always a
    // multiple of 4.
    return LectorVirtual::huella(QString::fromLatin1(muestras[(n - 1) % 3]), 400 + 8 * n, 440 + 4 * n);
}

// Captures reach the window as BMP bytes, as the reader hands them over.
QByteArray bmpDe(const wsq::Image& img) { return escribirBmpGris(img); }

wsq::Image leerBmp(const QString& nombre)
{
    wsq::Image img;
    // Reads from the program folder; a missing or unreadable file leaves an empty image.
    leerBmpGris(leerTodo(enCarpeta(nombre)), img);
    return img;
}

// Runs `pasos` once the next modal window is up (inside its exec).
template <class F>
void alAbrirse(F pasos)
{
    // A zero-delay timer fires on the next pass of the event loop, which runs inside the modal
    // exec the caller starts next.
    QTimer::singleShot(0, [pasos] {
        QWidget* w = QApplication::activeModalWidget();
        // Any other modal window, such as a message box, is closed so the test cannot block on it.
        if (auto* ventana = qobject_cast<TFLiveScanPlano*>(w))
            pasos(*ventana);
        else if (w)
            w->close();
    });
}

}  // namespace

class TestCapturaPlano : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    // A fixed clock makes click intervals and the elapsed time reported by a save exact.
    std::unique_ptr<RelojFijo> reloj;
    Tdm& dm() { return a->dm(); }
    DialogosGuion& dlg() { return a->dialogos(); }

    // Drives one capture the way the reader does: select the finger, let the before-scan hook
    // agree, then deliver the BMP.
    void capturar(TFLiveScanPlano& w, int n, const wsq::Image& img)
    {
        w.SeleccionarDedo(n);
        // The test stops here if the window refuses to start a scan.
        QVERIFY(w.BeforeScan());
        w.AfterScan(bmpDe(img));
    }

private Q_SLOTS:
    void init()
    {
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        reloj = std::make_unique<RelojFijo>(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        // The fixed clock is installed as the global one; cleanup uninstalls it before the store
        // is freed.
        Reloj::instalar(reloj.get());
    }
    void cleanup()
    {
        Reloj::instalar(nullptr);
        a.reset();
    }

    void teclas_data()
    {
        QTest::addColumn<int>("desde");
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("modificadores");
        QTest::addColumn<int>("hasta");
        // Shift+Tab arrives as Key_Backtab; from finger 1 it wraps round to 10.
        QTest::newRow("Mayús+Tab en el 1") << 1 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << 10;
        QTest::newRow("Mayús+Tab en el 6") << 6 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << 5;
        // Space advances like Tab and wraps from 10 to 1.
        QTest::newRow("espacio en el 10") << 10 << int(Qt::Key_Space) << 0 << 1;
        QTest::newRow("Tab en el 3") << 3 << int(Qt::Key_Tab) << 0 << 4;
        QTest::newRow("Tab en el 10") << 10 << int(Qt::Key_Tab) << 0 << 1;
        // With Control held, Tab does not move the selection.
        QTest::newRow("Ctrl+Tab no mueve") << 4 << int(Qt::Key_Tab) << int(Qt::ControlModifier) << 4;
    }
    void teclas()
    {
        QFETCH(int, desde);
        QFETCH(int, tecla);
        QFETCH(int, modificadores);
        QFETCH(int, hasta);
        TFLiveScanPlano w(dm());
        w.show();
        w.SeleccionarDedo(desde);
        // The key goes to the box of the starting finger, index desde-1.
        QTest::keyClick(w.dedo[desde - 1], Qt::Key(tecla), Qt::KeyboardModifiers(modificadores));
        QCOMPARE(w.CurrentFinger, hasta);
        // The status bar names the finger that is now current.
        QCOMPARE(w.sbDedo->text(), nombreDedo(hasta));
    }

    // Two releases on a finger box within 500 ms view the finger; later
    // ones only select it. Enter views it too.
    void clics_data()
    {
        QTest::addColumn<int>("intervalo");
        QTest::addColumn<bool>("visto");
        QTest::newRow("400 ms") << 400 << true;
        // 500 ms still counts as a double click, so the limit includes its end.
        QTest::newRow("500 ms") << 500 << true;
        QTest::newRow("600 ms") << 600 << false;
    }
    void clics()
    {
        QFETCH(int, intervalo);
        QFETCH(bool, visto);
        TFLiveScanPlano w(dm());
        QStringList vistos;
        // VerDedo is replaced so that viewing records the title instead of opening a window.
        w.VerDedo = [&](const QString& archivo, const QString& titulo) { vistos << titulo; };
        w.show();
        // Finger 3 gets a picture so there is something to view; finger 2 has none.
        capturar(w, 3, dedoDePrueba(1));
        // The first release is on box 2 (index 1) and only selects it.
        QTest::mouseClick(w.dedo[1], Qt::LeftButton);
        QCOMPARE(w.CurrentFinger, 2);
        // Only the fixed clock moves; the next release is on box 3, and the time since the
        // previous release decides whether finger 3 is viewed.
        reloj->fijar(reloj->ahora().addMSecs(intervalo));
        QTest::mouseClick(w.dedo[2], Qt::LeftButton);
        QCOMPARE(w.CurrentFinger, 3);
        // A single click shows the finger's grade; a double one views it.
        if (!visto)
            QCOMPARE(w.lblHuella->text(), QStringLiteral("Huella: 1 (Excelente)"));
        // The title joins the finger's name and its NFIQ grade; finger 3 is the right middle
        // finger.
        QCOMPARE(vistos, visto ? QStringList{QStringLiteral("Medio Derecho - NFIQ: 1 (Excelente)")} : QStringList{});
        vistos.clear();
        // Enter views the current finger whatever the timing.
        QTest::keyClick(w.dedo[2], Qt::Key_Return);
        QCOMPARE(vistos.size(), 1);
        // A finger with no picture opens nothing.
        w.SeleccionarDedo(4);
        // Finger 4 has no picture, so Enter opens nothing and the count stays at 1.
        QTest::keyClick(w.dedo[3], Qt::Key_Return);
        QCOMPARE(vistos.size(), 1);
    }

    // A capture lands in the current finger, flipped as configured, and is
    // graded; a read-only window takes none.
    void captura_data()
    {
        QTest::addColumn<QString>("hor");
        QTest::addColumn<QString>("ver");
        QTest::newRow("sin volteo") << "N" << "N";
        QTest::newRow("flip_hor") << "S" << "N";
        QTest::newRow("flip_ver") << "N" << "S";
        QTest::newRow("ambos") << "S" << "S";
    }
    void captura()
    {
        QFETCH(QString, hor);
        QFETCH(QString, ver);
        // The flip settings are stored before the window is built.
        QVERIFY(dm().GuardarConfig(QStringLiteral("flip_hor"), hor));
        QVERIFY(dm().GuardarConfig(QStringLiteral("flip_ver"), ver));
        TFLiveScanPlano w(dm());
        w.show();
        const wsq::Image img = dedoDePrueba(2);
        capturar(w, 5, img);
        wsq::Image esperada = img;
        // The expected picture is the one sent, flipped the same way; dedo5.bmp must match it
        // pixel for pixel.
        voltearHuella(esperada, hor == QLatin1String("S"), ver == QLatin1String("S"));
        QVERIFY(leerBmp(QStringLiteral("dedo5.bmp")).pixels == esperada.pixels);
        if (hor == QLatin1String("S") || ver == QLatin1String("S"))
            QVERIFY(esperada.pixels != img.pixels);
        // Index 4 is finger 5.
        QCOMPARE(w.FingerStatus[4].status, kCalificada);
        // The sample grades 1, so the average over the one graded finger is also 1.
        QCOMPARE(w.FingerStatus[4].quality, 1);
        QVERIFY(w.Modified);
        QVERIFY(!w.dedo[4]->pixmap().isNull());
        QCOMPARE(w.CurrentFinger, 5);
        QCOMPARE(w.lblProm->text(), QStringLiteral("Promedio: 1 (Excelente)"));
    }

    void capturaRechazada()
    {
        TFLiveScanPlano w(dm());
        w.show();
        // Read-only is set after the window is shown; the scan below then writes no file and
        // leaves Modified false.
        w.ReadOnly = true;
        capturar(w, 1, dedoDePrueba(1));
        QVERIFY(!QFile::exists(enCarpeta(QStringLiteral("dedo1.bmp"))));
        QVERIFY(!w.Modified);
        w.ReadOnly = false;
        // Bytes that are not a bitmap: the status bar names the file for finger 1, which is still
        // current.
        w.AfterScan("no es un bmp");
        QCOMPARE(w.sbMensaje->text(), QStringLiteral("No se pudo generar el archivo: dedo1.bmp"));
    }

    void amputacion()
    {
        TFLiveScanPlano w(dm());
        w.show();
        // Without instalacion/Amputado.BMP, amputation shows one error and changes nothing.
        w.AmputarClick(4);
        QCOMPARE(dlg().mensajes.size(), 1);
        QCOMPARE(dlg().mensajes[0].texto, QStringLiteral("Falta el archivo \"Amputado.BMP\""));
        QCOMPARE(dlg().mensajes[0].titulo, QStringLiteral("Error"));
        QVERIFY(!QFile::exists(enCarpeta(QStringLiteral("dedo4.bmp"))));
        QVERIFY(!w.Modified);

        // The demo picture is copied from the source tree into the program's instalacion folder,
        // where amputation looks for it.
        QVERIFY(QFile::copy(QStringLiteral(KEZ_SOURCE_DIR "/instalacion/demo/Amputado.BMP"),
                            a->ruta(QStringLiteral("instalacion/Amputado.BMP"))));
        capturar(w, 4, dedoDePrueba(3));
        // The grade and status of finger 4 are saved to show that amputation leaves them
        // unchanged.
        const EstadoDedo antes = w.FingerStatus[3];
        // Modified is cleared so the check below shows that amputation sets it again.
        w.Modified = false;
        w.SeleccionarDedo(1);
        // The menu's entry amp_d3 is finger 4.
        w.findChild<QAction*>(QStringLiteral("amp_d3"))->trigger();
        QCOMPARE(w.CurrentFinger, 4);
        // The finger's file becomes a byte-for-byte copy of Amputado.BMP.
        QCOMPARE(leerTodo(enCarpeta(QStringLiteral("dedo4.bmp"))),
                 leerTodo(a->ruta(QStringLiteral("instalacion/Amputado.BMP"))));
        QVERIFY(w.Modified);
        QCOMPARE(w.FingerStatus[3].quality, antes.quality);
        QCOMPARE(w.FingerStatus[3].status, antes.status);
    }

    // The question comes when the average of the graded fingers is above 3.
    void bajaCalidad_data()
    {
        QTest::addColumn<QList<int>>("grados");  // 0: not graded
        QTest::addColumn<bool>("pregunta");
        // The average (9·2 + 5)/10 is 2.3, not above 3.
        QTest::newRow("2 salvo un 5") << QList<int>{2, 2, 5, 2, 2, 2, 2, 2, 2, 2} << false;
        // Ungraded fingers are left out: 11/3 comes to 3 as a whole-number average, so no question
        // is asked; the 4 4 4 row gives 4 and asks.
        QTest::newRow("4 4 3") << QList<int>{4, 4, 3, 0, 0, 0, 0, 0, 0, 0} << false;
        QTest::newRow("4 4 4") << QList<int>{4, 4, 4, 0, 0, 0, 0, 0, 0, 0} << true;
        // When no finger is graded the question is still asked.
        QTest::newRow("ninguno") << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0} << true;
    }
    void bajaCalidad()
    {
        QFETCH(QList<int>, grados);
        QFETCH(bool, pregunta);
        TFLiveScanPlano w(dm());
        w.show();
        for (int n = 1; n <= 10; ++n)
            capturar(w, n, dedoDePrueba(n));
        for (int i = 0; i < 10; ++i)
            w.FingerStatus[i] = grados[i] ? EstadoDedo{grados[i], kCalificada} : EstadoDedo{};
        // "Sí": take the prints again; nothing is written.
        dlg().respuestas = {Dialogos::Respuesta::Si};
        const bool grabada = w.btGrabarClick();
        QCOMPARE(dlg().mensajes.size(), pregunta ? 1 : 0);
        if (pregunta) {
            QCOMPARE(dlg().mensajes[0].texto,
                     QStringLiteral("La ficha del trámite es de baja calidad\r¿Desea volver a tomar las impresiones?"));
            QCOMPARE(dlg().mensajes[0].titulo, QStringLiteral("Atención"));
            QVERIFY(!grabada);
            // After "Sí" no archive exists at ZipPath and ResultZip stays empty.
            QVERIFY(!QFile::exists(w.ZipPath));
            QVERIFY(w.ResultZip.isEmpty());
            QVERIFY(w.isVisible());
            // The second attempt answers "No", so the save goes ahead.
            dlg().respuestas = {Dialogos::Respuesta::No};
            QVERIFY(w.btGrabarClick());
        } else {
            QVERIFY(grabada);
        }
        QCOMPARE(w.ResultZip, w.ZipPath);
        QVERIFY(QFile::exists(w.ZipPath));
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // With the fixed clock no time passes, hence "Total: 0 seg.".
        QVERIFY(w.sbMensaje->text().endsWith(QStringLiteral(" grabada exitosamente! - Total: 0 seg.")));
    }

    void grabarConFalta()
    {
        TFLiveScanPlano w(dm());
        w.show();
        for (int n = 1; n <= 10; ++n)
            if (n != 7)
                capturar(w, n, dedoDePrueba(n));
        // Finger 2 is current, yet the failed save moves the selection to the missing finger 7.
        w.SeleccionarDedo(2);
        QVERIFY(!w.btGrabarClick());
        QCOMPARE(w.sbMensaje->text(), QStringLiteral("Error: falta el Indice Izquierdo!"));
        QCOMPARE(w.CurrentFinger, 7);
        QVERIFY(w.ResultZip.isEmpty());
        QVERIFY(w.isVisible());
        // The captured pictures stay for another try.
        QVERIFY(QFile::exists(enCarpeta(QStringLiteral("dedo6.bmp"))));
        // Leaving a modified capture asks to save; "No" closes without it.
        dlg().respuestas = {Dialogos::Respuesta::No};
        w.btSalirClick();
        QCOMPARE(dlg().textos().last(), QStringLiteral("La huella ha sido modificada. ¿Desea guardarla?"));
        QCOMPARE(w.result(), int(QDialog::Rejected));
        // Closing without saving deletes the captured pictures.
        QVERIFY(!QFile::exists(enCarpeta(QStringLiteral("dedo6.bmp"))));
    }

    // Every way out asks when there are unsaved captures; a save that fails
    // and a "take them again" leave the window open with the fingers.
    void salidas_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<int>("respuesta");   // to "¿Desea guardarla?"
        QTest::addColumn<int>("dedoFaltante");  // 0: all ten captured
        QTest::addColumn<bool>("bajaCalidad");  // and "Sí" to take them again
        QTest::addColumn<int>("resultado");   // -1: still open
        // Escape then "No": the window closes rejected and the pictures are discarded.
        QTest::newRow("Escape, No") << "escape" << int(Dialogos::Respuesta::No) << 0 << false
                                    << int(QDialog::Rejected);
        // "Cancelar" keeps the window open with everything as it was.
        QTest::newRow("cierre, Cancelar") << "cierre" << int(Dialogos::Respuesta::Cancelar) << 0 << false << -1;
        // "Sí" tries to save, but finger 7 is missing, so the window stays open.
        QTest::newRow("menú, Sí, grabación fallida") << "menu" << int(Dialogos::Respuesta::Si) << 7 << false << -1;
        // "Sí" saves, but the all-5 grades raise the low-quality question, answered by the second
        // scripted "Sí" to take the prints again.
        QTest::newRow("Salir, Sí, volver a tomar") << "salir" << int(Dialogos::Respuesta::Si) << 0 << true << -1;
        QTest::newRow("Escape, Sí") << "escape" << int(Dialogos::Respuesta::Si) << 0 << false
                                    << int(QDialog::Accepted);
        // A missing finger 2 also fails the save when it starts from the close event.
        QTest::newRow("cierre, Sí, grabación fallida") << "cierre" << int(Dialogos::Respuesta::Si) << 2 << false
                                                       << -1;
    }
    void salidas()
    {
        QFETCH(QString, via);
        QFETCH(int, respuesta);
        QFETCH(int, dedoFaltante);
        QFETCH(bool, bajaCalidad);
        QFETCH(int, resultado);
        TFLiveScanPlano w(dm());
        w.show();
        for (int n = 1; n <= 10; ++n)
            if (n != dedoFaltante)
                capturar(w, n, dedoDePrueba(n));
        if (bajaCalidad)
            for (EstadoDedo& d : w.FingerStatus)
                d = {5, kCalificada};
        // The second "Sí" answers the low-quality question in the rows that reach it; the other
        // rows never use it.
        dlg().respuestas = {Dialogos::Respuesta(respuesta), Dialogos::Respuesta::Si};
        if (via == QLatin1String("escape"))
            QTest::keyClick(w.dedo[w.CurrentFinger - 1], Qt::Key_Escape);
        else if (via == QLatin1String("cierre"))
            w.close();
        else if (via == QLatin1String("menu"))
            w.miSalir->trigger();
        else
            w.btSalir->click();
        // Every way out asks the same first question.
        QCOMPARE(dlg().textos().value(0), QStringLiteral("La huella ha sido modificada. ¿Desea guardarla?"));
        if (resultado < 0) {
            QVERIFY(w.isVisible());
            QVERIFY(w.ResultZip.isEmpty());
            for (int n = 1; n <= 10; ++n)
                QCOMPARE(QFile::exists(enCarpeta(nombreBmpDedo(n))), n != dedoFaltante);
            QVERIFY(w.Modified);
            return;
        }
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), resultado);
        // Only an accepted close leaves a result archive.
        QCOMPARE(w.ResultZip.isEmpty(), resultado != QDialog::Accepted);
        // Once the window is closed, either way, the pictures are gone.
        QVERIFY(!QFile::exists(enCarpeta(nombreBmpDedo(1))));
    }

    // Nothing captured: every way out closes at once.
    void salidaSinCambios()
    {
        TFLiveScanPlano w(dm());
        w.show();
        // Nothing was captured, so nothing is modified and Escape closes without a question.
        QTest::keyClick(w.dedo[0], Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(dlg().mensajes.isEmpty());
    }

    // Amputated fingers have no print to take again: they are left out of
    // the low-quality question, and a card of amputations alone is not asked.
    void bajaCalidadConAmputados_data()
    {
        QTest::addColumn<QList<int>>("grados");  // -1: amputated, 0: not graded
        QTest::addColumn<bool>("pregunta");
        // With every finger amputated nothing can be taken again, so no question is asked.
        QTest::newRow("todos amputados") << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1} << false;
        // The single print, graded 5, decides the question on its own.
        QTest::newRow("nueve amputados y uno malo") << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1, 5} << true;
        QTest::newRow("nueve amputados y uno bueno") << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1, 1} << false;
        // The two amputated fingers are left out; the eight prints average 2.
        QTest::newRow("amputados y buenos") << QList<int>{2, -1, 2, -1, 2, 2, 2, 2, 2, 2} << false;
        // The eight prints sum to 36, an average of 4.5, which is above 3.
        QTest::newRow("amputados y malos") << QList<int>{5, -1, 4, -1, 4, 5, 4, 5, 4, 5} << true;
    }
    void bajaCalidadConAmputados()
    {
        QFETCH(QList<int>, grados);
        QFETCH(bool, pregunta);
        QVERIFY(QFile::copy(QStringLiteral(KEZ_SOURCE_DIR "/instalacion/demo/Amputado.BMP"),
                            a->ruta(QStringLiteral("instalacion/Amputado.BMP"))));
        TFLiveScanPlano w(dm());
        w.show();
        for (int n = 1; n <= 10; ++n) {
            // A bad capture marked amputated afterwards counts as amputated.
            capturar(w, n, dedoDePrueba(n));
            // Each finger first gets grade 5, so an amputated finger that still counted would push
            // the card toward the question.
            w.FingerStatus[n - 1] = EstadoDedo{5, kCalificada};
            if (grados[n - 1] < 0)
                w.AmputarClick(n);
            else
                w.FingerStatus[n - 1] = grados[n - 1] ? EstadoDedo{grados[n - 1], kCalificada} : EstadoDedo{};
        }
        // "No" answers the quality question whenever it comes, so the save always goes ahead.
        dlg().respuestas = {Dialogos::Respuesta::No};
        QVERIFY(w.btGrabarClick());
        QCOMPARE(dlg().textos().contains(
                     QStringLiteral("La ficha del trámite es de baja calidad\r¿Desea volver a tomar las impresiones?")),
                 pregunta);
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    // A capture taken again over an amputated finger is a print again.
    void capturaSobreAmputado()
    {
        QVERIFY(QFile::copy(QStringLiteral(KEZ_SOURCE_DIR "/instalacion/demo/Amputado.BMP"),
                            a->ruta(QStringLiteral("instalacion/Amputado.BMP"))));
        TFLiveScanPlano w(dm());
        w.show();
        for (int n = 1; n <= 10; ++n)
            w.AmputarClick(n);
        // With all ten amputated there is no question.
        QVERIFY(!w.bajaCalidad());
        // A new capture makes finger 4 a print again; graded 5, it alone raises the question.
        capturar(w, 4, dedoDePrueba(4));
        w.FingerStatus[3] = EstadoDedo{5, kCalificada};
        QVERIFY(w.bajaCalidad());
    }

    // Reopened, a stored card tells its amputated fingers by their picture:
    // a card of amputations alone is still not of low quality.
    void amputadosAlReabrir()
    {
        const QString amputado = QStringLiteral(KEZ_SOURCE_DIR "/instalacion/demo/Amputado.BMP");
        QVERIFY(QFile::copy(amputado, a->ruta(QStringLiteral("instalacion/Amputado.BMP"))));
        for (int n = 1; n <= 10; ++n) {
            QFile f(enCarpeta(nombreBmpDedo(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Finger 3 gets a real print and the other nine the amputation picture, so on
            // reopening only the content tells them apart.
            f.write(n == 3 ? bmpDe(dedoDePrueba(n)) : leerTodo(amputado));
        }
        // The empty callback means no progress is reported.
        QVERIFY(grabarDedos(enCarpeta(QStringLiteral("z66.5")), {}).ok);
        TFLiveScanPlano w(dm());
        bool visto = false;
        alAbrirse([&](TFLiveScanPlano& v) {
            visto = true;
            // Every grade is forced to 5, so only the fingers judged to be prints decide the
            // answer.
            for (EstadoDedo& d : v.FingerStatus)
                d = {5, kCalificada};
            // Only finger 3 holds a print: its grade alone decides.
            QVERIFY(v.bajaCalidad());
            v.FingerStatus[2] = {1, kCalificada};
            QVERIFY(!v.bajaCalidad());
            v.btSalirClick();
        });
        // izq and der are passed by reference to Execute.
        QString izq, der;
        w.Execute(66, 5, false, true, izq, der);
        QVERIFY(visto);
    }

    // "Limpiar" asks first, with "No" as the default.
    void limpiar()
    {
        TFLiveScanPlano w(dm());
        w.show();
        // With nothing captured, "Limpiar" asks nothing.
        w.btClearClick();
        QVERIFY(dlg().mensajes.isEmpty());
        capturar(w, 2, dedoDePrueba(2));
        capturar(w, 3, dedoDePrueba(3));
        dlg().respuestas = {Dialogos::Respuesta::No};
        w.btClear->click();
        QCOMPARE(dlg().mensajes.size(), 1);
        // The two lines of the question are joined by a bare CR.
        QCOMPARE(dlg().mensajes[0].texto, QStringLiteral("Se borrarán las huellas de los diez dedos.\r¿Desea limpiar la ficha?"));
        // The scripted dialogs record whether "No" was offered as the default answer.
        QVERIFY(dlg().mensajes[0].noPorDefecto);
        QVERIFY(QFile::exists(enCarpeta(nombreBmpDedo(2))));
        QCOMPARE(w.FingerStatus[2].status, kCalificada);
        QVERIFY(!w.dedo[2]->pixmap().isNull());
        dlg().respuestas = {Dialogos::Respuesta::Si};
        w.btClear->click();
        QVERIFY(!QFile::exists(enCarpeta(nombreBmpDedo(2))));
        QVERIFY(!QFile::exists(enCarpeta(nombreBmpDedo(3))));
        QVERIFY(w.dedo[2]->pixmap().isNull());
        // Clearing returns the selection to finger 1.
        QCOMPARE(w.CurrentFinger, 1);
        QCOMPARE(w.sbMensaje->text(), QStringLiteral("OK"));
    }

    // A request that may no longer change refuses amputations, clearing
    // and saving, as it refuses captures.
    void soloLecturaRechazaCambios()
    {
        QVERIFY(QFile::copy(QStringLiteral(KEZ_SOURCE_DIR "/instalacion/demo/Amputado.BMP"),
                            a->ruta(QStringLiteral("instalacion/Amputado.BMP"))));
        for (int n = 1; n <= 10; ++n) {
            QFile f(enCarpeta(nombreBmpDedo(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bmpDe(dedoDePrueba(n)));
        }
        QVERIFY(grabarDedos(enCarpeta(QStringLiteral("z55.5")), {}).ok);
        const QByteArray guardada = leerTodo(enCarpeta(QStringLiteral("z55.5")));
        TFLiveScanPlano w(dm());
        bool visto = false;
        alAbrirse([&](TFLiveScanPlano& v) {
            visto = true;
            const QByteArray dedo3 = leerTodo(enCarpeta(nombreBmpDedo(3)));
            // Each of the three refused actions shows the same message once.
            v.AmputarClick(3);
            v.btClearClick();
            QVERIFY(!v.btGrabarClick());
            const QString rechazo = QStringLiteral("ERROR: Solo se puede modificar las impresiones dactilares\r antes "
                                                   "de enviar ó si fue rechazada");
            QCOMPARE(dlg().textos(), (QStringList{rechazo, rechazo, rechazo}));
            QCOMPARE(leerTodo(enCarpeta(nombreBmpDedo(3))), dedo3);
            QVERIFY(!v.Modified);
            QVERIFY(!QFile::exists(v.ZipPath));
            v.btSalirClick();
        });
        QString izq, der;
        // Execute returns false because nothing was saved.
        QVERIFY(!w.Execute(55, 5, true, true, izq, der));
        QVERIFY(visto);
        QCOMPARE(dlg().textos().size(), 3);
        // The stored archive is left byte for byte as it was.
        QCOMPARE(leerTodo(enCarpeta(QStringLiteral("z55.5"))), guardada);
    }

    // A request's stored archive is opened into the boxes and graded; a
    // hostile or broken one is refused before the window opens.
    void fichaGuardada()
    {
        for (int n = 1; n <= 10; ++n)
            QVERIFY(QFile(enCarpeta(nombreBmpDedo(n))).open(QIODevice::WriteOnly));
        for (int n = 1; n <= 10; ++n) {
            QFile f(enCarpeta(nombreBmpDedo(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bmpDe(dedoDePrueba(n)));
        }
        QVERIFY(grabarDedos(enCarpeta(QStringLiteral("zp1234.5")), {}).ok);
        // A byte copy is kept to show that opening the archive does not rewrite it.
        QVERIFY(QFile::copy(enCarpeta(QStringLiteral("zp1234.5")), enCarpeta(QStringLiteral("copia"))));
        TFLiveScanPlano w(dm());
        bool visto = false;
        alAbrirse([&](TFLiveScanPlano& v) {
            visto = true;
            for (int n = 1; n <= 10; ++n) {
                QVERIFY(!v.dedo[n - 1]->pixmap().isNull());
                QCOMPARE(v.FingerStatus[n - 1].status, kCalificada);
                // The width 400+8n shows that each box holds the finger stored for it.
                QCOMPARE(leerBmp(nombreBmpDedo(n)).width, 400 + 8 * n);
            }
            // Finger 3 comes from finger-c, which grades 3.
            QCOMPARE(v.FingerStatus[2].quality, 3);
            // The header label is built from the request number and the regional.
            QCOMPARE(v.lbCodTram->text(), QStringLiteral("Pedido: 1234 - Regional: 5"));
            QVERIFY(!v.edClasDer->isEnabled());
            v.btSalirClick();
        });
        QString izq = QStringLiteral("12345"), der = QStringLiteral("V2222");
        QVERIFY(!w.Execute(1234, 5, true, false, izq, der));
        QVERIFY(visto);
        QVERIFY(!w.Modified);
        QCOMPARE(dlg().mensajes.size(), 0);
        // The unpacking progress text is shown exactly once.
        QCOMPARE(dlg().progresos.count(QStringLiteral("Descomprimiendo ficha...")), 1);
        QCOMPARE(leerTodo(enCarpeta(QStringLiteral("zp1234.5"))), leerTodo(enCarpeta(QStringLiteral("copia"))));
        // Leaving the window removes the unpacked pictures.
        for (int n = 1; n <= 10; ++n)
            QVERIFY(!QFile::exists(enCarpeta(nombreBmpDedo(n))));
    }

    void fichaGuardadaHostil()
    {
        // A valid finger sits next to a name that climbs out of the program folder.
        const QByteArray hostil = zipCrudo({{"dedo1.wsq", "x"}, {"../KezRegLog.log", "x"}});
        QFile f(enCarpeta(QStringLiteral("z77.3")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(hostil);
        f.close();
        TFLiveScanPlano w(dm());
        bool abierta = false;
        alAbrirse([&](TFLiveScanPlano& v) {
            abierta = true;
            v.reject();
        });
        QString izq, der;
        QVERIFY(!w.Execute(77, 3, false, true, izq, der));
        // The pending zero-delay timer fires here; with no modal window up it does nothing, so
        // abierta stays false.
        QCoreApplication::processEvents();
        QVERIFY(!abierta);
        QCOMPARE(dlg().textos(),
                 QStringList{QStringLiteral("ERROR: No se pudo descomprimir archivo zip: Mensaje: El archivo zip "
                                            "contiene \"../KezRegLog.log\", que no es una huella de la ficha (se "
                                            "esperan dedo1.wsq a dedo10.wsq).")});
        QCOMPARE(leerTodo(enCarpeta(QStringLiteral("z77.3"))), hostil);
        // Not even the valid dedo1.wsq is extracted.
        QVERIFY(!QFile::exists(enCarpeta(QStringLiteral("dedo1.wsq"))));
    }

    // The whole road: the official request window's command opens the
    // window, ten fingers come from libfprint's virtual reader, are saved,
    // become edit.zip, and "Aceptar" stores them as the request's archive.
    void desdeElPedidoOficial()
    {
        LectorVirtual lector;
        TFingerScan servicio(carpetaPrograma());
        // "Plano" selects this flat capture window for the official command, and flip_hor "S"
        // mirrors every capture.
        QVERIFY(dm().GuardarConfig(QStringLiteral("LiveScan"), QStringLiteral("Plano")));
        QVERIFY(dm().GuardarConfig(QStringLiteral("flip_hor"), QStringLiteral("S")));
        VentanasPedidoOficial v;
        TFConfigLiveScan config(dm());
        TFped fped(dm());
        // The official window's command is connected to this capture through a reader link tied to
        // the configuration window.
        conectarCapturaOficial(v, dm(), &fped, enlaceLector(servicio, &config));
        fped.setVentanas(v);

        QVERIFY(a->insertarPedidoCompleto());
        // The post is authorised so that the new request is stored.
        dm().PostAutorizado = true;
        QVERIFY(dm().ped->post());
        // The name under which the request's archive will be stored.
        const QString archivo = dm().ArchivoDedos();
        QVERIFY(!archivo.isEmpty());

        std::array<wsq::Image, 10> enviadas;
        bool hecho = false;
        alAbrirse([&](TFLiveScanPlano& w) {
            QVERIFY(servicio.CaptureEnabled);
            QVERIFY(w.FConfigLiveScan == &config);
            for (int n = 1; n <= 10; ++n) {
                w.SeleccionarDedo(n);
                enviadas[n - 1] = dedoDePrueba(n);
                QVERIFY(lector.enviar(servicio, enviadas[n - 1]));
                // Captures arrive asynchronously; each finger may take up to 15 s for its BMP and
                // then its grade.
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(enCarpeta(nombreBmpDedo(n))), 15000);
                QTRY_COMPARE_WITH_TIMEOUT(w.FingerStatus[n - 1].status, kCalificada, 15000);
            }
            // The right-hand classification set here must later appear in the request's c_clasder
            // field.
            w.edClasDer->setClasificacion(QStringLiteral("V2342"));
            hecho = w.btGrabarClick();
            // A failed save would leave exec running; rejecting the window lets the test carry on.
            if (!hecho)
                w.reject();
        });
        fped.LiveScan1Click();
        QVERIFY(hecho);
        // After the window closes, the service no longer captures and no before-scan hook remains.
        QVERIFY(!servicio.CaptureEnabled);
        QVERIFY(!servicio.BeforeScan);
        // Saving puts the request into edit mode and leaves edit.zip, not dedos.zip, until the
        // request is posted.
        QVERIFY(dm().ped->enEdicion());
        QVERIFY(QFile::exists(enCarpeta(QStringLiteral("edit.zip"))));
        QVERIFY(!QFile::exists(enCarpeta(QStringLiteral("dedos.zip"))));
        QCOMPARE(dm().ped->texto(QStringLiteral("c_clasder")), QStringLiteral("V2342"));

        dm().PostAutorizado = true;
        // Posting replaces edit.zip with the request's archive name.
        QVERIFY(dm().ped->post());
        QVERIFY(!QFile::exists(enCarpeta(QStringLiteral("edit.zip"))));
        QVERIFY(QFile::exists(enCarpeta(archivo)));

        // unzip lists the ten entries in order; each decodes to the codec's
        // compression of the finger as captured (mirrored) within one level.
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), enCarpeta(archivo)});
        QVERIFY(unzip.waitForFinished());
        QStringList esperados;
        for (int n = 1; n <= 10; ++n)
            esperados << nombreWsqDedo(n);
        QCOMPARE(QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), esperados);
        for (int n = 1; n <= 10; ++n) {
            QProcess p;
            // With -p, unzip writes the entry's bytes to standard output, which is decoded
            // directly.
            p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), enCarpeta(archivo), nombreWsqDedo(n)});
            QVERIFY(p.waitForFinished());
            const wsq::DecodeResult d = wsq::decode(bytes(p.readAllStandardOutput()));
            QVERIFY(d.ok);
            wsq::Image esperada = enviadas[n - 1];
            // flip_hor is "S", so the expected picture is the one sent, mirrored.
            voltearHuella(esperada, true, false);
            const wsq::EncodeResult e = wsq::encode(esperada.pixels, esperada.width, esperada.height);
            const wsq::DecodeResult propia = wsq::decode(e.data);
            QCOMPARE(d.image.width, esperada.width);
            QCOMPARE(d.image.height, esperada.height);
            QVERIFY(mayorDiferencia(d.image, propia.image) <= 1);
        }

        // Reopened later, the stored archive is what the window shows.
        bool reabierta = false;
        alAbrirse([&](TFLiveScanPlano& w) {
            reabierta = true;
            // Finger 9's width of 472 shows that the reopened picture is the stored one.
            QCOMPARE(leerBmp(QStringLiteral("dedo9.bmp")).width, 400 + 8 * 9);
            w.btSalirClick();
        });
        fped.LiveScan1Click();
        QVERIFY(reabierta);
        // Merely viewing the stored card does not put the request into edit mode.
        QVERIFY(!dm().ped->enEdicion());
    }

    void configuracion()
    {
        QVERIFY(dm().GuardarConfig(QStringLiteral("LiveScan"), QStringLiteral("Otro")));
        QVERIFY(dm().GuardarConfig(QStringLiteral("flip_ver"), QStringLiteral("S")));
        TFConfigLiveScan c(dm());
        QCOMPARE(c.windowTitle(), QStringLiteral("Configuración de LiveScan"));
        // "Otro" is not one of the listed types, so no item is selected.
        QCOMPARE(c.cbTipo->currentIndex(), -1);
        QVERIFY(c.cbFlipVer->isChecked());
        QVERIFY(!c.cbFlipHor->isChecked());
        c.cbTipo->setCurrentIndex(1);
        c.cbFlipHor->setChecked(true);
        c.cbCalidad->setChecked(true);
        // "Cancelar" brings the widgets back to the stored values.
        c.btCancelarClick();
        QCOMPARE(c.cbTipo->currentIndex(), -1);
        QVERIFY(!c.cbFlipHor->isChecked());
        c.cbTipo->setCurrentIndex(1);
        c.cbFlipHor->setChecked(true);
        c.cbFlipVer->setChecked(false);
        c.btAceptarClick();
        QCOMPARE(dm().LeerConfig(QStringLiteral("LiveScan")), QStringLiteral("Plano"));
        QCOMPARE(dm().LeerConfig(QStringLiteral("flip_hor")), QStringLiteral("S"));
        QCOMPARE(dm().LeerConfig(QStringLiteral("flip_ver")), QStringLiteral("N"));
        // Boxes left unchecked are stored as "N".
        QCOMPARE(dm().LeerConfig(QStringLiteral("AutoAvance")), QStringLiteral("N"));
        QCOMPARE(dm().LeerConfig(QStringLiteral("crlt_quality")), QStringLiteral("N"));
        // Shown again, it reads the store.
        QVERIFY(dm().GuardarConfig(QStringLiteral("AutoAvance"), QStringLiteral("S")));
        c.show();
        // Shown again, the window reloads its values from the store.
        QVERIFY(c.cbAutoAvance->isChecked());
    }

    void listaDeCalidad()
    {
        TFLiveScanPlano w(dm());
        w.FingerStatus[0] = {1, kCalificada};
        w.FingerStatus[1] = {2, kCalificada};
        w.FingerStatus[2] = {3, kCalificada};
        // Fingers 5 to 10 stay in their default state and are listed as missing.
        w.FingerStatus[3] = {4, kImagenVacia};
        w.btCalidad->click();
        TFCalidad& c = *w.FCalidad;
        QVERIFY(c.isVisible());
        QCOMPARE(c.windowTitle(), QStringLiteral("Calidad de la huella"));
        const QStringList lineas = c.mmCalidad->toPlainText().split(u'\n');
        QCOMPARE(lineas.value(0), QStringLiteral("Calidad de la huella"));
        QCOMPARE(lineas.value(1), QStringLiteral("Promedio = 2 (Muy buena)"));
        // Finger 4 is the right ring finger; its empty-image status is added after the grade's
        // word.
        QVERIFY(lineas.contains(QStringLiteral("Anular Derecho = 4 (Regular, Imagen vacía)")));
        QVERIFY(lineas.contains(QStringLiteral("Meñique Izquierdo = 0 (Error: falta huella!)")));
        // The bar reaches 10 once all ten fingers have been listed.
        QCOMPARE(c.pbDedos->value(), 10);
        QCOMPARE(c.sbEstado->text(), QStringLiteral("Listo!"));
    }
};

// QTEST_MAIN builds a full QApplication, which the windows need.
QTEST_MAIN(TestCapturaPlano)
#include "test_captura_plano.moc"

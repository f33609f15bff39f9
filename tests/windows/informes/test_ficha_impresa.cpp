#include "biometrics/imagen_gris.h"
#include "common/dialogos.h"
#include "tests/windows/informes/pdf_prueba.h"
#include "windows/informes/info_wnd.h"
#include "windows/informes/rp_ficha.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kez;
using namespace kez::prueba;

namespace {

wsq::Image gris(int ancho, int alto, std::uint8_t valor)
{
    wsq::Image i;
    i.width = ancho;
    i.height = alto;
    i.pixels.assign(std::size_t(ancho) * alto, valor);
    return i;
}

bool escribir(const QString& archivo, const wsq::Image& imagen)
{
    QFile f(archivo);
    const QByteArray b = escribirBmpGris(imagen);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// Runs `accion` on the first modal window that opens, then closes it. The
// print command paints its note before the preview opens, so one shot at
// the next turn of the event loop would come too early.
class AlAbrirse {
public:
    explicit AlAbrirse(std::function<void(QWidget*)> accion) : accion_(std::move(accion))
    {
        QObject::connect(&reloj_, &QTimer::timeout, &reloj_, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                reloj_.stop();
                accion_(w);
                w->close();
            }
        });
        reloj_.start(10);
    }

private:
    std::function<void(QWidget*)> accion_;
    QTimer reloj_;
};

}  // namespace

class TestFichaImpresa : public QObject {
    Q_OBJECT

    DialogosGuion guion_;

private Q_SLOTS:
    void init()
    {
        guion_ = DialogosGuion();
        Dialogos::instalar(&guion_);
    }

    // A black finger at the right thumb shows there on an A4 landscape page,
    // the picture inside its frame, the label above it.
    void pdf()
    {
        QTemporaryDir dir;
        wsq::Image ficha = gris(4000, 2000, 255);
        // 200 x 200 card pixels centred on (1095, 1510 from the bottom).
        for (int y = 2000 - 1 - 1610; y < 2000 - 1 - 1410; ++y)
            for (int x = 995; x < 1195; ++x)
                ficha.pixels[std::size_t(y) * 4000 + x] = 0;
        const QString imagen = dir.filePath("77_3.bmp");
        QVERIFY(escribir(imagen, ficha));
        TrpFicha rp;
        QVERIFY(rp.SetImageFile(imagen));
        rp.SetCaption("Ped:77 Reg:3");
        const QString pdf = dir.filePath("ficha.pdf");
        QString error;
        QVERIFY2(rp.ImprimirPdf(pdf, &error), qPrintable(error));
        QCOMPARE(compactar(textoPdf(pdf)), "Ped:77 Reg:3");
        QCOMPARE(infoPdf(pdf, "Pages"), "1");
        // A4 landscape: wider than high.
        const QString tam = infoPdf(pdf, "Page size");
        const QStringList lados = tam.split(' ');
        QVERIFY2(tam.contains("(A4)") && lados.size() > 2 && lados[0].toDouble() > lados[2].toDouble(),
                 qPrintable(tam));
        QCOMPARE(infoPdf(pdf, "Title"), "FichaKEZ");

        const QImage pagina(paginaPng(pdf, 100));
        QVERIFY(!pagina.isNull());
        auto en = [&](double xmm, double ymm) {
            return qGray(pagina.pixel(int(xmm * 100 / 25.4), int(ymm * 100 / 25.4)));
        };
        // The picture starts at 10 + 36.6 + 0.45 mm across, 10 + 5.3 + 0.45 down,
        // and is 200.2 x 100.1 mm: the thumb's centre, (1095, 490 from the top)
        // of 4000 x 2000, falls at 101.85, 40.27 mm.
        QVERIFY(en(101.85, 40.27) < 60);
        QVERIFY(en(101.85 - 6, 40.27) > 200);
        QVERIFY(en(101.85, 40.27 + 6) > 200);
        QVERIFY(en(147, 66) > 200);  // the rest of the card stays white
    }

    void imagenInexistente()
    {
        TrpFicha rp;
        QString error;
        QVERIFY(!rp.SetImageFile("/no/existe/77_3.bmp", &error));
        QCOMPARE(error, "Imágen: \"/no/existe/77_3.bmp\" inexistente.");
    }

    void notaDePasos()
    {
        TInfoWnd info;
        info.ShowInfo("Generación de la ficha completa");
        info.AddStep("Por favor, espera mientras se genera la imágen...");
        QVERIFY(info.isVisible());
        QVERIFY(info.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(info.windowFlags() & Qt::FramelessWindowHint);
        info.StepDone();
        info.AddStep("Guardando...");
        QCOMPARE(info.texto(), "Generación de la ficha completa\n"
                               "   Por favor, espera mientras se genera la imágen......Ok.\n"
                               "   Guardando......");
        info.ShowInfo("Otra");
        QCOMPARE(info.texto(), "Otra");
        info.HideInfo();
        QVERIFY(!info.isVisible());
    }

    // What the capture window's print command does.
    void imprimir_data()
    {
        QTest::addColumn<int>("falta");  // finger left out; 0 none, 11 the blank card
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("completa") << 0 << QString();
        QTest::newRow("sin anular derecho") << 4 << "Error: falta el dedo Anular Derecho";
        QTest::newRow("sin meñique izquierdo") << 10 << "Error: falta el dedo Meñique Izquierdo";
        QTest::newRow("sin ficha") << 11 << "Error: no existe la ficha completa \"fmodelo.bemepe\"";
    }
    void imprimir()
    {
        QFETCH(int, falta);
        QFETCH(QString, mensaje);
        QTemporaryDir programa, capturas;
        QVERIFY(QDir(programa.path()).mkdir("instalacion"));
        if (falta != 11)
            QVERIFY(escribir(programa.filePath("instalacion/fmodelo.bemepe"), gris(3800, 1900, 255)));
        for (int n = 1; n <= 10; ++n)
            if (n != falta)
                QVERIFY(escribir(capturas.filePath(QString("dedo%1.bmp").arg(n)), gris(300, 400, 40)));

        TInfoWnd info;
        const QString compuesta = programa.filePath("77_3.bmp");
        bool vista = false, habia = false;
        QString nota;
        AlAbrirse cerrar([&](QWidget*) {
            vista = true;
            habia = QFile::exists(compuesta);
            nota = info.texto();
        });
        imprimirFicha(capturas.path(), programa.path(), "77", "3", info);
        QCoreApplication::processEvents();

        QCOMPARE(vista, mensaje.isEmpty());
        QCOMPARE(guion_.textos(), mensaje.isEmpty() ? QStringList() : QStringList{mensaje});
        QVERIFY(!QFile::exists(compuesta));
        QVERIFY(!info.isVisible());
        if (mensaje.isEmpty()) {
            QVERIFY(habia);
            QCOMPARE(nota, "Generación de la ficha completa\n"
                           "   Por favor, espera mientras se genera la imágen......Ok.\n"
                           "   Guardando......Ok.");
        }
    }
};

QTEST_MAIN(TestFichaImpresa)
#include "test_ficha_impresa.moc"

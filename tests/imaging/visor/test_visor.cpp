#include "common/dialogos.h"
#include "imaging/visor/lector_tiff.h"
#include "imaging/visor/tfimgprn.h"
#include "imaging/visor/tfverdedo.h"
#include "imaging/visor/tfverimg.h"
#include "imaging/visor/vista_pagina.h"
#include "tests/imaging/visor/tiff_prueba.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <tiffio.h>

using namespace kez;
using namespace kez::prueba;
using Ajuste = VistaPagina::Ajuste;

Q_DECLARE_METATYPE(kez::VistaPagina::Ajuste)

namespace {

PaginaPrueba paginaG4(int ancho, int alto, bool marco = false)
{
    PaginaPrueba p;
    p.compresion = COMPRESSION_CCITTFAX4;
    p.ancho = ancho;
    p.alto = alto;
    p.marco = marco;
    return p;
}

QImage mostrada(const TFVerImg& v) { return v.ImgEdit->pagina().convertToFormat(QImage::Format_RGB32); }

// A PDF printer on A4, as the tests' paper.
void prepararPdf(QPrinter& impresora, const QString& ruta)
{
    impresora.setOutputFormat(QPrinter::PdfFormat);
    impresora.setOutputFileName(ruta);
    impresora.setPageSize(QPageSize(QPageSize::A4));
    impresora.setPageOrientation(QPageLayout::Portrait);
}

QString ejecutar(const QString& programa, const QStringList& argumentos)
{
    QProcess p;
    p.start(programa, argumentos);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

int paginasPdf(const QString& pdf)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(ejecutar(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

constexpr int kPuntosPorPulgada = 36;

// Page n of a PDF as a grey picture at 36 dots per inch.
QImage hojaPdf(const QString& pdf, int n, const QString& carpeta)
{
    const QString prefijo = carpeta + QStringLiteral("/hoja%1").arg(n);
    ejecutar(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kPuntosPorPulgada),
                                         QStringLiteral("-gray"), QStringLiteral("-f"), QString::number(n),
                                         QStringLiteral("-l"), QString::number(n), QStringLiteral("-singlefile"),
                                         pdf, prefijo});
    return QImage(prefijo + QStringLiteral(".pgm"));
}

// The box around what is printed dark.
QRect cajaOscura(const QImage& hoja)
{
    QRect r;
    for (int y = 0; y < hoja.height(); ++y)
        for (int x = 0; x < hoja.width(); ++x)
            if (qGray(hoja.pixel(x, y)) < 128)
                r |= QRect(x, y, 1, 1);
    return r;
}

double oscuridad(const QImage& hoja, const QRect& zona)
{
    double suma = 0;
    for (int y = zona.top(); y <= zona.bottom(); ++y)
        for (int x = zona.left(); x <= zona.right(); ++x)
            suma += 255 - qGray(hoja.pixel(x, y));
    return suma / (zona.width() * zona.height());
}

// Each sheet holds its page fitted to the printable area, right way up.
void revisarHojas(const QString& pdf, const QList<PaginaPrueba>& paginas, const QRectF& areaPuntos,
                  const QString& carpeta)
{
    QCOMPARE(paginasPdf(pdf), paginas.size());
    const double escala = kPuntosPorPulgada / 72.0;
    const QRectF area(areaPuntos.topLeft() * escala, areaPuntos.size() * escala);
    for (int i = 0; i < paginas.size(); ++i) {
        const QImage hoja = hojaPdf(pdf, i + 1, carpeta);
        QVERIFY(!hoja.isNull());
        const QRect caja = cajaOscura(hoja);
        // As large as the area allows, proportions kept, in its middle.
        const double s = qMin(area.width() / paginas[i].ancho, area.height() / paginas[i].alto);
        const QSizeF tamano(paginas[i].ancho * s, paginas[i].alto * s);
        const QRectF esperada(area.left() + (area.width() - tamano.width()) / 2,
                              area.top() + (area.height() - tamano.height()) / 2, tamano.width(), tamano.height());
        QVERIFY(QRectF(hoja.rect()).contains(caja));
        QVERIFY2(qAbs(caja.left() - esperada.left()) <= 2 && qAbs(caja.top() - esperada.top()) <= 2
                     && qAbs(caja.right() + 1 - esperada.right()) <= 2
                     && qAbs(caja.bottom() + 1 - esperada.bottom()) <= 2,
                 qPrintable(QStringLiteral("hoja %1: impreso %2,%3 %4x%5, esperado %6,%7 %8x%9")
                                .arg(i + 1)
                                .arg(caja.x())
                                .arg(caja.y())
                                .arg(caja.width())
                                .arg(caja.height())
                                .arg(esperada.x())
                                .arg(esperada.y())
                                .arg(esperada.width())
                                .arg(esperada.height())));
        // The checked quarter is at the top left.
        const QRect interior = caja.adjusted(3, 3, -3, -3);
        const int w = interior.width() / 2, h = interior.height() / 2;
        QVERIFY(oscuridad(hoja, QRect(interior.topLeft(), QSize(w, h)))
                > oscuridad(hoja, QRect(interior.topLeft() + QPoint(w, h), QSize(w, h))) + 50);
    }
}

}  // namespace

class TestVisor : public QObject {
    Q_OBJECT

    DialogosGuion guion_;

private Q_SLOTS:
    void init()
    {
        guion_ = DialogosGuion();
        Dialogos::instalar(&guion_);
    }
    void cleanup() { Dialogos::instalar(nullptr); }

    void cajaDePagina_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("pagina");
        QTest::addColumn<QString>("caja");
        QTest::newRow("dentro") << QStringLiteral("2") << 2 << QStringLiteral("2");
        QTest::newRow("después de la última") << QStringLiteral("5") << 3 << QStringLiteral("3");
        QTest::newRow("con blancos") << QStringLiteral(" 2 ") << 2 << QStringLiteral("2");
        QTest::newRow("no es número") << QStringLiteral("abc") << 1 << QStringLiteral("1");
        QTest::newRow("vacía") << QString() << 1 << QStringLiteral("1");
        QTest::newRow("cero") << QStringLiteral("0") << 1 << QStringLiteral("1");
        QTest::newRow("negativa") << QStringLiteral("-4") << 1 << QStringLiteral("1");
    }

    // A three-page file opens on page 1 with the page control up to 3;
    // what is typed in the page box is brought within the pages.
    void cajaDePagina()
    {
        QFETCH(QString, texto);
        QFETCH(int, pagina);
        QFETCH(QString, caja);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("tres.tif"));
        const PaginaPrueba p = paginaG4(120, 80);
        QVERIFY(escribirTiff(ruta, p, 3));

        TFVerImg v;
        QCOMPARE(v.windowTitle(), QStringLiteral("Visualización de Imagenes"));
        v.ImageFile = ruta;
        v.show();
        QCOMPARE(v.cantidadPaginas(), 3);
        QCOMPARE(v.paginaMostrada(), 1);
        QCOMPARE(v.edPag->text(), QStringLiteral("1"));
        QCOMPARE(v.udPag->minimo(), 1);
        QCOMPARE(v.udPag->maximo(), 3);
        QCOMPARE(mostrada(v), imagenEsperada(p, 0));

        v.edPag->setText(QStringLiteral("3"));
        QCOMPARE(v.paginaMostrada(), 3);
        v.edPag->setText(texto);
        QCOMPARE(v.paginaMostrada(), pagina);
        QCOMPARE(v.edPag->text(), caja);
        QCOMPARE(v.udPag->posicion(), pagina);
        QCOMPARE(mostrada(v), imagenEsperada(p, pagina - 1));
        QVERIFY(guion_.mensajes.isEmpty());
    }

    void flechasDePagina()
    {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("dos.tif"));
        QVERIFY(escribirTiff(ruta, paginaG4(50, 50), 2));
        TFVerImg v;
        v.ImageFile = ruta;
        v.show();
        v.udPag->btSiguiente->click();
        QCOMPARE(v.paginaMostrada(), 2);
        QCOMPARE(v.edPag->text(), QStringLiteral("2"));
        v.udPag->btSiguiente->click();
        QCOMPARE(v.paginaMostrada(), 2);
        v.udPag->btAnterior->click();
        QCOMPARE(v.paginaMostrada(), 1);
        QCOMPARE(v.edPag->text(), QStringLiteral("1"));
    }

    void escalaDeAjuste_data()
    {
        QTest::addColumn<Ajuste>("modo");
        QTest::addColumn<QSizeF>("pagina");
        QTest::addColumn<double>("escala");
        const QSizeF alta(1000, 2000), ancha(2000, 500), chica(100, 50);
        // A view of 500 x 400 with scroll bars 20 wide, free zoom 150 %.
        QTest::newRow("ventana, alta") << Ajuste::Ventana << alta << 0.2;
        QTest::newRow("ventana, ancha") << Ajuste::Ventana << ancha << 0.25;
        QTest::newRow("ventana, chica") << Ajuste::Ventana << chica << 5.0;
        QTest::newRow("ancho, alta: barra vertical") << Ajuste::Ancho << alta << 0.48;
        QTest::newRow("ancho, ancha") << Ajuste::Ancho << ancha << 0.25;
        QTest::newRow("alto, alta") << Ajuste::Alto << alta << 0.2;
        QTest::newRow("alto, ancha: barra horizontal") << Ajuste::Alto << ancha << 0.76;
        QTest::newRow("libre") << Ajuste::Libre << alta << 1.5;
    }

    void escalaDeAjuste()
    {
        QFETCH(Ajuste, modo);
        QFETCH(QSizeF, pagina);
        QFETCH(double, escala);
        QCOMPARE(VistaPagina::escalaPara(modo, pagina, QSize(500, 400), 20, 150), escala);
    }

    void modosDeAjuste_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::newRow("alta") << 300 << 900;
        QTest::newRow("ancha") << 900 << 300;
    }

    // Each menu item leaves the page fitted as it says, and the zoom box
    // shows the zoom.
    void modosDeAjuste()
    {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("p.tif"));
        QVERIFY(escribirTiff(ruta, paginaG4(ancho, alto), 1));
        TFVerImg v;
        v.ImageFile = ruta;
        v.show();
        v.showNormal();
        v.resize(640, 480);
        const QSize visible = v.ImgEdit->maximumViewportSize();
        const int barra = v.ImgEdit->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, v.ImgEdit);
        const auto caja = [&] { return v.edZoom->value(); };
        const auto zoomEnCaja = [&] { return qBound(2, qRound(v.ImgEdit->zoom()), 200); };

        // Width is the mode at start.
        QVERIFY(v.Ajustaralancho1->isChecked());
        QCOMPARE(v.ImgEdit->ajuste(), Ajuste::Ancho);
        const bool alta = alto > ancho;
        QCOMPARE(v.ImgEdit->tamanoMostrado().width(), alta ? visible.width() - barra : visible.width());
        QCOMPARE(caja(), zoomEnCaja());

        v.Ajustaralaventana1->trigger();
        QVERIFY(v.Ajustaralaventana1->isChecked());
        QSize t = v.ImgEdit->tamanoMostrado();
        QVERIFY(t.width() <= visible.width() && t.height() <= visible.height());
        QVERIFY(t.width() == visible.width() || t.height() == visible.height());
        QCOMPARE(caja(), zoomEnCaja());

        v.Ajustaralalto1->trigger();
        QVERIFY(v.Ajustaralalto1->isChecked());
        QCOMPARE(v.ImgEdit->tamanoMostrado().height(), alta ? visible.height() : visible.height() - barra);
        QCOMPARE(caja(), zoomEnCaja());

        // Free size takes the zoom box.
        {
            const QSignalBlocker b(v.edZoom);
            v.edZoom->setValue(150);
        }
        v.Tamaolibre1->trigger();
        QVERIFY(v.Tamaolibre1->isChecked());
        QCOMPARE(v.ImgEdit->zoom(), 150.0);
        QCOMPARE(v.ImgEdit->tamanoMostrado(), QSize(ancho * 3 / 2, alto * 3 / 2));
    }

    void cajaDeZoom()
    {
        TFVerImg v;
        QCOMPARE(v.edZoom->minimum(), 2);
        QCOMPARE(v.edZoom->maximum(), 200);
        QCOMPARE(v.edZoom->singleStep(), 5);
        QCOMPARE(v.edZoom->value(), 100);
        // Without a file the zoom box moves nothing.
        v.show();
        v.edZoom->setValue(50);
        QVERIFY(!v.ImgEdit->hayPagina());
        QCOMPARE(v.ImgEdit->ajuste(), Ajuste::Ancho);

        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("z.tif"));
        QVERIFY(escribirTiff(ruta, paginaG4(200, 100), 1));
        v.hide();
        v.ImageFile = ruta;
        v.show();
        v.edZoom->setValue(35);
        QCOMPARE(v.ImgEdit->ajuste(), Ajuste::Libre);
        QCOMPARE(v.ImgEdit->zoom(), 35.0);
        QCOMPARE(v.ImgEdit->tamanoMostrado(), QSize(70, 35));
        v.edZoom->setValue(500);
        QCOMPARE(v.ImgEdit->zoom(), 200.0);
        v.edZoom->setValue(1);
        QCOMPARE(v.ImgEdit->zoom(), 2.0);
        // Typing out of range is refused by the box.
        v.edZoom->findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(v.edZoom, QStringLiteral("250"));
        QVERIFY(v.edZoom->value() <= 200);
        QVERIFY(v.ImgEdit->zoom() <= 200);
    }

    // With "Ajustar al alto" checked, resizing refits the page to the height.
    void altoAlRedimensionar()
    {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("a.tif"));
        QVERIFY(escribirTiff(ruta, paginaG4(200, 400), 1));
        TFVerImg v;
        v.ImageFile = ruta;
        v.show();
        v.showNormal();
        v.resize(500, 400);
        v.Ajustaralalto1->trigger();
        const int antes = v.ImgEdit->tamanoMostrado().height();
        QCOMPARE(antes, v.ImgEdit->maximumViewportSize().height());
        v.resize(700, 600);
        const int despues = v.ImgEdit->tamanoMostrado().height();
        QCOMPARE(despues, v.ImgEdit->maximumViewportSize().height());
        QCOMPARE(despues, antes + 200);
        QCOMPARE(v.edZoom->value(), qRound(v.ImgEdit->zoom()));
    }

    void disposicion()
    {
        TFVerImg v;
        QVERIFY(v.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(v.windowState() & Qt::WindowMaximized);
        v.show();
        v.showNormal();
        v.resize(100, 100);
        QCOMPARE(v.size(), QSize(380, 245));
        v.resize(600, 450);
        QCOMPARE(v.ImgEdit->geometry().right() + 1, 600 - 2);
        QCOMPARE(v.ImgEdit->geometry().bottom() + 1, 450 - 2);
        QCOMPARE(v.Bevel1->geometry().width(), 600);
        QCOMPARE(v.btSalir->geometry().right() + 1, 600 - 5);
        QCOMPARE(v.btSalir->text(), QStringLiteral("&Salir"));
        QCOMPARE(v.Imprimir1->text(), QStringLiteral("&Imprimir"));
        QCOMPARE(v.Salir1->text(), QStringLiteral("&Salir"));
        QCOMPARE(v.Salir1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
        QCOMPARE(v.Tamaolibre1->text(), QStringLiteral("Tamaño libre"));
        v.btSalir->click();
        QVERIFY(!v.isVisible());
        v.show();
        v.Salir1->trigger();
        QVERIFY(!v.isVisible());
    }

    // Showing again keeps the page of an unchanged file, reloads one that
    // changed under the same name, and shows nothing for a missing one.
    void volverAMostrar()
    {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("copia.tif"));
        QVERIFY(escribirTiff(ruta, paginaG4(60, 40), 3));
        TFVerImg v;
        v.ImageFile = ruta;
        v.show();
        v.edPag->setText(QStringLiteral("2"));
        v.hide();
        v.show();
        QCOMPARE(v.paginaMostrada(), 2);
        v.hide();

        PaginaPrueba otra = paginaG4(70, 30);
        QVERIFY(escribirTiff(ruta, otra, 2));
        v.show();
        QCOMPARE(v.paginaMostrada(), 1);
        QCOMPARE(v.cantidadPaginas(), 2);
        QCOMPARE(mostrada(v), imagenEsperada(otra, 0));
        v.hide();

        QFile::remove(ruta);
        v.show();
        QVERIFY(!v.hayArchivo());
        QVERIFY(!v.ImgEdit->hayPagina());
        QVERIFY(guion_.mensajes.isEmpty());
    }

    void archivoDanado()
    {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("roto.tif"));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("II*\0\x08\0\0\0", 8);
        f.close();
        TFVerImg v;
        v.ImageFile = ruta;
        v.show();
        QVERIFY(!v.hayArchivo());
        QCOMPARE(guion_.mensajes.size(), 1);
        QCOMPARE(guion_.mensajes.first().tipo, Dialogos::Tipo::Error);
        QVERIFY(guion_.mensajes.first().texto.contains(QStringLiteral("no es una imagen TIFF")));
    }

    void imprimirDesdeElVisor()
    {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("v.tif"));
        const QList<PaginaPrueba> paginas{paginaG4(600, 300, true), paginaG4(300, 600, true)};
        QVERIFY(escribirTiff(ruta, paginas));
        TFVerImg v;
        v.ImageFile = ruta;
        v.show();
        QPrinter impresora(QPrinter::HighResolution);
        const QString pdf = dir.filePath(QStringLiteral("v.pdf"));
        prepararPdf(impresora, pdf);
        QVERIFY(v.imprimir(impresora));
        revisarHojas(pdf, paginas, impresora.pageRect(QPrinter::Point), dir.path());
    }

    // Every page of the image on its own sheet, fitted to the paper; the
    // window closes.
    void imprimirImagen()
    {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("resp.tif"));
        const QList<PaginaPrueba> paginas{paginaG4(1700, 2300, true), paginaG4(2300, 1000, true), paginaG4(64, 80, true)};
        QVERIFY(escribirTiff(ruta, paginas));
        TFImgPrn ventana;
        QCOMPARE(ventana.windowTitle(), QStringLiteral("Impresión de Imagen"));
        QCOMPARE(ventana.size(), QSize(170, 93));
        QVERIFY(ventana.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(ventana.windowFlags() & Qt::WindowCloseButtonHint));
        ventana.show();
        QPrinter impresora(QPrinter::HighResolution);
        const QString pdf = dir.filePath(QStringLiteral("resp.pdf"));
        prepararPdf(impresora, pdf);
        QVERIFY(ventana.ImprimirImagen(ruta, impresora));
        QVERIFY(!ventana.isVisible());
        QVERIFY(guion_.mensajes.isEmpty());
        revisarHojas(pdf, paginas, impresora.pageRect(QPrinter::Point), dir.path());
    }

    void imprimirImagenSinArchivoOEstropeada()
    {
        QTemporaryDir dir;
        TFImgPrn ventana;
        ventana.show();
        QPrinter impresora(QPrinter::HighResolution);
        const QString pdf = dir.filePath(QStringLiteral("nada.pdf"));
        prepararPdf(impresora, pdf);
        QVERIFY(!ventana.ImprimirImagen(dir.filePath(QStringLiteral("no-esta.tif")), impresora));
        QVERIFY(!ventana.isVisible());
        QVERIFY(guion_.mensajes.isEmpty());
        QVERIFY(!QFile::exists(pdf));

        const QString ruta = dir.filePath(QStringLiteral("texto.tif"));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("no soy una imagen");
        f.close();
        ventana.show();
        QVERIFY(!ventana.ImprimirImagen(ruta, impresora));
        QVERIFY(!ventana.isVisible());
        QCOMPARE(guion_.mensajes.size(), 1);
        QCOMPARE(guion_.mensajes.first().tipo, Dialogos::Tipo::Error);
    }

    // A 416 x 416 finger gets a client area of 426 x 426; Esc closes, from
    // the window or the picture.
    void verDedo()
    {
        for (bool desdeLaImagen : {false, true}) {
            TFVerDedo v;
            QImage dedo(416, 416, QImage::Format_Grayscale8);
            dedo.fill(200);
            v.cargarImagen(dedo);
            v.setWindowTitle(QStringLiteral("Dedo 1"));
            v.show();
            QVERIFY(v.windowFlags() & Qt::WindowStaysOnTopHint);
            QCOMPARE(v.size(), QSize(426, 426));
            QCOMPARE(v.minimumSize(), v.maximumSize());
            QCOMPARE(v.imgHuella->geometry(), QRect(5, 5, 416, 416));
            QTest::keyClick(desdeLaImagen ? static_cast<QWidget*>(v.imgHuella) : static_cast<QWidget*>(&v),
                            Qt::Key_Escape);
            QVERIFY(!v.isVisible());
        }
    }

    void dedoDesdeArchivo()
    {
        QTemporaryDir dir;
        QImage dedo(300, 200, QImage::Format_Grayscale8);
        dedo.fill(90);
        const QString ruta = dir.filePath(QStringLiteral("dedo3.bmp"));
        QVERIFY(dedo.save(ruta, "BMP"));
        TFVerDedo v;
        QVERIFY(v.cargarArchivo(ruta));
        QVERIFY(!v.cargarArchivo(dir.filePath(QStringLiteral("dedo4.bmp"))));
        v.show();
        QCOMPARE(v.size(), QSize(310, 210));
    }
};

QTEST_MAIN(TestVisor)
#include "test_visor.moc"

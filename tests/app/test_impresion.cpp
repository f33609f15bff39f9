// Every printed document on a machine without a printer: the program's own
// command, the preview or the missing-printer question, and "Guardar como
// PDF" with the file the scripted answerer names; the PDF is read back.
#include "app/aplicacion.h"
#include "app/tfmenu.h"
#include "biometrics/captura/ui/tflivescanplano.h"
#include "biometrics/imagen_gris.h"
#include "common/reloj.h"
#include "common/ui/impresion.h"
#include "exchange/respuestas.h"
#include "imaging/escaner/ui/tfdigfich.h"
#include "imaging/escaner/ui/tfimgdig.h"
#include "imaging/visor/tfverimg.h"
#include "tests/exchange/ayudas_intercambio.h"
#include "tests/support/almacen_temporal.h"
#include "tests/windows/informes/pdf_prueba.h"
#include "windows/consultas/tfconsped.h"
#include "windows/oficial/tfped.h"
#include "windows/personal/tfpedp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace kez;
using namespace kez::prueba;

namespace {

// The fixed day that init gives the clock, at 10:00. Any date a document prints is therefore the
// same on every run.
const QDate kHoy(2026, 12, 12);

// No test may reach a real printer: the configured one is never there.
const char kSinImpresora[] = "KEZ-Prueba-No-Existe";

// The images of a PDF as pdfimages lists them (one line each).
int imagenesPdf(const QString& pdf)
{
    // Returns -1 if pdfimages is missing, fails, or runs past 60 seconds. A PDF with one image
    // lists three lines and gives 1. Empty output gives -2, so a failed run also fails the ">= 1"
    // check.
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    // Two header lines, then one line per image.
    return int(QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size()) - 2;
}

// A grey picture whose ten fingers and card model pass the card composer.
bool escribirGris(const QString& archivo, int ancho, int alto, std::uint8_t valor)
{
    // The picture has a single uniform grey value. The pixel count is multiplied in size_t: for
    // the card model that is 3800 × 1900 = 7,220,000 bytes.
    wsq::Image i;
    i.width = ancho;
    i.height = alto;
    i.pixels.assign(std::size_t(ancho) * alto, valor);
    QFile f(archivo);
    const QByteArray b = escribirBmpGris(i);
    // True only if the file opened and every byte of the BMP was written; a short write counts as
    // failure.
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// Runs `accion` on the preview window once it is open (the command may
// paint notes before it), then closes it. What the page label said is kept.
class EnLaVistaPrevia {
public:
    // Polls every 10 ms. Other modal boxes that a command shows before its preview are ignored,
    // and polling goes on until a widget named "VistaPrevia" is the active modal. The timer is
    // stopped before acting, so the action runs once.
    explicit EnLaVistaPrevia(std::function<void(QWidget*)> accion) : accion_(std::move(accion))
    {
        QObject::connect(&reloj_, &QTimer::timeout, &reloj_, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w->objectName() != u"VistaPrevia")
                return;
            reloj_.stop();
            abierta = true;
            // Lets the preview lay out its page count before the label is read.
            QCoreApplication::processEvents();
            if (auto* l = w->findChild<QLabel*>(QStringLiteral("lbPagina")))
                pagina = l->text();
            accion_(w);
            // Closing the preview ends its modal loop, so the click that opened it can return to
            // the test.
            w->findChild<QPushButton*>(QStringLiteral("btCerrar"))->click();
        });
        reloj_.start(10);
    }
    // Stays false when no preview appeared. Rows that print straight rely on this.
    bool abierta = false;
    QString pagina;

private:
    std::function<void(QWidget*)> accion_;
    // As a member, the timer dies with the helper. A helper whose preview never opened stops
    // polling when its test returns.
    QTimer reloj_;
};

// Used as the preview action. The save takes the next name queued in the scripted answerer's file
// list.
void pulsarGuardarPdf(QWidget* vista) { vista->findChild<QPushButton*>(QStringLiteral("btGuardarPdf"))->click(); }

}  // namespace

// Every test gets a new temporary store and the fixed clock. The printer setting is made once for
// the whole run.
class TestImpresion : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    RelojFijo reloj_{QDateTime(kHoy, QTime(10, 0, 0))};

    Tdm& dm() { return a->dm(); }
    QString ruta(const QString& n) { return a->ruta(n); }

private Q_SLOTS:
    // Set before any test builds a program, so the default printer every document asks for is a
    // name that no printer has.
    void initTestCase() { qputenv("PRINTER", kSinImpresora); }

    void init()
    {
        Reloj::instalar(&reloj_);
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
    }
    // Undone in the reverse order of init: the store goes first, then the clock.
    void cleanup()
    {
        a.reset();
        Reloj::instalar(nullptr);
    }

    // Each document by the road the program takes, saved as PDF.
    void documentoComoPdf_data()
    {
        QTest::addColumn<QString>("documento");
        QTest::addColumn<bool>("vistaPrevia");   // else printed straight, with the missing-printer question
        QTest::addColumn<QStringList>("textos");  // empty: an image-only document
        // Each text is searched in the PDF's compacted text. For example, "Regional:12 -
        // Pedido:815" comes from the C_REG 12 and C_PED 815 of the row this case inserts.
        QTest::newRow("oficio") << "oficio" << true
                                << QStringList{"PEDIDO DE INFORMES SOBRE CONDENAS", "PEREZ", "Firma del Oficiante"};
        QTest::newRow("comprobante") << "comprobante" << false
                                     << QStringList{"Comprobante del Trámite de Antecedentes Penales",
                                                    "Regional:12 - Pedido:815", "NUNEZ", "Firma del Solicitante"};
        QTest::newRow("contestación postal")
            << "contestacion" << false
            << QStringList{"Contestación de Pedido Personal", "CERT-1", "Pedido de Antecedentes enviado por carta Certificada"};
        QTest::newRow("imagen de respuesta") << "respuesta" << false << QStringList{};
        QTest::newRow("ficha decadactilar") << "ficha" << true << QStringList{"Ped:77 Reg:3"};
        QTest::newRow("lista de pedidos") << "lista" << true << QStringList{"KEZ - Regional", "Página 1", "PEREZ"};
        QTest::newRow("imagen en el visor") << "visor" << true << QStringList{};
        QTest::newRow("ficha escaneada") << "escaneada" << true << QStringList{};
        QTest::newRow("documentación") << "documentacion" << true << QStringList{};
        QTest::newRow("captura en vivo") << "captura" << true << QStringList{};
    }
    void documentoComoPdf()
    {
        QFETCH(QString, documento);
        QFETCH(bool, vistaPrevia);
        QFETCH(QStringList, textos);
        DialogosGuion& guion = a->dialogos();
        const QString pdf = ruta(documento + QStringLiteral(".pdf"));
        // The PDF name is the last file the answerer hands out. Rows that load a file first push
        // that file ahead of it.
        guion.archivos.push_back(pdf);
        if (!vistaPrevia)
            guion.elecciones.push_back(1);  // "Guardar como PDF"
        // Made before the program, so polling is already running when the command's modal preview
        // blocks this thread.
        EnLaVistaPrevia vista(&pulsarGuardarPdf);

        Aplicacion programa(dm());
        TFMenu& menu = programa.menu();
        // Owns the windows made here with new, so they are deleted when the test ends.
        std::unique_ptr<QWidget> propia;  // a window the program makes for one use
        if (documento == u"oficio") {
            QVERIFY(a->insertarPedidoCompleto());
            dm().PostAutorizado = true;
            QVERIFY(dm().ped->post());
            menu.findChild<TFped*>(QStringLiteral("Fped"))->btOficio->click();
        } else if (documento == u"comprobante") {
            QVERIFY(ejecutarSql(dm(), QStringLiteral("INSERT INTO pedp (C_PED, X_APE1, X_NOM1, C_REG, C_EST, C_SEGUR) "
                                                     "VALUES (815, 'NUNEZ', 'ANA', 12, 'E', 'AB12CD34')")));
            dm().pedp->refrescar();
            menu.findChild<TFPedP*>(QStringLiteral("FPedP"))->btImpComp->click();
        } else if (documento == u"contestacion") {
            QVERIFY(ejecutarSql(dm(), QStringLiteral("INSERT INTO pedp (C_PED, X_APE1, X_NOM1, C_REG, C_EST) "
                                                     "VALUES (815, 'NUNEZ', 'ANA', 12, 'E')")));
            dm().pedp->refrescar();
            // Turned on so that processing the postal answer below prints its confirmation. The
            // answer names request 815 of regional 12, the row just inserted. Its n_cert CERT-1 is
            // one of the expected texts.
            dm().ImprimirConfP = true;
            escribirArchivo(ruta(QStringLiteral("resp.dat")),
                            "[DATA]\r\nc_ped=815\r\nc_reg=12\r\nn_expe=55\r\nc_est=C\r\nn_cert=CERT-1\r\nc_res=R\r\n");
            QVERIFY(ProcesaContestacionP(dm()));
        } else if (documento == u"respuesta") {
            QVERIFY(a->insertarPedidoCompleto());
            dm().PostAutorizado = true;
            QVERIFY(dm().ped->post());
            // An answer for request 1 of regional 12 with a card image beside it. The printed
            // document is that image, so the row expects no text.
            escribirArchivo(ruta(QStringLiteral("resp.dat")), "[DATA]\r\nc_ped=1\r\nc_reg=12\r\nn_expe=900\r\n");
            QVERIFY(escribirFichaValida(ruta(QStringLiteral("resp.tif"))));
            QVERIFY(ProcesaContestacion(dm()));
        } else if (documento == u"ficha") {
            auto* w = new TFLiveScanPlano(dm());
            propia.reset(w);
            // These two values are expected in the PDF as "Ped:77 Reg:3".
            w->Pedido = 77;
            w->Regional = 3;
            w->show();
            // The ten fingers as the capture leaves them.
            QVERIFY(escribirGris(ruta(QStringLiteral("instalacion/fmodelo.bemepe")), 3800, 1900, 255));
            for (int n = 1; n <= 10; ++n)
                QVERIFY(escribirGris(ruta(QStringLiteral("dedo%1.bmp").arg(n)), 300, 400, 40));
            w->Imprimirficha1->trigger();
        } else if (documento == u"lista") {
            QVERIFY(a->insertarPedidoCompleto());
            dm().PostAutorizado = true;
            QVERIFY(dm().ped->post());
            auto* v = menu.findChild<TFConsPed*>(QStringLiteral("FConsPed"));
            v->show();
            v->btImprimir->click();
        } else if (documento == u"visor") {
            QVERIFY(escribirFichaValida(ruta(QStringLiteral("c1.12"))));
            auto* v = menu.findChild<TFVerImg*>(QStringLiteral("FVerImg"));
            v->ImageFile = ruta(QStringLiteral("c1.12"));
            v->show();
            v->Imprimir1->trigger();
        } else if (documento == u"escaneada") {
            // A card loaded from a file, as "Cargar imagen" does.
            QVERIFY(escribirFichaValida(ruta(QStringLiteral("cargada.tif"))));
            // Put in front so "Cargar imagen" receives the card, and the PDF name is still next
            // for the save.
            guion.archivos.push_front(ruta(QStringLiteral("cargada.tif")));
            auto* v = menu.findChild<TFDigFich*>(QStringLiteral("FDigFich"));
            v->show();
            v->btPagLoad->click();
            // Printing is enabled only once a card is loaded. This checks that the load worked.
            QVERIFY(v->sbPrint->isEnabled());
            v->sbPrint->click();
        } else if (documento == u"documentacion") {
            QVERIFY(escribirFichaValida(ruta(QStringLiteral("docu.tif"))));
            auto* v = menu.findChild<TFImgDig*>(QStringLiteral("FImgDig"));
            v->show();
            QVERIFY(v->ShowDocument(ruta(QStringLiteral("docu.tif"))));
            v->Imprimir1->trigger();
        } else if (documento == u"captura") {
            auto* w = new TFLiveScanPlano(dm());
            propia.reset(w);
            w->show();
            w->btPrint->click();
        }
        // Runs whatever the command left queued before the checks read the results.
        QCoreApplication::processEvents();

        // A direct print must not open the preview, and a preview row must. On failure, the
        // answerer's texts show what happened instead.
        QVERIFY2(vista.abierta == vistaPrevia, qPrintable(guion.textos().join(u'|')));
        if (vistaPrevia) {
            // Only the prefix is checked, because the total page count depends on the document.
            QVERIFY2(vista.pagina.startsWith(QStringLiteral("Página 1 de ")), qPrintable(vista.pagina));
        } else {
            // The question names the missing printer and where it is chosen.
            QCOMPARE(guion.opcionesOfrecidas.size(), 1);
            QCOMPARE(guion.opcionesOfrecidas.first(), (QStringList{"Vista previa", "Guardar como PDF"}));
        }
        QVERIFY2(QFile::exists(pdf), qPrintable(guion.textos().join(u'|')));
        // The last thing said must be the confirmation with the exact path.
        QCOMPARE(guion.textos().last(), QStringLiteral("El documento se guardó en «%1».").arg(pdf));
        if (textos.isEmpty()) {
            // Image-only documents are checked by counting images, because they have no text to
            // search.
            QVERIFY(imagenesPdf(pdf) >= 1);
        } else {
            const QString leido = compactar(textoPdf(pdf));
            for (const QString& t : textos)
                QVERIFY2(leido.contains(t), qPrintable(t + QStringLiteral(" no está en: ") + leido));
        }
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(a->carpeta()).entryList({QStringLiteral(".*.pdf.*")}, QDir::Files | QDir::Hidden), QStringList());
    }

    // The missing printer is named with the setting where it is chosen;
    // choosing the preview still offers the PDF; cancelling does nothing.
    void impresoraQueFalta()
    {
        // A one-page document whose painter writes one line and reports success.
        DocumentoImpreso d;
        d.nombre = QStringLiteral("Prueba");
        d.pintar = [](QPainter& p, QPrinter&, QString&) {
            p.drawText(QPointF(100, 100), QStringLiteral("Hoja de prueba"));
            return true;
        };
        DialogosGuion& guion = a->dialogos();
        // No choice is scripted for this call. It ends false after exactly one message and never
        // asks for a file.
        QVERIFY(!impresion::imprimir(d));
        QCOMPARE(guion.mensajes.size(), 1);
        const QString texto = guion.mensajes.first().texto;
        QVERIFY2(texto.contains(QStringLiteral("la impresora predeterminada «KEZ-Prueba-No-Existe» no está instalada")),
                 qPrintable(texto));
        QVERIFY2(texto.contains(QStringLiteral("Configuración > Impresoras")), qPrintable(texto));
        QVERIFY(guion.archivos.empty());

        const QString pdf = ruta(QStringLiteral("desde-la-vista.pdf"));
        // Index 0 of the offered options opens the preview. The PDF is then saved from inside it.
        guion.elecciones.push_back(0);  // "Vista previa"
        guion.archivos.push_back(pdf);
        EnLaVistaPrevia vista([&](QWidget* w) {
            // Printing from the preview names the missing printer too.
            w->findChild<QPushButton*>(QStringLiteral("btImprimir"))->click();
            pulsarGuardarPdf(w);
        });
        // Still false, although the preview saved a PDF.
        QVERIFY(!impresion::imprimir(d));
        QVERIFY(vista.abierta);
        // Counting the first call's message and this call's question, the text at index 2 is the
        // one raised by the preview's print button.
        QVERIFY(guion.textos().at(2).contains(QStringLiteral("Configuración > Impresoras")));
        QVERIFY(compactar(textoPdf(pdf)).contains(QStringLiteral("Hoja de prueba")));
    }

    // A PDF that cannot be written whole is told and never said saved; an
    // earlier file of that name stays as it was.
    void pdfQueNoSeEscribe_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::newRow("carpeta de solo lectura") << "solo lectura";
        QTest::newRow("disco lleno") << "lleno";
        QTest::newRow("carpeta que no existe") << "no existe";
    }
    void pdfQueNoSeEscribe()
    {
        QFETCH(QString, caso);
        DocumentoImpreso d;
        d.nombre = QStringLiteral("Prueba");
        d.pintar = [](QPainter& p, QPrinter&, QString&) {
            p.drawText(QPointF(100, 100), QStringLiteral("Hoja de prueba"));
            return true;
        };
        a->cerrarTdm();
        // Two missing folders deep. Only the "no existe" case keeps this path.
        QString pdf = ruta(QStringLiteral("no/hay/salida.pdf"));
        if (caso != u"no existe") {
            // A 2 << 20 = 2,097,152-byte disk, so filling it is quick. The case is skipped where
            // it cannot be mounted.
            if (!a->montarDisco(2 << 20))
                QSKIP("montar un disco de prueba requiere root");
            pdf = ruta(QStringLiteral("salida.pdf"));
            // Known content that the failed save must leave untouched.
            QFile previo(pdf);
            QVERIFY(previo.open(QIODevice::WriteOnly));
            previo.write("anterior");
            previo.close();
            if (caso == u"lleno")
                QVERIFY(a->llenarDisco());
            else
                QVERIFY(a->discoSoloLectura(true));
        }
        DialogosGuion& guion = a->dialogos();
        guion.archivos.push_back(pdf);
        // Saved directly, with no printer question, so the only scripted answer needed is the file
        // name.
        QVERIFY(!impresion::guardarComoPdf(d));
        QCOMPARE(guion.mensajes.size(), 1);
        QCOMPARE(guion.mensajes.first().tipo, Dialogos::Tipo::Error);
        const QString texto = guion.mensajes.first().texto;
        QVERIFY2(texto.startsWith(QStringLiteral("El documento no se guardó.")), qPrintable(texto));
        // The reason expected in the error for each case.
        const QString motivo = caso == u"lleno"         ? QStringLiteral("no queda espacio libre en el disco")
                               : caso == u"no existe" ? QStringLiteral("no existe")
                                                        : QStringLiteral("no hay permiso para escribir");
        QVERIFY2(texto.contains(motivo), qPrintable(texto));
        if (caso == u"no existe") {
            QVERIFY(!QFile::exists(pdf));
        } else {
            QFile previo(pdf);
            QVERIFY(previo.open(QIODevice::ReadOnly));
            QCOMPARE(previo.readAll(), QByteArray("anterior"));
            // No hidden partial "salida.pdf" may remain beside the earlier file.
            QCOMPARE(QDir(a->carpeta()).entryList({QStringLiteral(".salida.pdf.*")}, QDir::Files | QDir::Hidden),
                     QStringList());
            // The disk is emptied or made writable again before cleanup removes the store.
            if (caso == u"lleno")
                a->vaciarDisco();
            else
                QVERIFY(a->discoSoloLectura(false));
        }
    }
};

// Creates the application and runs every private slot of TestImpresion.
QTEST_MAIN(TestImpresion)
#include "test_impresion.moc"

// A clerk with no mouse: the program as main() builds it, driven by key
// presses alone from the main window's menu to entering, storing, finding,
// sending (to a real mail server on loopback) and printing a request.
#include "app/aplicacion.h"
#include "app/tfmenu.h"
#include "common/reloj.h"
#include "exchange/mime.h"
#include "oficina_prueba.h"
#include "servidores_correo.h"
#include "tests/exchange/ayudas_intercambio.h"
#include "windows/oficial/tfped.h"
#include "windows/personal/tfpedp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kez;
using namespace kez::prueba;

namespace {

QString C(const char* s) { return QString::fromUtf8(s); }

QWidget* foco() { return QApplication::focusWidget(); }

// A key as the keyboard gives it: to whatever has the focus.
void tecla(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWidget* w = foco();
    if (!w)
        w = QApplication::activeWindow();
    QVERIFY2(w, "nada tiene el foco");
    QTest::keyClick(w, static_cast<Qt::Key>(k), m);
}

void escribir(const QString& texto)
{
    QWidget* w = foco();
    QVERIFY2(w, "nada tiene el foco");
    QTest::keyClicks(w, texto);
}

// Tab until `destino` has the focus: it must be reachable from the
// keyboard.
bool tabularHasta(QWidget* destino)
{
    for (int i = 0; i < 80 && foco() != destino; ++i)
        QTest::keyClick(foco() ? foco() : QApplication::activeWindow(), Qt::Key_Tab);
    return foco() == destino;
}

// Runs `pasos` in the modal window a key is about to open (looked for on
// every turn of the events until one shows, or until the result is
// deleted).
QPointer<QTimer> enLaModal(std::function<void(QWidget*)> pasos, QString* titulo)
{
    auto* sondeo = new QTimer(qApp);
    sondeo->setInterval(0);
    // A generous bound, only so that a box that never takes the keyboard
    // fails the test instead of holding it.
    QObject::connect(sondeo, &QTimer::timeout, sondeo,
                     [sondeo, pasos = std::move(pasos), titulo, limite = QDeadlineTimer(60000)] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && limite.hasExpired()) {
            sondeo->deleteLater();
            sondeo->stop();
            *titulo = C("(la ventana no tomó el teclado)");
            w->close();
            return;
        }
        if (!w || !w->isActiveWindow() || !foco() || !w->isAncestorOf(foco()))
            return;
        sondeo->deleteLater();
        sondeo->stop();
        *titulo = w->windowTitle();
        pasos(w);
    });
    sondeo->start();
    return sondeo;
}

// Alt and the underlined letter of a button of `ventana`: it must press
// that button (a pressed mnemonic clicks a moment later).
bool mnemonico(QWidget* ventana, QChar letra)
{
    QAbstractButton* boton = nullptr;
    for (QAbstractButton* b : ventana->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().contains(QStringLiteral("&") + letra, Qt::CaseInsensitive))
            boton = b;
    if (!boton)
        return false;
    if (!foco() || !ventana->isAncestorOf(foco()))
        return false;
    QSignalSpy pulsado(boton, &QAbstractButton::clicked);
    QTest::keyClick(foco(), static_cast<Qt::Key>(letra.toUpper().unicode()), Qt::AltModifier);
    return pulsado.count() == 1 || pulsado.wait(5000);
}

// What the window manager does when a window or a box in front of `w`
// closes: `w` is active again, its focus where it was. The offscreen
// platform has no window manager.
bool reactivar(QWidget* w)
{
    w->activateWindow();
    return QTest::qWaitFor([w] { return w->isActiveWindow() && foco() && w->isAncestorOf(foco()); });
}

}  // namespace

class TestTeclado : public QObject {
    Q_OBJECT
    std::unique_ptr<ServidoresCorreo> srv;
    RelojFijo reloj_{QDateTime(QDate(2026, 12, 12), QTime(11, 0, 0))};

    // The one message at the central unit: its subject and ped.dat.
    QString recibido(QByteArray* pedDat)
    {
        QString asunto;
        if (srv->esperar(C("central"), 1))
            *pedDat = adjuntosDelMensaje(srv->buzon(C("central")).first(), &asunto).value(C("ped.dat"));
        return asunto;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Reloj::instalar(&reloj_);
        srv = std::make_unique<ServidoresCorreo>(true);
        QVERIFY2(srv->listo(), qPrintable(srv->error()));
    }
    void cleanupTestCase()
    {
        srv.reset();
        Reloj::instalar(nullptr);
    }

    void pedidoSinRaton_data()
    {
        QTest::addColumn<bool>("oficial");
        QTest::newRow("oficial") << true;
        QTest::newRow("personal") << false;
    }
    void pedidoSinRaton()
    {
        QFETCH(bool, oficial);
        for (const char* u : {"oficina", "central", "reenvio"})
            srv->vaciar(QString::fromLatin1(u));
        Oficina of;
        QVERIFY(of.crear());
        of.configurar(*srv, {{"x_toreg", "central@kez.test"}, {"x_toregp", "central@kez.test"},
                             {"m_chkdatbol", "N"}, {"m_obli_doc", "N"}});
        Tdm& dm = of.dm();
        // Read at start, and the settings were written after it: no slip
        // check at the central unit, documents not required.
        dm.ChequearBoleta = false;
        dm.DocObligatoria = false;
        DialogosGuion& dialogos = of.dialogos();
        Dataset* tabla = oficial ? dm.ped : dm.pedp;

        Aplicacion ap(dm);
        TFMenu& menu = ap.menu();
        menu.show();
        QTRY_VERIFY(menu.isActiveWindow());
        QDialog* ventana = oficial ? static_cast<QDialog*>(menu.findChild<TFped*>(C("Fped")))
                                   : static_cast<QDialog*>(menu.findChild<TFPedP*>(C("FPedP")));
        QVERIFY(ventana);
        const auto abrir = [&] {
            if (oficial) {
                // "&Archivo", "&Pedidos".
                tecla(Qt::Key_A, Qt::AltModifier);
                QMenu* archivo = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY2(archivo, "el menú Archivo no se abrió");
                QTest::keyClick(archivo, Qt::Key_P);
            } else {
                QVERIFY2(mnemonico(&menu, u'n'), "Pedidos Perso&nales");
            }
            QTRY_VERIFY2(ventana->isActiveWindow() && foco() && ventana->isAncestorOf(foco()),
                         "el foco no está en la ventana del pedido");
        };
        abrir();
        if (QTest::currentTestFailed())
            return;

        // "Agregar un registro" and every field the rules require, each
        // reached with Tab.
        tecla(Qt::Key_N, Qt::ControlModifier);
        QVERIFY(tabla->enEdicion());
        const QList<std::pair<const char*, const char*>> campos =
            oficial ? QList<std::pair<const char*, const char*>>{{"c_org", "Juz"}, {"c_tdel", "101"},
                                                                 {"c_prior", "Normal"}, {"x_ape1", "perez"},
                                                                 {"x_nom1", "juan"}, {"c_sexo", "Mas"},
                                                                 {"c_nac", "Arg"}}
                    : QList<std::pair<const char*, const char*>>{
                          {"dbTalon", "01000012345"}, {"f_pago", "10/12/2026"}, {"x_ape1", "o'brien"},
                          {"x_nom1", "ana"}, {"c_sexo", "Fem"}, {"c_nac", "Arg"}, {"f_nac", "01/02/1990"},
                          {"DBLookupComboBox5", "D.N"}, {"DBEdit4", "28765432"}};
        for (const auto& [nombre, texto] : campos) {
            auto* w = ventana->findChild<QWidget*>(QString::fromLatin1(nombre));
            QVERIFY2(w && tabularHasta(w), nombre);
            escribir(C(texto));
            // The stub is read on Enter.
            if (w->objectName() == u"dbTalon")
                tecla(Qt::Key_Return);
        }
        tecla(Qt::Key_Tab);
        // "Aceptar".
        tecla(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(dialogos.textos(), QStringList());
        QVERIFY(!tabla->enEdicion());
        const qlonglong numero = tabla->valor(C("C_PED")).toLongLong();
        QVERIFY(numero > 0);
        QCOMPARE(tabla->texto(C("X_APE1")), oficial ? C("PEREZ") : C("O'BRIEN"));

        // Another request arrives meanwhile (a web-started one, say).
        QSqlQuery q(dm.db());
        QVERIFY(q.exec(oficial ? C("INSERT INTO ped (c_ped, c_reg, x_ape1, c_org) VALUES (777777, 12, 'OTRO', 1)")
                               : C("INSERT INTO pedp (c_ped, c_reg, x_ape1) VALUES (777777, 12, 'OTRO')")));

        // Closed with Escape, opened again, the request found by its number
        // with "Buscar" after moving to the other one.
        tecla(Qt::Key_Escape);
        QVERIFY(!ventana->isVisible());
        QVERIFY(reactivar(&menu));
        abrir();
        if (QTest::currentTestFailed())
            return;
        tecla(Qt::Key_F5);
        tecla(Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabla->valor(C("C_PED")).toLongLong(), 777777);
        QString titulo;
        enLaModal(
            [&](QWidget* buscar) {
                auto* numeroPedido = buscar->findChild<QWidget*>(C("edPed"));
                if (!tabularHasta(numeroPedido)) {
                    QTest::keyClick(foco(), Qt::Key_Escape);
                    return;
                }
                QTest::keyClick(foco(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(foco(), QString::number(numero));
                QTest::keyClick(foco(), Qt::Key_Return);
            },
            &titulo);
        QVERIFY(mnemonico(ventana, u'b'));
        QCOMPARE(titulo, C("Buscar Pedido"));
        QVERIFY(reactivar(ventana));
        QCOMPARE(tabla->valor(C("C_PED")).toLongLong(), numero);
        QCOMPARE(dialogos.textos(), QStringList());

        // "Enviar", with the fingerprints taken before (their own tests).
        QVERIFY(escribirFichaValida(of.almacen.ruta(oficial ? dm.ArchivoHuella() : dm.ArchivoHuellaP())));
        QVERIFY(mnemonico(ventana, u'e'));
        QCOMPARE(dialogos.textos(), QStringList());
        tabla->refrescar();
        QCOMPARE(tabla->texto(C("C_EST")), C("E"));
        QByteArray pedDat;
        QCOMPARE(recibido(&pedDat), oficial ? C("KEZ PEDIDO OFICIAL") : C("KEZ PEDIDO PERSONAL"));
        QVERIFY2(pedDat.contains("c_ped=" + QByteArray::number(numero) + "\r\n"), pedDat.constData());
        QVERIFY2(pedDat.contains(oficial ? "x_ape1=PEREZ\r\n" : "x_ape1=O'BRIEN\r\n"), pedDat.constData());

        // Printing: the key enters the print road (a window in front, or
        // the answerer asked).
        titulo.clear();
        QPointer<QTimer> sondeo = enLaModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, &titulo);
        QVERIFY(mnemonico(ventana, oficial ? u'o' : u'p'));
        delete sondeo.data();
        QVERIFY2(!titulo.isEmpty() || !dialogos.mensajes.isEmpty(), "la tecla no llevó a la impresión");
        dialogos.mensajes.clear();
        QVERIFY(reactivar(ventana));

        QVERIFY(mnemonico(ventana, u's'));
        QVERIFY(!ventana->isVisible());
        menu.close();
    }
};

QTEST_MAIN(TestTeclado)
#include "test_teclado.moc"

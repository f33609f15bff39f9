/*
 * Tests the window that shows order status in KEZ Central. It uses a local HTTP double whose base
 * address is written as the only row of the url table, a temporary store, and a clock fixed at
 * 11:30. The tests cover the window's layout, the report text kept in EstCent.log across sessions,
 * input being refused while a web query waits, the status request sent by mail, and a SETESTADO
 * message bringing the window up.
 */
#include "common/reloj.h"
#include "exchange/estado_central.h"
#include "exchange/ui/tfestcent.h"
#include "services/http.h"
#include "tests/support/almacen_temporal.h"
#include "tests/support/doble_central.h"
#include "tests/exchange/ayudas_intercambio.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using namespace kez;
using kez::prueba::AlmacenTemporal;
using kez::prueba::DobleCentral;

class TestTFEstCent : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    std::unique_ptr<DobleCentral> doble;
    RelojFijo reloj_{QDateTime(QDate(2026, 12, 12), QTime(11, 30))};

    Tdm& dm() { return a->dm(); }
    QString log() { return a->ruta(QStringLiteral("EstCent.log")); }
    // Replaces every row of url with a single priority-1 row for base. The url dataset is then
    // closed so it does not keep what it held before.
    void urls(const QString& base)
    {
        QSqlQuery q(dm().db());
        QVERIFY(q.exec(QStringLiteral("DELETE FROM url")));
        q.prepare(QStringLiteral("INSERT INTO url (N_PRIOR, X_URL) VALUES (1, ?)"));
        q.addBindValue(base);
        QVERIFY(q.exec());
        dm().url->cerrar();
    }

private Q_SLOTS:
    void init()
    {
        // The clock is installed before the store exists, so headers written to the log carry
        // 11:30:00.
        Reloj::instalar(&reloj_);
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        doble = std::make_unique<DobleCentral>();
        // escuchar must succeed before base() is given to urls.
        QVERIFY(doble->escuchar());
        urls(doble->base());
    }
    void cleanup()
    {
        // The double and the store are released before the clock is uninstalled.
        doble.reset();
        a.reset();
        Reloj::instalar(nullptr);
    }

    void ventana()
    {
        TFEstCent v(dm());
        QCOMPARE(v.windowTitle(), QStringLiteral("Estado de los pedidos en KEZ Central"));
        QCOMPARE(v.textoEstado(), QStringLiteral("Listo"));
        QVERIFY(v.memEst->isReadOnly());
        QVERIFY(QFontInfo(v.memEst->font()).fixedPitch());
        QCOMPARE(v.btWeb->text(), QStringLiteral("Estado vía &Web"));
        QCOMPARE(v.btMail->text(), QStringLiteral("Estado vía &Mail"));
        QCOMPARE(v.btCertificados->text(), QStringLiteral("C&ertificados vía Web"));
        QCOMPARE(v.btCerrar->text(), QStringLiteral("&Cerrar"));
        QVERIFY(v.btMail->isEnabled());
        v.show();
        // The window must fit a 1280x800 screen.
        QVERIFY(v.width() <= 1280 && v.height() <= 800);
    }

    // The report area survives closing the window and restarting.
    void logEntreSesiones()
    {
        // The official query gets NO_HAY_PEDIDOS and the personal one gets "Error 404". The window
        // turns these into the two Spanish messages checked below.
        doble->pagina(QStringLiteral("/GetEstReg.asp?reg=12"), "NO_HAY_PEDIDOS");
        doble->pagina(QStringLiteral("/GetEstRegp.asp?reg=12"), "Error 404");
        {
            TFEstCent v(dm());
            v.show();
            QTest::mouseClick(v.btWeb, Qt::LeftButton);
            QVERIFY(v.memEst->toPlainText().contains(QStringLiteral("No existe ningún pedido en trámite de esta regional.")));
            QVERIFY(v.memEst->toPlainText().contains(QStringLiteral("Servicio no disponible.")));
            QCOMPARE(v.textoEstado(), QStringLiteral("Listo"));
            QTest::mouseClick(v.btCerrar, Qt::LeftButton);
            QVERIFY(!v.isVisible());
        }
        QVERIFY(QFile::exists(log()));
        // The store is closed and recreated. A new window then reads the earlier text back,
        // starting with the header stamped by the fixed clock.
        a->cerrarTdm();
        QVERIFY(a->crearTdm());
        TFEstCent v(dm());
        const QString texto = v.memEst->toPlainText();
        QVERIFY(texto.startsWith(QStringLiteral("Estado de pedidos oficiales en KEZ Central al 12/12/2026 11:30:00\n")));
        QVERIFY(texto.contains(QStringLiteral("Servicio no disponible.")));
    }

    // While the central unit is awaited the window paints and refuses input:
    // a second click does not start a second query, the window does not close.
    void esperaSinEntrada()
    {
        QVERIFY(dm().GuardarConfig(QStringLiteral("c_regp"), QStringLiteral("0")));
        doble->pagina(QStringLiteral("/GetEstReg.asp?reg=12"), "NO_HAY_PEDIDOS", 200, 600);
        TFEstCent v(dm());
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        bool intentado = false, estadoVisto = false;
        // The timer fires 200 ms into the blocking click on btWeb below, while the query is still
        // pending. Its extra click, Cerrar and Escape must all be ignored.
        QTimer::singleShot(200, &v, [&] {
            intentado = BloqueoEntrada::activo();
            estadoVisto = v.textoEstado().startsWith(QStringLiteral("Obteniendo el estado de los pedidos oficiales"));
            QTest::mouseClick(v.btWeb, Qt::LeftButton);
            QTest::mouseClick(v.btCerrar, Qt::LeftButton);
            QTest::keyClick(&v, Qt::Key_Escape);
        });
        QTest::mouseClick(v.btWeb, Qt::LeftButton);
        QVERIFY(intentado);
        QVERIFY(estadoVisto);
        QVERIFY(v.isVisible());
        // Only one request reached the double. After the wait the status returns to "Listo" and
        // CorreoLibre is true again.
        QCOMPARE(doble->recibidos.size(), 1);
        QCOMPARE(v.textoEstado(), QStringLiteral("Listo"));
        QVERIFY(dm().CorreoLibre);
    }

    // "Estado vía &Mail": GetEstado.DAT goes to the central unit and is deleted.
    void peticionPorCorreo()
    {
        TdmMail mail(dm());
        // The recorder replaces the mail sender, and its files go to the store's folder.
        auto c = std::make_unique<prueba::CorreoGrabador>(dm(), mail);
        c->carpeta = a->carpeta();
        auto* correo = c.get();
        dm().correo = std::move(c);
        TFEstCent v(dm());
        v.btMail->click();
        QCOMPARE(correo->enviados.size(), 1);
        QCOMPARE(correo->enviados[0].asunto, QStringLiteral("GETESTADO"));
        QCOMPARE(correo->enviados[0].destinatario, QStringLiteral("central@kez.localhost"));
        QCOMPARE(correo->enviados[0].contenido.value(QStringLiteral("GetEstado.DAT")),
                 QByteArray("[DATA]\r\nc_reg=12\r\nc_regp=12\r\n"));
        QCOMPARE(a->dialogos().textos(), QStringList{"Se ha efectuado la petición de estado exitosamente"});
        QVERIFY(!QFile::exists(a->ruta(QStringLiteral("GetEstado.DAT"))));
        // With the recorder refusing, exactly one error dialog appears, and GetEstado.DAT is still
        // deleted.
        correo->aceptar = false;
        a->dialogos().mensajes.clear();
        v.btMail->click();
        QCOMPARE(a->dialogos().mensajes.size(), 1);
        QCOMPARE(a->dialogos().mensajes.first().tipo, Dialogos::Tipo::Error);
        QVERIFY(!QFile::exists(a->ruta(QStringLiteral("GetEstado.DAT"))));
        dm().correo.reset();
    }

    // A SETESTADO message shows the window, not modal, with its reports.
    void mensajeDeEstado()
    {
        TFEstCent v(dm());
        // EstPriv.DAT is read from DirEjecutable by ProcesaEstado.
        QFile f(dm().DirEjecutable + QStringLiteral("EstPriv.DAT"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("10;T|50\r\n");
        f.close();
        QVERIFY(ProcesaEstado(dm()));
        // The window already built is shown non-modal with the personal-orders report.
        QVERIFY(v.isVisible());
        QVERIFY(!v.isModal());
        QVERIFY(v.memEst->toPlainText().startsWith(QStringLiteral("Estado de pedidos personales en KEZ Central al")));
        // The program ending with the window open keeps its area too.
        QVERIFY(!QFile::exists(log()));
        // Emitting aboutToQuit directly mimics the program ending. The log is written only then,
        // since it was absent just before.
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        QVERIFY(QFile::exists(log()));
        v.close();
    }
};

QTEST_MAIN(TestTFEstCent)
#include "test_tfestcent.moc"

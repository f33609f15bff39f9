/*
 * Runs the program's windows against DobleCentral, a local double of the central unit that answers
 * SOAP calls and pages with canned replies and records every request it receives. init points the
 * services configuration and the url table at the double's address before any Aplicacion is built.
 * Tests then press window commands and compare the dialog double's messages with the canned
 * replies and the recorded requests.
 */
#include "app/aplicacion.h"
#include "app/tfmenu.h"
#include "biometrics/bioverif/tfbioverif.h"
#include "biometrics/lector/finger_scan.h"
#include "exchange/ui/tfestcent.h"
#include "services/servicios_kez.h"
#include "tests/support/almacen_temporal.h"
#include "tests/support/doble_central.h"
#include "tests/support/lector_virtual.h"
#include "windows/oficial/tfped.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace kez;
using kez::prueba::AlmacenTemporal;
using kez::prueba::DobleCentral;

// The windows as the program wires them, against the central unit's double.
class TestAplicacionWeb : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    std::unique_ptr<DobleCentral> doble;

    Tdm& dm() { return a->dm(); }
    void sql(const QString& s)
    {
        QSqlQuery q(dm().db());
        QVERIFY2(q.exec(s), qPrintable(s));
    }
    // Official request 1 of office 12, in this state.
    void pedido(const QString& estado, int expediente)
    {
        // post is expected to succeed with PostAutorizado true. The UPDATE has no WHERE, so state,
        // N_EXPE and M_ENVIADO change on every ped row. refrescar shows the dataset those values,
        // and earlier messages are cleared so each test counts only its own.
        QVERIFY(a->insertarPedidoCompleto());
        dm().PostAutorizado = true;
        QVERIFY(dm().ped->post());
        sql(QStringLiteral("UPDATE ped SET C_EST = '%1', N_EXPE = %2, M_ENVIADO = 1").arg(estado).arg(expediente));
        dm().ped->refrescar();
        a->dialogos().mensajes.clear();
    }

private Q_SLOTS:
    void init()
    {
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        doble = std::make_unique<DobleCentral>();
        QVERIFY(doble->escuchar());
        // The services root is saved as the double's base address, and the url rows get the same
        // base below.
        QVERIFY(dm().GuardarConfig(QLatin1String(kClaveRaizServicios), doble->base()));
        sql(QStringLiteral("UPDATE url SET X_URL = '%1'").arg(doble->base()));
        dm().url->cerrar();
    }
    void cleanup()
    {
        doble.reset();
        a.reset();
    }

    void identificacionBiometricaAlArrancar();

    void botonDeEstadoAbreLaVentana()
    {
        Aplicacion app(dm());
        TFMenu& menu = app.menu();
        QVERIFY(menu.btEstCent->isEnabled());
        auto* ventana = menu.findChild<TFEstCent*>();
        QVERIFY(ventana);
        bool modal = false;
        // With ventana as context the lambda is dropped if ventana is gone. Otherwise it runs
        // inside the modal loop the click starts, notes that the window is visible and modal, and
        // closes it so click returns.
        QTimer::singleShot(0, ventana, [&] {
            modal = ventana->isVisible() && ventana->isModal();
            ventana->btCerrar->click();
        });
        menu.btEstCent->click();
        QVERIFY(modal);
        QVERIFY(!ventana->isVisible());
    }

    void motivoDelRechazo()
    {
        doble->soap(QStringLiteral("ObtenerMotivoRechazoOficial"),
                    DobleCentral::respuestaSoap(doble->base(), QStringLiteral("ObtenerMotivoRechazoOficial"),
                                                {{"ObtenerMotivoRechazoOficialResult", "Ficha ilegible"}}));
        Aplicacion app(dm());
        auto* fped = app.menu().findChild<TFped*>();
        QVERIFY(fped);
        pedido(QStringLiteral("R"), 0);
        fped->btContesClick();
        QCOMPARE(a->dialogos().mensajes.size(), 1);
        QCOMPARE(a->dialogos().mensajes.first().texto, QStringLiteral("Ficha ilegible"));
        QCOMPARE(a->dialogos().mensajes.first().titulo, QStringLiteral("Motivo del Rechazo"));
        // The call went to the service's .asmx path with request 1 and office 12 in its body. The
        // dialog double's nivelReloj is back at 0 afterwards.
        QCOMPARE(doble->recibidos.last().ruta, QStringLiteral("/KEZSVC/KEZService.asmx"));
        QVERIFY(doble->recibidos.last().cuerpo.contains("<c_ped>1</c_ped><c_reg>12</c_reg>"));
        QCOMPARE(a->dialogos().nivelReloj, 0);

        // A fault reaches the operator as its own text, and nothing more.
        doble->soap(QStringLiteral("ObtenerMotivoRechazoOficial"),
                    DobleCentral::faultSoap(QStringLiteral("soap:Server"), QStringLiteral("Pedido inexistente")), 500);
        // A fault sent with HTTP status 500 reaches the operator as one Error message: the method
        // name, then the fault text.
        a->dialogos().mensajes.clear();
        fped->btContesClick();
        QCOMPARE(a->dialogos().textos(), QStringList{"Error ObtenerMotivoRechazoOficial: Pedido inexistente"});
        QCOMPARE(a->dialogos().mensajes.first().tipo, Dialogos::Tipo::Error);
    }

    void estadoEnKorvat()
    {
        // Expediente 567 becomes tram=U567, next to pedkez=1 and regkez=12. The page's CRLF lines
        // are shown joined by \r, with the last line break dropped.
        doble->pagina(QStringLiteral("/EstadoKorvat.asp?tram=U567&pedkez=1&regkez=12"),
                      "ESTADO=En juzgado\r\nOFICINA=Mesa de entradas\r\n");
        Aplicacion app(dm());
        auto* fped = app.menu().findChild<TFped*>();
        pedido(QStringLiteral("T"), 567);
        QVERIFY(fped->btEstKorvat->isEnabled());
        fped->btEstKorvatClick();
        QCOMPARE(a->dialogos().textos(), QStringList{"ESTADO=En juzgado\rOFICINA=Mesa de entradas"});
        QCOMPARE(a->dialogos().mensajes.first().titulo, QStringLiteral("Estado en Korvat"));
    }
};

// In biometric mode the program identifies the operator by fingerprint at
// its first showing: a finger on the reader, the central unit's number on
// the main window; the same window confirms a personal request.
void TestAplicacionWeb::identificacionBiometricaAlArrancar()
{
    // LectorVirtual feeds fingerprint images to the program's reader. VerificarHuella always
    // answers 12345 here, so the startup identification and the later confirmation both get that
    // number.
    prueba::LectorVirtual lector;
    doble->soap(QStringLiteral("VerificarHuella"),
                DobleCentral::respuestaSoap(doble->base(), QStringLiteral("VerificarHuella"),
                                            {{QStringLiteral("VerificarHuellaResult"), QStringLiteral("12345")}}));
    dm().ModoBiometrico = true;
    dm().LoginObligatorio = true;
    Aplicacion ap(dm());
    TFMenu& menu = ap.menu();
    QVERIFY(ap.lector().Disponible());
    QString titulo;
    bool enviado = false;
    // Queues a zero-delay action for the biometric dialog once it is modal. It types the user,
    // waits up to 5 s for capture to be enabled, sends a fingerprint and waits up to 15 s for the
    // dialog to close. usuario is copied in because ponerDedo returns before the action runs.
    auto ponerDedo = [&](const QString& usuario) {
        QTimer::singleShot(0, [&, usuario] {
            auto* v = qobject_cast<TFBioVerif*>(QApplication::activeModalWidget());
            if (!v)
                return;
            titulo = v->windowTitle();
            v->edAppID->setText(usuario);
            QVERIFY(QTest::qWaitFor([&] { return ap.lector().CaptureEnabled; }, 5000));
            enviado = lector.enviar(ap.lector(), prueba::LectorVirtual::huella(QStringLiteral("finger-b.pgm")));
            QVERIFY(QTest::qWaitFor([&] { return !v->isVisible(); }, 15000));
        });
    };
    ponerDedo(QStringLiteral("juan"));
    // The menu's first showing opens the identification dialog, and the queued action answers it.
    menu.show();
    QVERIFY(enviado);
    QCOMPARE(titulo, QStringLiteral("Identificación Biometrica"));
    QCOMPARE(menu.lblBio->text(), QStringLiteral("Usuario: juan - VerifID: 12345"));
    // Recognised: no password login on top.
    QVERIFY(!menu.loginHecho);
    QVERIFY(a->dialogos().mensajes.isEmpty());
    QVERIFY(!ap.lector().CaptureEnabled);

    enviado = false;
    ponerDedo(QStringLiteral("ana"));
    // confirmarOperador opens the same dialog with another title. It returns the user typed and
    // the number the double gave.
    const ConfirmacionBiometrica c = ap.confirmarOperador(&menu);
    QVERIFY(enviado);
    QCOMPARE(titulo, QStringLiteral("Confirmación biometrica"));
    QVERIFY(c.ok);
    QCOMPARE(c.usuario, QStringLiteral("ana"));
    QCOMPARE(c.verifId, 12345);
    menu.hide();
}

QTEST_MAIN(TestAplicacionWeb)
#include "test_aplicacion_web.moc"

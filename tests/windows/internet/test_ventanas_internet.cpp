/*
 * Qt Test cases that drive the application's Internet windows as the menu wires them, against a
 * local double of the central unit's SOAP service. Each case starts from a fresh temporary store
 * under a fixed clock. It points the services root setting at the double's address, builds the
 * Aplicacion, and queues canned replies with soap() before opening a window. Because the windows
 * are modal, the steps inside them are queued through alMostrarse, which waits for the active
 * modal widget and then runs them from within the window's own event loop. Messages shown and URLs
 * opened are read afterwards from the store's scripted dialogs.
 */
#include "app/aplicacion.h"
#include "app/tfmenu.h"
#include "common/reloj.h"
#include "services/servicios_kez.h"
#include "tests/support/almacen_temporal.h"
#include "tests/support/doble_central.h"
#include "windows/internet/tfcomppedbol.h"
#include "windows/internet/tfinfmensual.h"
#include "windows/internet/tfselinternet.h"

#include <QAction>
#include <QDialog>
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

namespace {
// Builds QStrings from UTF-8 literals, so accented texts such as the window titles compare equal
// to what the windows set.
QString L(const char* s) { return QString::fromUtf8(s); }
// Reads the label's text colour from its palette; comparacion uses it to tell the differing pairs
// from the equal ones.
QColor color(const QLabel* l) { return l->palette().color(QPalette::WindowText); }

// Runs `paso` once the next modal window shows (network waits on the way
// run their own event loops). A failed step still closes the window.
void alMostrarse(std::function<void(QWidget*)> paso)
{
    // The timer has no parent and lives until it has served one modal window; deleteLater frees it
    // after the step has run.
    auto* t = new QTimer;
    t->setInterval(10);
    // Captures the timer and step by value, so the lambda still works after alMostrarse has
    // returned and the caller is blocked in exec or click.
    QObject::connect(t, &QTimer::timeout, [t, paso] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        // Stopped before the step runs, so a nested event loop started by the step cannot fire
        // this step a second time.
        t->stop();
        t->deleteLater();
        paso(w);
        // A failed QTest check returns early from the step; rejecting whatever dialog is still
        // modal lets the caller's exec return instead of hanging.
        if (QTest::currentTestFailed())
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
    });
    // Started before the caller opens the window; the 10 ms ticks are then delivered by the
    // window's own modal loop.
    t->start();
}
}  // namespace

// The web-request windows as the program wires them, against the central
// unit's double.
class TestVentanasInternet : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    // Double of the central unit; its base() address becomes the services root that the windows
    // call.
    std::unique_ptr<DobleCentral> doble;
    std::unique_ptr<Aplicacion> app;
    // Fixed clock; informeMensual expects the month before it, and the year of that month, to be
    // proposed.
    RelojFijo reloj{QDateTime(QDate(2027, 1, 15), QTime(10, 0))};

    Tdm& dm() { return a->dm(); }
    DialogosGuion& dlg() { return a->dialogos(); }
    // Queues a canned reply for op whose Result element holds resultado and whose errorDesc is
    // empty.
    void soap(const QString& op, const QString& resultado)
    {
        doble->soap(op, DobleCentral::respuestaSoap(doble->base(), op,
                                                    {{op + L("Result"), resultado}, {L("errorDesc"), QString()}}));
    }
    // Looks the window up by object name among the menu's children and returns null if none
    // matches; callers check the result with QVERIFY.
    template <class W>
    W* ventana(const char* nombre)
    {
        return app->menu().findChild<W*>(L(nombre));
    }

private Q_SLOTS:
    // Installs the clock before anything is built, so the store and the application read the fixed
    // time from the start.
    void init()
    {
        Reloj::instalar(&reloj);
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        doble = std::make_unique<DobleCentral>();
        QVERIFY(doble->escuchar());
        // Stores the double's address under the services root key, so every request the windows
        // make reaches the double.
        QVERIFY(dm().GuardarConfig(QLatin1String(kClaveRaizServicios), doble->base()));
        app = std::make_unique<Aplicacion>(dm());
        // Clears the messages left by setup, so each case sees only its own.
        dlg().mensajes.clear();
    }
    // Tears down in reverse order of init: the application, then the double, then the store, and
    // finally the fixed clock.
    void cleanup()
    {
        app.reset();
        doble.reset();
        a.reset();
        Reloj::instalar(nullptr);
    }

    // "&Internet" as the program wires it: the retrieval opens modally with
    // empty boxes, and a procedure found ends as a new personal request in
    // the personal request window, still being inserted, with the record
    // rules' defaults and the slip code decoded.
    void internetHastaElPedidoPersonal()
    {
        TFMenu& menu = app->menu();
        QVERIFY(menu.btInternet->isEnabled());
        auto* w = ventana<TFSelInternet>("FSelInternet");
        auto* fpedp = app->menu().findChild<QDialog*>(L("FPedP"));
        QVERIFY(w);
        QVERIFY(fpedp);
        // Three replies: the procedure for slip plus document, the procedure's pipe-separated
        // fields, and the slip's payment date.
        soap(L("GetPedidoByBoletaDoc"), L("5001"));
        soap(L("GetPedidoByTram"), L("c_sexo=F|x_ape1=PEREZ|x_nom1=ANA|n_doc=20123456|f_nac=05/03/1980|c_tdoc=1|"));
        soap(L("GetFechaByBoleta"), L("2026-12-01T00:00:00"));
        // Stale text in both boxes; the checks below show the window empties them when it opens.
        w->edBoleta->setText(L("VIEJO"));
        w->edDoc->setText(L("1"));
        bool visto = false;
        alMostrarse([&](QWidget* m) {
            QCOMPARE(m, w);
            QCOMPARE(w->windowTitle(), L("Recuperar Trámite de Internet"));
            QVERIFY(w->edBoleta->text().isEmpty());
            QVERIFY(w->edDoc->text().isEmpty());
            QCOMPARE(w->focusWidget(), w->edBoleta);
            QVERIFY(w->btCons->isEnabled());
            w->edBoleta->setText(L("01234567890"));
            w->edDoc->setText(L("20123456"));
            w->btCons->click();
            visto = true;
        });
        // The click opens the window modally; the queued step runs inside it and the click returns
        // once the window has closed.
        menu.btInternet->click();
        QVERIFY(visto);
        QVERIFY(!w->isVisible());
        QVERIFY(fpedp->isVisible());
        Dataset& p = *dm().pedp;
        QCOMPARE(p.estado(), Dataset::Estado::Insertando);
        QCOMPARE(p.texto(L("X_APE1")), L("PEREZ"));
        // The reply's c_tdoc=1 reaches the record as the code "DU".
        QCOMPARE(p.texto(L("C_TDOC")), L("DU"));
        // The reply's f_nac in day/month/year form becomes a date in the record.
        QCOMPARE(p.valor(L("F_NAC")).toDate(), QDate(1980, 3, 5));
        // The slip code the operator typed is stored as the payment code.
        QCOMPARE(p.texto(L("C_PAGO")), L("01234567890"));
        QCOMPARE(p.texto(L("C_TRAM")), L("1"));
        QCOMPARE(p.valor(L("F_PAGO")).toDate(), QDate(2026, 12, 1));
        QCOMPARE(p.valor(L("C_REG")).toInt(), 12);
        // On failure, the messages that were shown are printed joined by '|'.
        QVERIFY2(dlg().mensajes.isEmpty(), qPrintable(dlg().textos().join(u'|')));
        // Leaves insert state and hides the personal window, so neither carries into cleanup.
        p.cancelar();
        fpedp->hide();
    }

    // A retrieved procedure becomes a new personal request in insert state,
    // shown in the personal window; a failed one leaves the window open and
    // no record.
    void recuperacion()
    {
        auto* w = ventana<TFSelInternet>("FSelInternet");
        QStringList talones;
        Dataset::Estado estado = Dataset::Estado::Inactivo;
        QString apellido;
        // Replaces the window's follow-up calls with recorders, so no real personal window opens
        // and the record's state can be read at the moment of the call.
        VentanasInternet v;
        v.DecodificaTalon = [&](const QString& t) { talones << t; };
        v.FPedP = [&] {
            estado = dm().pedp->estado();
            apellido = dm().pedp->texto(L("X_APE1"));
        };
        w->setVentanas(v);
        soap(L("GetPedidoByBoletaDoc"), L("5001"));
        soap(L("GetPedidoByTram"), L("c_sexo=M|x_ape1=PEREZ|"));
        bool cerrada = false;
        alMostrarse([&](QWidget*) {
            QVERIFY(w->btCons->isEnabled());
            // Lowercase keystrokes come out uppercase in the slip box.
            QTest::keyClicks(w->edBoleta, L("ab123456789"));
            QCOMPARE(w->edBoleta->text(), L("AB123456789"));
            // Too short first: the window stays.
            w->edDoc->setText(L("20A"));
            w->btCons->click();
            QVERIFY(w->isVisible());
            QCOMPARE(dlg().textos(), QStringList{L("Debe indicar el número de documento (Debe ser del tipo numérico)")});
            w->edDoc->setText(L("20123456"));
            QTest::keyClick(w->edDoc, Qt::Key_Return);  // the default button
            cerrada = !w->isVisible();
        });
        // Runs the window modally; the queued step drives it and closes it through the default
        // button.
        w->exec();
        QVERIFY(cerrada);
        // The slip decoder was called once, with the uppercased code.
        QCOMPARE(talones, QStringList{L("AB123456789")});
        QCOMPARE(estado, Dataset::Estado::Insertando);
        QCOMPARE(apellido, L("PEREZ"));
        dm().pedp->cancelar();

        // The same fields without the trailing separator lead to the "nothing retrieved" message
        // checked below, and the window stays open.
        soap(L("GetPedidoByTram"), L("c_sexo=M|x_ape1=PEREZ"));
        alMostrarse([&](QWidget*) {
            w->edBoleta->setText(L("AB123456789"));
            w->edDoc->setText(L("20123456"));
            // Clears the earlier messages, so the comparison below sees only this attempt's.
            dlg().mensajes.clear();
            w->btCons->click();
            QVERIFY(w->isVisible());
            QCOMPARE(dlg().textos(), QStringList{L("No se pudo recuperar ningún trámite con los datos indicados")});
            // Rejecting closes the window, so the exec below returns.
            w->reject();
        });
        w->exec();
        // The failed retrieval leaves no record being edited and does not call the slip decoder
        // again.
        QVERIFY(!dm().pedp->enEdicion());
        QCOMPARE(talones.size(), 1);
    }

    // The slip check as the program wires it: a slip that differs opens the
    // comparison window with the differing pairs in navy and the equal ones
    // in maroon; the operator continues or cancels the send.
    void comparacion_data()
    {
        // One row continues past the confirmation and one cancels; the result of ChequeoBoleta
        // must follow the row.
        QTest::addColumn<bool>("continuar");
        QTest::newRow("continúa") << true;
        QTest::newRow("cancela") << false;
    }
    void comparacion()
    {
        QFETCH(bool, continuar);
        QVERIFY(dm().ChequeoBoleta);
        soap(L("GetPedidoByBoletaDoc"), L("5001"));
        // The slip's fields differ from the request in first surname and in sex only; every other
        // pair matches.
        soap(L("GetPedidoByTram"),
             L("x_ape1=GOMEZ|x_ape2=RUIZ|x_nom1=ANA|c_sexo=M|f_nac=05/03/1980|c_pais=1|c_tdoc=1|n_doc=20123456|"
               "x_nom1p=JUAN|x_ape1m=LOPEZ|x_nom1m=EVA|c_boleta_web=AB123456789|"));
        Dataset& p = *dm().pedp;
        QVERIFY(p.insertar());
        // The request's fields: surname PEREZ against the slip's GOMEZ and sex F against M, which
        // gives exactly the four navy labels checked below.
        const QList<QPair<const char*, QVariant>> campos = {
            {"X_APE1", "PEREZ"}, {"X_APE2", "RUIZ"}, {"X_NOM1", "ANA"}, {"C_SEXO", "F"},
            {"F_NAC", QDate(1980, 3, 5)}, {"C_NAC", 1}, {"C_TDOC", "DU"}, {"N_DOC", 20123456},
            {"X_NOMPADR1", "JUAN"}, {"X_APEMADR1", "LOPEZ"}, {"X_NOMMADR1", "EVA"}, {"C_PAGO", "AB123456789"},
            {"C_REG", 12}, {"C_PED", 77}};
        for (const auto& [c, v] : campos)
            QVERIFY(p.setValor(L(c), v));
        auto* w = ventana<TFCompPedBol>("FCompPedBol");
        QVERIFY(w);
        bool visto = false;
        alMostrarse([&](QWidget* m) {
            QCOMPARE(m, w);
            QCOMPARE(w->windowTitle(), L("Comparativo de Pedido - Boleta"));
            // Focus starts on Cancel, so a stray Return does not accept a differing slip.
            QCOMPARE(w->focusWidget(), w->btCancel);
            QCOMPARE(w->Pedido->text(), L("77"));
            QCOMPARE(w->Regional->text(), L("12"));
            QCOMPARE(w->Codigo->text(), L("AB123456789"));
            // Both surnames joined by one space.
            QCOMPARE(w->ApePed->text(), L("PEREZ RUIZ"));
            QCOMPARE(w->ApeBol->text(), L("GOMEZ RUIZ"));
            QCOMPARE(w->SexoPed->text(), L("Femenino"));
            QCOMPARE(w->SexoBol->text(), L("Masculino"));
            QCOMPARE(w->TdocPed->text(), L("D.N.I."));
            QCOMPARE(w->TdocBol->text(), L("D.N.I."));
            QCOMPARE(w->NacBol->text(), L("Argentina"));
            QCOMPARE(w->FNacBol->text(), L("05/03/1980"));
            // The slip carries only the father's first name; the two missing parts leave two
            // trailing spaces.
            QCOMPARE(w->PadreBol->text(), L("JUAN  "));
            for (QLabel* l : {w->ApePed, w->ApeBol, w->SexoPed, w->SexoBol})
                QCOMPARE(color(l), TFCompPedBol::kDistinto);
            for (QLabel* l : {w->NomPed, w->NomBol, w->FNacPed, w->FNacBol, w->NacPed, w->NacBol, w->TdocPed,
                              w->TdocBol, w->NumPed, w->NumBol, w->PadrePed, w->PadreBol, w->ApeMadrePed,
                              w->ApeMadreBol, w->NomMadrePed, w->NomMadreBol})
                QCOMPARE(color(l), TFCompPedBol::kIgual);
            // "No" to the confirmation keeps the window.
            dlg().respuestas.push_back(Dialogos::Respuesta::No);
            w->btOK->click();
            QVERIFY(w->isVisible());
            // The confirmation's two lines are joined by '\r', as in the other messages here.
            QCOMPARE(dlg().textos().value(0), L("Aún hay datos que difieren de la boleta\rEstá seguro que desea continuar?"));
            if (continuar) {
                dlg().respuestas.push_back(Dialogos::Respuesta::Si);
                w->btOK->click();
            } else {
                w->btCancel->click();
            }
            visto = true;
        });
        // ChequeoBoleta opens the comparison window and returns whether the operator continued;
        // the queued step runs inside that call.
        QCOMPARE(dm().ChequeoBoleta(), continuar);
        QVERIFY(visto);
        QVERIFY(!w->isVisible());
        p.cancelar();
    }

    // "&Informe Mensual": last month proposed, a wrong month refused with the
    // window kept, then the sheet opened in the browser and the window closed.
    void informeMensual()
    {
        TFMenu& menu = app->menu();
        QVERIFY(menu.InformeMensual1->isEnabled());
        QSqlQuery q(dm().db());
        // Sets the base URL straight in the table; refrescar makes the dataset read the new row.
        QVERIFY(q.exec(L("UPDATE url SET X_URL = 'http://kez.central/'")));
        dm().url->refrescar();
        auto* w = ventana<TFInfMensual>("FInfMensual");
        QVERIFY(w);
        bool visto = false;
        alMostrarse([&](QWidget* m) {
            QCOMPARE(m, w);
            // The month before the fixed clock's month is proposed, here 12 of 2026.
            QCOMPARE(w->edn_mes->text(), L("12"));
            QCOMPARE(w->edn_anio->text(), L("2026"));
            QCOMPARE(w->focusWidget(), w->edn_mes);
            // Month 13 is refused with an error message and the window stays open.
            w->edn_mes->setText(L("13"));
            w->btOK->click();
            QVERIFY(w->isVisible());
            QCOMPARE(dlg().textos(), QStringList{L("ERROR: Número de mes incorrecto")});
            w->edn_mes->setText(L("12"));
            // Return in the year box presses the default OK button.
            QTest::keyClick(w->edn_anio, Qt::Key_Return);
            visto = true;
        });
        menu.InformeMensual1->trigger();
        QVERIFY(visto);
        QVERIFY(!w->isVisible());
        // The sheet URL is the base URL plus the page path, the region (12) and the chosen month
        // and year; the scripted dialogs record it instead of opening a browser.
        QCOMPARE(dlg().abiertos, QStringList{L("http://kez.central/PlanillaInfMensual/Default.aspx?c_regkez=12&month=12&year=2026")});
    }
};

// QTEST_MAIN builds the QApplication the widgets need and runs every private slot as a case.
QTEST_MAIN(TestVentanasInternet)
#include "test_ventanas_internet.moc"

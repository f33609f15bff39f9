/*
 * Builds the whole program through Aplicacion on a temporary store and checks which window owns
 * each dialog opened from the request and query windows. A modal dialog blocks the call that shows
 * it. So each check queues a zero-delay timer before the call. The timer fires inside the dialog's
 * event loop, records the active modal widget's name and parent, and rejects it so the call
 * returns.
 */
#include "app/aplicacion.h"
#include "app/tfmenu.h"
#include "tests/support/almacen_temporal.h"
#include "windows/consultas/tfconsped.h"
#include "windows/consultas/tfconsulta.h"
#include "windows/oficial/tfped.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

using namespace kez;
using kez::prueba::AlmacenTemporal;

// The program's windows as main() wires them.
class TestAplicacion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What the request window opens stays in front of it: owned by it while
    // it shows, given back afterwards.
    void ventanasAbiertasDesdeElPedidoLoTienenDeDueno()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        Aplicacion ap(a.dm());
        TFMenu& menu = ap.menu();
        auto* fped = menu.findChild<TFped*>(QStringLiteral("Fped"));
        QVERIFY(fped);
        menu.btPedidoClick();
        QVERIFY(fped->isVisible());
        QVERIFY(a.dm().ped->insertar());

        using Orden = void (TFped::*)();
        // Member-function pointers let both dialogs go through the same steps. Each name is the
        // object name the opened dialog must have.
        const QList<std::pair<const char*, Orden>> ordenes = {
            {"Fsup", &TFped::SupuestosClick}, {"FBusqDel", &TFped::sbDelitoClick}};
        for (const auto& [nombre, orden] : ordenes) {
            QWidget* dueno = nullptr;
            QString abierta;
            // The lambda captures dueno and abierta by reference. It runs while (fped->*orden)()
            // is still inside the dialog, before those locals go out of scope.
            QTimer::singleShot(0, [&] {
                QWidget* w = QApplication::activeModalWidget();
                if (!w)
                    return;
                abierta = w->objectName();
                dueno = w->parentWidget();
                // Rejecting ends the modal loop so the call returns; without it the test would
                // block there.
                qobject_cast<QDialog*>(w)->reject();
            });
            (fped->*orden)();
            QCOMPARE(abierta, QString::fromLatin1(nombre));
            QCOMPARE(dueno, fped);
            // Once closed, the dialog is again a direct child of the menu, so fped owns it only
            // while it shows.
            auto* ventana = menu.findChild<QDialog*>(QString::fromLatin1(nombre), Qt::FindDirectChildrenOnly);
            QVERIFY2(ventana, nombre);
        }
        a.dm().ped->cancelar();
        QVERIFY(a.dm().ped->primero() || a.dm().ped->vacio());

        // Same check for the dialog btBuscarClick opens: its parent must be fped.
        QWidget* dueno = nullptr;
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            dueno = w->parentWidget();
            qobject_cast<QDialog*>(w)->reject();
        });
        fped->btBuscarClick();
        QCOMPARE(dueno, fped);
        fped->close();
    }

    // The query commands open their windows; the search opens the official
    // request found in front of itself, and leaves personal requests out
    // while their window is missing.
    void consultas()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        Aplicacion ap(a.dm());
        TFMenu& menu = ap.menu();
        for (const char* nombre : {"Busqueda1", "Pedidos1"}) {
            auto* accion = menu.findChild<QAction*>(QString::fromLatin1(nombre));
            QVERIFY2(accion && accion->isEnabled(), nombre);
        }
        menu.Pedidos1Click();
        auto* consPed = menu.findChild<TFConsPed*>(QStringLiteral("FConsPed"));
        QVERIFY(consPed && consPed->isVisible());
        consPed->close();

        menu.Busqueda1Click();
        auto* consulta = menu.findChild<TFConsulta*>(QStringLiteral("FConsulta"));
        QVERIFY(consulta && consulta->isVisible());
        QVERIFY(consulta->rbPersonales->isEnabled());
        QSqlQuery q(a.dm().db());
        // Request 777777 is inserted by SQL with the lowest office code in org, so the query
        // window can find it by number.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ped (c_ped, x_ape1, c_org) "
                                      "VALUES (777777, 'PRUEBA', (SELECT MIN(c_org) FROM org))")));
        consulta->c_tram->setText(QStringLiteral("777777"));
        consulta->btBusClick();
        QWidget* dueno = nullptr;
        QString abierta;
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            abierta = w->objectName();
            dueno = w->parentWidget();
            qobject_cast<QDialog*>(w)->reject();
        });
        // Viewing the official result opens Fped modally, with the query window as its parent.
        consulta->btViewClick();
        QCOMPARE(abierta, QStringLiteral("Fped"));
        QCOMPARE(dueno, consulta);

        // A personal request found opens the personal window in front.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO pedp (c_ped, c_reg, x_ape1) VALUES (888888, 12, 'PRUEBA')")));
        // With rbPersonales checked, the search finds request 888888 in pedp. Viewing opens FPedP
        // owned by the query window and leaves the pedp dataset on that request.
        consulta->rbPersonales->setChecked(true);
        consulta->c_tram->setText(QStringLiteral("888888"));
        consulta->btBusClick();
        abierta.clear();
        dueno = nullptr;
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            abierta = w->objectName();
            dueno = w->parentWidget();
            qobject_cast<QDialog*>(w)->reject();
        });
        consulta->btViewClick();
        QCOMPARE(abierta, QStringLiteral("FPedP"));
        QCOMPARE(dueno, consulta);
        QCOMPARE(a.dm().pedp->valor(QStringLiteral("C_PED")).toInt(), 888888);
        consulta->close();

        // The main window's command shows the personal request window.
        auto* boton = menu.findChild<QPushButton*>(QStringLiteral("Button1"));
        QVERIFY(boton && boton->isEnabled());
        // The menu's Button1 shows FPedP as a child of the menu itself.
        boton->click();
        auto* fpedp = menu.findChild<QDialog*>(QStringLiteral("FPedP"));
        QVERIFY(fpedp && fpedp->isVisible());
        fpedp->close();
    }
};

QTEST_MAIN(TestAplicacion)
#include "test_aplicacion.moc"

/*
 * Exercises the TFMenu main window against a fresh temporary data store for every test, so
 * settings written with configurar reach only that test. The windows the menu can open are
 * replaced by VentanasMenu callbacks that count their calls or return chosen answers. The recorder
 * behind a->dialogos() collects message texts, queued answers, progress values and the terminado
 * flag. Tests therefore check which commands reach a window, which messages appear and in what
 * order, and what becomes visible for a given configuration. Data-driven tests pair a _data slot
 * defining rows with a slot that reads each row through QFETCH.
 */
#include "app/tfmenu.h"
#include "tests/support/almacen_temporal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QAbstractButton>
#include <QLabel>
#include <QMenuBar>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using namespace kez;
using kez::prueba::AlmacenTemporal;

// QTest runs each private slot as a test, calling init before it and cleanup after it, once per
// data row for data-driven slots.
class TestTFMenu : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;

    // Tests call this before building TFMenu, so the window is constructed against the value just
    // stored.
    void configurar(const QString& clave, const QString& valor)
    {
        QVERIFY(a->dm().GuardarConfig(clave, valor));
    }

private Q_SLOTS:
    void init()
    {
        a = std::make_unique<AlmacenTemporal>();
        // Every later TFMenu needs the data module this creates, so the test stops here if it
        // cannot be built.
        QVERIFY(a->crearTdm());
    }
    void cleanup() { a.reset(); }

    void rotulosYVersion()
    {
        // An empty VentanasMenu supplies no window callbacks, which is the case the
        // disabled-command check below relies on.
        TFMenu m(a->dm(), {});
        m.show();
        QCOMPARE(m.windowTitle(), QStringLiteral("KEZ - Regional"));
        QCOMPARE(m.btPedido->text(), QStringLiteral("&Pedidos Oficiales"));
        QCOMPARE(m.btEstCent->toolTip(), QStringLiteral("Estado Pedidos en KEZ Central"));
        QCOMPARE(m.Version->text(), QStringLiteral("Versión 2.18b"));
        QCOMPARE(a->dm().VersionPrograma, QStringLiteral("2.18b"));
        QCOMPARE(m.lbReg->text(), QStringLiteral("Regional: Oficina Regional de Demostración"));
        // No login has run, so the user menu's action stays hidden; ingresoObligatorio covers the
        // case where it appears.
        QVERIFY(!m.menuUsuario->menuAction()->isVisible());
        // Commands of windows not built yet are there, disabled.
        QVERIFY(!m.btPedido->isEnabled());
        // These two commands stay enabled with no callbacks supplied, unlike btPedido.
        QVERIFY(m.OrdenamientodeArchivos1->isEnabled());
        QVERIFY(m.Acercade1->isEnabled());
    }

    // Alt and a letter reaches one command of the main window: a letter shared
    // by a menu and a button only moves between them.
    void mnemonicosSinChoque()
    {
        TFMenu m(a->dm(), {});
        QHash<QChar, QString> vistos;
        // Returns the case-folded mnemonic letter of a text, or a null QChar when there is none;
        // for example "&Pedidos Oficiales" gives 'p', while "A&&B" skips the escaped pair at index
        // 1, reaches the end of the loop and gives null.
        auto letra = [](const QString& t) {
            for (qsizetype i = 0; i + 1 < t.size(); ++i) {
                if (t[i] != u'&')
                    continue;
                if (t[i + 1] == u'&') {
                    ++i;
                    continue;
                }
                // Case folding makes "&P" and "&p" count as the same key, as Alt+letter does.
                return t[i + 1].toCaseFolded();
            }
            return QChar();
        };
        QStringList textos;
        // Menu-bar titles and the texts of every button child go into one list, so a letter
        // repeated anywhere among them fails the test.
        for (QAction* ac : m.menuBar()->actions())
            textos << ac->text();
        for (QAbstractButton* b : m.findChildren<QAbstractButton*>())
            textos << b->text();
        for (const QString& t : textos) {
            const QChar l = letra(t);
            if (l.isNull())
                continue;
            // The failure message names both clashing texts, such as "&Pedidos Oficiales /
            // &Pantalla".
            QVERIFY2(!vistos.contains(l), qPrintable(vistos.value(l) + QStringLiteral(" / ") + t));
            vistos.insert(l, t);
        }
        // This floor keeps the test from passing trivially if the texts lost their ampersands and
        // no letters were found.
        QVERIFY(vistos.size() >= 12);
    }

    // The About box names the program folder in use: an installed program's
    // data folder is not where the executable is.
    void acercaDeMuestraLaCarpeta()
    {
        TFMenu m(a->dm(), {});
        m.show();
        QString version, carpeta;
        // A zero-delay timer is used because triggering About opens a modal dialog; the timer
        // fires inside that dialog's event loop, reads the two labels by object name and accepts
        // the dialog so trigger() returns.
        QTimer::singleShot(0, &m, [&] {
            auto* caja = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // With no modal dialog open, both strings stay empty and the comparisons below fail
            // instead of dereferencing null.
            if (!caja)
                return;
            version = caja->findChild<QLabel*>(QStringLiteral("Version"))->text();
            carpeta = caja->findChild<QLabel*>(QStringLiteral("Carpeta"))->text();
            caja->accept();
        });
        m.Acercade1->trigger();
        QCOMPARE(version, QStringLiteral("Versión 2.18b"));
        QCOMPARE(carpeta, QStringLiteral("Carpeta de datos: ") + a->carpeta());
    }

    // Only a positive number shows the monthly report; zero, empty and non-numeric values all hide
    // it.
    void informeMensualSegunCodigoPersonal_data()
    {
        QTest::addColumn<QString>("c_regp");
        QTest::addColumn<bool>("visible");
        QTest::newRow("positivo") << "5" << true;
        QTest::newRow("cero") << "0" << false;
        QTest::newRow("vacío") << "" << false;
        QTest::newRow("letras") << "abc" << false;
    }
    void informeMensualSegunCodigoPersonal()
    {
        QFETCH(QString, c_regp);
        QFETCH(bool, visible);
        configurar(QStringLiteral("c_regp"), c_regp);
        TFMenu m(a->dm(), {});
        m.show();
        // isVisible is only meaningful after show(), since every child of a hidden window reports
        // false.
        QCOMPARE(m.InformeMensual1->isVisible(), visible);
    }

    void menuDeCorreoSegunLaVia()
    {
        // With usaOutlook set to "S", the inbox and account-test items start hidden.
        configurar(QStringLiteral("usaOutlook"), QStringLiteral("S"));
        VentanasMenu v;
        // The configuration window's callback writes usaOutlook=N the way a user would, and the
        // click must leave both mail items visible.
        v.FConfigMail = [this] { configurar(QStringLiteral("usaOutlook"), QStringLiteral("N")); };
        TFMenu m(a->dm(), v);
        m.show();
        QVERIFY(!m.BandejadeEntradadelCorreoElectrnico1->isVisible());
        QVERIFY(!m.Probarconfiguracindecuenta1->isVisible());
        m.ConfiguracinCorreoElectrnico1Click();
        QVERIFY(m.BandejadeEntradadelCorreoElectrnico1->isVisible());
        QVERIFY(m.Probarconfiguracindecuenta1->isVisible());
    }

    // Columns: the c_reg and c_regp values, whether to delete the c_regp row, the expected call
    // count of each window, and the expected messages in order.
    void pedidosSegunConfiguracion_data()
    {
        QTest::addColumn<QString>("c_reg");
        QTest::addColumn<QString>("c_regp");
        QTest::addColumn<bool>("borrarFilaRegp");
        QTest::addColumn<int>("oficiales");
        QTest::addColumn<int>("personales");
        QTest::addColumn<int>("internet");
        QTest::addColumn<QStringList>("mensajes");
        const QString sinOficiales = QStringLiteral("El sistema no está configurado para gestionar pedidos oficiales");
        const QString sinPersonales =
            QStringLiteral("El sistema no está configurado para gestionar pedidos personales\rPongase en contacto con: ")
            + TFMenu::contactoSoporte();
        QTest::newRow("habilitados") << "12" << "12" << false << 1 << 1 << 1 << QStringList();
        // Zero switches off official and personal requests, each with its own message, yet the web
        // window still opens because zero is a value.
        QTest::newRow("ceros") << "0" << "0" << false << 0 << 0 << 1
                               << QStringList{sinOficiales, sinPersonales};
        // An empty value is no value: the web window wants one.
        QTest::newRow("vacíos") << "" << "" << false << 1 << 1 << 0 << QStringList{sinPersonales};
        // A missing c_regp row behaves like an empty value.
        QTest::newRow("sin fila c_regp") << "12" << "" << true << 1 << 1 << 0 << QStringList{sinPersonales};
    }
    void pedidosSegunConfiguracion()
    {
        QFETCH(QString, c_reg);
        QFETCH(QString, c_regp);
        QFETCH(bool, borrarFilaRegp);
        QFETCH(int, oficiales);
        QFETCH(int, personales);
        QFETCH(int, internet);
        QFETCH(QStringList, mensajes);
        configurar(QStringLiteral("c_reg"), c_reg);
        configurar(QStringLiteral("c_regp"), c_regp);
        if (borrarFilaRegp) {
            // localizar positions amb on the row whose C_AMB is c_regp, and borrar removes it, so
            // the setting is absent rather than empty.
            QVERIFY(a->dm().amb->localizar(QStringLiteral("C_AMB"), QStringLiteral("c_regp")));
            QVERIFY(a->dm().amb->borrar());
        }
        int nOfi = 0, nPer = 0, nInt = 0;
        VentanasMenu v;
        v.Fped = [&] { ++nOfi; };
        v.FPedP = [&] { ++nPer; };
        v.FSelInternet = [&] { ++nInt; };
        TFMenu m(a->dm(), v);
        // Each command is invoked once; the counters show which of them reached its window.
        m.btPedidoClick();
        m.BtPedidop();
        m.btInternetClick();
        QCOMPARE(nOfi, oficiales);
        QCOMPARE(nPer, personales);
        QCOMPARE(nInt, internet);
        // Messages are compared in order, so the official-request refusal must come before the
        // personal one.
        QCOMPARE(a->dialogos().textos(), mensajes);
    }

    void comandosGuardadosPorElCorreo()
    {
        int abiertas = 0;
        bool libreDurante = true;
        VentanasMenu v;
        // One callback serves all three mail windows and records CorreoLibre while the window is
        // open.
        v.FInboxMail = [&] {
            ++abiertas;
            libreDurante = a->dm().CorreoLibre;
        };
        v.FMailCheck = v.FInboxMail;
        v.FConfigMail = v.FInboxMail;
        TFMenu m(a->dm(), v);
        m.BandejadeEntradadelCorreoElectrnico1Click();
        QCOMPARE(abiertas, 1);
        // The inbox command clears CorreoLibre for the duration of the window and sets it again
        // afterwards.
        QVERIFY(!libreDurante);
        QVERIFY(a->dm().CorreoLibre);

        // Simulates a reception in progress: each of the four commands must refuse with its own
        // warning, open no window and leave the flag untouched.
        a->dm().CorreoLibre = false;
        m.BandejadeEntradadelCorreoElectrnico1Click();
        m.Probarconfiguracindecuenta1Click();
        m.ConfiguracinCorreoElectrnico1Click();
        m.RecibirContestaciones1Click();
        QCOMPARE(abiertas, 1);
        QCOMPARE(a->dialogos().textos(),
                 (QStringList{
                     "Advertencia: No se puede abrir la bandeja \rporque se están recibiendo mensajes. \rVuelva a intentar en unos instantes.",
                     "Advertencia: Se están recibiendo mensajes. \rVuelva a intentar en unos instantes.",
                     "Advertencia: Se están recibiendo mensajes. \rVuelva a intentar en unos instantes.",
                     "Advertencia: El proceso de recepción esta en curso..",
                 }));
        QVERIFY(!a->dm().CorreoLibre);
    }

    void ingresoObligatorio_data()
    {
        QTest::addColumn<bool>("acepta");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<bool>("administrar");
        QTest::newRow("admin") << true << "admin" << true;
        QTest::newRow("otro") << true << "pepe" << false;
        QTest::newRow("falla") << false << "" << false;
    }
    void ingresoObligatorio()
    {
        QFETCH(bool, acepta);
        QFETCH(QString, usuario);
        QFETCH(bool, administrar);
        a->dm().LoginObligatorio = true;
        int pedidos = 0;
        VentanasMenu v;
        // Access is granted only when the requested system is "KEZ Regional" and the row accepts.
        v.SolicitarAcceso = [&](const QString& sistema) {
            ++pedidos;
            return sistema == QLatin1String("KEZ Regional") && acepta;
        };
        v.usuarioActual = [&] { return usuario; };
        TFMenu m(a->dm(), v);
        m.show();
        QCOMPARE(pedidos, 1);
        // A refused login sets terminado in the recorder, which is how the window asks the program
        // to end.
        QCOMPARE(a->dialogos().terminado, !acepta);
        QCOMPARE(m.menuUsuario->menuAction()->isVisible(), acepta);
        if (acepta) {
            // Only the user "admin" sees the user-administration command.
            QCOMPARE(m.AdministrarUsu->isVisible(), administrar);
            QCOMPARE(m.lblUsuario->text(), QStringLiteral("Usuario: ") + usuario);
            QVERIFY(m.lblUsuario->isVisible());
        }
        // Hiding and showing the window again must not repeat the login request.
        m.hide();
        m.show();
        QCOMPARE(pedidos, 1);  // once per process
    }

    void modoBiometricoNoPideClave()
    {
        a->dm().LoginObligatorio = true;
        a->dm().ModoBiometrico = true;
        int pedidos = 0;
        VentanasMenu v;
        // Always grants access; the counter only records whether a password was asked for.
        v.SolicitarAcceso = [&](const QString&) { return ++pedidos > 0; };
        v.FBioVerif = [] { return IdentificacionOperador{QStringLiteral("Usuario: juan - VerifID: 42"), true}; };
        TFMenu m(a->dm(), v);
        m.show();
        // A recognised biometric result (second field true) skips the password request entirely.
        QCOMPARE(pedidos, 0);
        QCOMPARE(m.lblBio->text(), QStringLiteral("Usuario: juan - VerifID: 42"));
        QVERIFY(!m.menuUsuario->menuAction()->isVisible());
    }

    // An operator the central unit did not recognise still logs in where
    // users are enforced; the label shows the result all the same.
    void modoBiometricoNoReconocidoPideClave()
    {
        a->dm().LoginObligatorio = true;
        a->dm().ModoBiometrico = true;
        int pedidos = 0;
        VentanasMenu v;
        v.SolicitarAcceso = [&](const QString&) { return ++pedidos > 0; };
        v.FBioVerif = [] { return IdentificacionOperador{QStringLiteral("Usuario: juan - VerifID: 0"), false}; };
        TFMenu m(a->dm(), v);
        m.show();
        QCOMPARE(pedidos, 1);
        QCOMPARE(m.lblBio->text(), QStringLiteral("Usuario: juan - VerifID: 0"));
        QVERIFY(!a->dialogos().terminado);
        QVERIFY(m.menuUsuario->menuAction()->isVisible());
    }

    // No FBioVerif is supplied, so the window falls back to the password request, and refusing it
    // ends the program.
    void modoBiometricoSinVerificacionPideClave()
    {
        a->dm().LoginObligatorio = true;
        a->dm().ModoBiometrico = true;
        int pedidos = 0;
        VentanasMenu v;
        v.SolicitarAcceso = [&](const QString&) {
            ++pedidos;
            return false;
        };
        TFMenu m(a->dm(), v);
        m.show();
        QCOMPARE(pedidos, 1);
        QVERIFY(a->dialogos().terminado);
    }

    void cierreBorraArchivosDeTrabajoYPurga()
    {
        // Empty files are enough, since only their existence is checked.
        for (const char* n : {"huella.tif", "ped.dat", "edit.tif", "edit.zip", "docu.tif"}) {
            QFile f(a->ruta(QString::fromLatin1(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        int purgas = 0;
        VentanasMenu v;
        v.Purgar = [&] { ++purgas; };
        TFMenu m(a->dm(), v);
        // Creating the window already removed the edit copies of a past run.
        QVERIFY(!QFile::exists(a->ruta(QStringLiteral("edit.tif"))));
        m.show();
        // Closing runs Purgar once and removes huella.tif, ped.dat and edit.zip, while docu.tif
        // survives.
        m.close();
        QCOMPARE(purgas, 1);
        for (const char* n : {"huella.tif", "ped.dat", "edit.zip"})
            QVERIFY(!QFile::exists(a->ruta(QString::fromLatin1(n))));
        QVERIFY(QFile::exists(a->ruta(QStringLiteral("docu.tif"))));
    }

    // Closing the program with a request being edited asks whether to store
    // it: Sí stores and closes, No throws it away and closes, Cancelar keeps
    // the program and the edit; a refused store keeps them too.
    void cierreConPedidoEnEdicion_data()
    {
        QTest::addColumn<int>("respuesta");
        QTest::addColumn<bool>("completo");
        QTest::addColumn<bool>("cierra");
        QTest::addColumn<int>("pedidos");
        QTest::newRow("sí") << int(Dialogos::Respuesta::Si) << true << true << 1;
        QTest::newRow("no") << int(Dialogos::Respuesta::No) << true << true << 0;
        QTest::newRow("cancelar") << int(Dialogos::Respuesta::Cancelar) << true << false << 0;
        // X_APE1 is set to null below, so the answer Sí meets a store the rules refuse, and the
        // window stays open.
        QTest::newRow("sí, rechazado") << int(Dialogos::Respuesta::Si) << false << false << 0;
    }
    void cierreConPedidoEnEdicion()
    {
        QFETCH(int, respuesta);
        QFETCH(bool, completo);
        QFETCH(bool, cierra);
        QFETCH(int, pedidos);
        int purgas = 0;
        VentanasMenu v;
        v.Purgar = [&] { ++purgas; };
        TFMenu m(a->dm(), v);
        m.show();
        // Leaves a complete request in edit so that closing has unsaved changes to ask about.
        QVERIFY(a->insertarPedidoCompleto());
        if (!completo)
            a->dm().ped->setNulo(QStringLiteral("X_APE1"));
        // Clearing the messages makes the close question the first recorded one, and respuestas
        // queues the answer given to it.
        a->dialogos().mensajes.clear();
        a->dialogos().respuestas = {Dialogos::Respuesta(respuesta)};
        m.close();
        QVERIFY(!a->dialogos().mensajes.isEmpty());
        QVERIFY(a->dialogos().mensajes.first().texto.startsWith(QStringLiteral("El pedido tiene cambios sin grabar.")));
        QCOMPARE(m.isVisible(), !cierra);
        QCOMPARE(purgas, cierra ? 1 : 0);
        // The edit is still pending only in the rows where closing was stopped.
        QCOMPARE(a->dm().ped->enEdicion(), !cierra);
        QCOMPARE(a->dm().ped->contarRegistros(), pedidos);
        if (!completo)  // the rules' one refusal follows the question
            QCOMPARE(a->dialogos().mensajes.size(), 2);
        // Rows that keep the window open also keep the edit; cancelling it ends every row with
        // nothing pending.
        a->dm().ped->cancelar();
    }

    void recepcionAutomaticaYCasilla()
    {
        int pasadas = 0;
        a->dm().RecibirCorreo = [&] { ++pasadas; };
        TFMenu m(a->dm(), {});
        // A 10 ms interval lets QTRY_VERIFY, which polls until its timeout, see ticks almost at
        // once.
        a->dm().timerRecepcion.setInterval(10);
        a->dm().timerRecepcion.start();
        QTRY_VERIFY(pasadas > 0);
        // Ticking cbDesRecibir stops the reception timer right away.
        m.cbDesRecibir->click();
        QVERIFY(!a->dm().timerRecepcion.isActive());
        // A window restarts the timer; while the box is ticked a tick stops it.
        const int antes = pasadas;
        a->dm().timerRecepcion.start();
        QTRY_VERIFY(!a->dm().timerRecepcion.isActive());
        // The tick that stopped the timer ran no reception pass.
        QCOMPARE(pasadas, antes);
    }

    void estadoSoloConLaVentanaVisible()
    {
        TFMenu m(a->dm(), {});
        // A message sent while the window is hidden is dropped rather than stored for later
        // display.
        m.MostrarEstado(QStringLiteral("oculto"));
        QVERIFY(m.statusBar()->currentMessage().isEmpty());
        m.show();
        m.MostrarEstado(QStringLiteral("Recibiendo 1 de 3"));
        QCOMPARE(m.statusBar()->currentMessage(), QStringLiteral("Recibiendo 1 de 3"));
    }

    void ordenamientoDeArchivos()
    {
        TFMenu m(a->dm(), {});
        // Sorting reports a single success message, ends with a progress value of 100, and leaves
        // ped open and sec closed.
        m.OrdenamientodeArchivos1Click();
        QCOMPARE(a->dialogos().textos(), QStringList{QStringLiteral("Finalizó el ordenamiento exitosamente")});
        QCOMPARE(a->dialogos().avances.last(), 100);
        QVERIFY(a->dm().ped->activo());
        QVERIFY(!a->dm().sec->activo());
    }
};

// QTEST_MAIN creates the application object and runs the slots; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestTFMenu)
#include "test_tfmenu.moc"

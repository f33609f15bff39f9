#include "common/espera.h"
#include "common/ui/espera_qt.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>

using namespace kez;

namespace {

// Runs `accion` from the event loop of the wait about to start.
void durante(const std::function<void()>& accion) { QTimer::singleShot(0, accion); }

}  // namespace

class TestEspera : public QObject {
    Q_OBJECT

    RelojEsperaManual reloj_;
    VistaEsperaGuion guion_;


private Q_SLOTS:
    void init()
    {
        reloj_ = RelojEsperaManual();
        guion_ = VistaEsperaGuion();
        RelojEspera::instalar(&reloj_);
        Espera::instalarVista(&guion_);
    }
    void cleanup()
    {
        Espera::instalarVista(nullptr);
        RelojEspera::instalar(nullptr);
        QVERIFY(!Espera::enCurso());
    }

    // How a wait ends: its work, the overall limit, or "Cancelar"; a cut
    // stops the work once, and only a wait that lasted is shown.
    void fin_data()
    {
        QTest::addColumn<qint64>("limite");
        QTest::addColumn<bool>("cancelar");
        QTest::addColumn<qint64>("trabajoMs");  // clock time the work takes; -1 never ends
        QTest::addColumn<int>("fin");
        QTest::addColumn<bool>("mostrada");
        QTest::newRow("termina pronto") << qint64(3000) << false << qint64(100) << int(Espera::Fin::Terminada)
                                        << false;
        QTest::newRow("termina tarde, se muestra") << qint64(3000) << false << qint64(2000)
                                                   << int(Espera::Fin::Terminada) << true;
        QTest::newRow("vence") << qint64(3000) << false << qint64(-1) << int(Espera::Fin::Vencida) << true;
        QTest::newRow("sin límite, se cancela") << qint64(0) << true << qint64(-1) << int(Espera::Fin::Cancelada)
                                                << true;
    }
    void fin()
    {
        QFETCH(qint64, limite);
        QFETCH(bool, cancelar);
        QFETCH(qint64, trabajoMs);
        QFETCH(int, fin);
        QFETCH(bool, mostrada);
        guion_.cancelarAlMostrar = cancelar;
        Espera e(QStringLiteral("la respuesta de prueba"), limite);
        int cortes = 0;
        e.alCortar = [&] { ++cortes; };
        // The clock moves 50 ms every few real ones until the wait ends:
        // what ends it is the clock, not the machine's speed.
        QTimer paso;
        paso.setInterval(5);
        connect(&paso, &QTimer::timeout, &paso, [&] {
            reloj_.avanzar(50);
            if (trabajoMs >= 0 && reloj_.ms() >= trabajoMs)
                e.terminar();
        });
        paso.start();
        QVERIFY(!Espera::enCurso());
        durante([&] { QVERIFY(Espera::actual() == &e && Espera::enCurso()); });
        QCOMPARE(int(e.ejecutar()), fin);
        QCOMPARE(cortes, fin == int(Espera::Fin::Terminada) ? 0 : 1);
        QCOMPARE(guion_.mostradas, mostrada ? QStringList{QStringLiteral("la respuesta de prueba")} : QStringList());
        QCOMPARE(guion_.empezadas, 1);
        QCOMPARE(guion_.terminadas, 1);
        if (fin == int(Espera::Fin::Vencida))
            QVERIFY(reloj_.ms() >= limite);
    }

    void terminadaAntesDeEmpezar()
    {
        Espera e(QStringLiteral("nada"), 1000);
        e.terminar();
        QCOMPARE(e.ejecutar(), Espera::Fin::Terminada);
        QCOMPARE(guion_.empezadas, 0);
    }

    // A timer's tick during a wait, or during a repaint step, runs once when
    // it ends; not when its owner is gone by then.
    void ticDiferido()
    {
        QObject dueno;
        auto otro = std::make_unique<QObject>();
        int tics = 0, otros = 0;
        bool duranteEspera = false;
        Espera e(QStringLiteral("algo"));
        durante([&] {
            for (int i = 0; i < 3; ++i)
                Espera::alTerminar(&dueno, [&] {
                    ++tics;
                    duranteEspera = Espera::enCurso();
                });
            Espera::alTerminar(otro.get(), [&] { ++otros; });
            otro.reset();
            e.terminar();
        });
        e.ejecutar();
        QCOMPARE(tics, 0);
        QTRY_COMPARE(tics, 1);
        QVERIFY(!duranteEspera);
        QCOMPARE(otros, 0);

        // Nothing waits: at once.
        Espera::alTerminar(&dueno, [&] { ++tics; });
        QCOMPARE(tics, 2);
        {
            PasoOcupado paso;
            Espera::alTerminar(&dueno, [&] { ++tics; });
            QCoreApplication::processEvents();
            QCOMPARE(tics, 2);
        }
        QTRY_COMPARE(tics, 3);
    }

    // Nested waits: the inner one is the current; the outer one's input
    // refusal and view last until the outer ends.
    void anidadas()
    {
        Espera fuera(QStringLiteral("fuera"));
        durante([&] {
            Espera dentro(QStringLiteral("dentro"));
            durante([&] {
                QCOMPARE(Espera::actual(), &dentro);
                dentro.terminar();
            });
            QCOMPARE(dentro.ejecutar(), Espera::Fin::Terminada);
            QCOMPARE(Espera::actual(), &fuera);
            QVERIFY(Espera::enCurso());
            fuera.terminar();
        });
        QCOMPARE(fuera.ejecutar(), Espera::Fin::Terminada);
        QCOMPARE(guion_.empezadas, 1);
        QCOMPARE(guion_.terminadas, 1);
    }

    // During a wait no command starts: clicks, Enter, Escape, shortcuts and
    // the window manager's close are refused and shown; typing reaches its
    // box, in order, when the wait ends.
    void entradaDuranteLaEspera()
    {
        QDialog ventana;
        auto* capa = new QVBoxLayout(&ventana);
        auto* caja = new QLineEdit(&ventana);
        auto* boton = new QPushButton(QStringLiteral("&Salir"), &ventana);
        capa->addWidget(caja);
        capa->addWidget(boton);
        int pulsado = 0;
        connect(boton, &QPushButton::clicked, &ventana, [&] { ++pulsado; });
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        caja->setFocus();
        caja->setText(QStringLiteral("ab"));

        Espera e(QStringLiteral("algo"));
        durante([&] {
            QTest::mouseClick(boton, Qt::LeftButton);
            QTest::keyClicks(caja, QStringLiteral("cd"));
            QTest::keyClick(caja, Qt::Key_Backspace);
            QTest::keyClick(caja, Qt::Key_Return);
            QTest::keyClick(caja, Qt::Key_Escape);
            QTest::keyClick(caja, Qt::Key_S, Qt::AltModifier);
            // The window manager's close button (spontaneous, as QTest
            // delivers its input).
            QCloseEvent cierre;
            QSpontaneKeyEvent::setSpontaneous(&cierre);
            qApp->notify(&ventana, &cierre);
            QCOMPARE(caja->text(), QStringLiteral("ab"));
            e.terminar();
        });
        e.ejecutar();
        QCOMPARE(pulsado, 0);
        QVERIFY(ventana.isVisible());
        // The click, Enter, Escape, Alt and Alt+S, the close.
        QCOMPARE(guion_.rechazos, 6);
        QTRY_COMPARE(caja->text(), QStringLiteral("abc"));
        // Afterwards input is taken as always.
        QTest::mouseClick(boton, Qt::LeftButton);
        QCOMPARE(pulsado, 1);
    }

    // A message box the awaited work opens is answered as always: the wait
    // could not end otherwise.
    void cajaAbiertaPorElTrabajo()
    {
        VistaEsperaQt vista;
        Espera::instalarVista(&vista);
        Espera e(QStringLiteral("algo"));
        int respuesta = -1;
        durante([&] {
            QMessageBox caja(QMessageBox::Warning, QStringLiteral("KEZ"), QStringLiteral("Aviso"), QMessageBox::Ok);
            QTimer::singleShot(0, [&] { QTest::mouseClick(caja.button(QMessageBox::Ok), Qt::LeftButton); });
            respuesta = caja.exec();
            e.terminar();
        });
        QCOMPARE(e.ejecutar(), Espera::Fin::Terminada);
        QCOMPARE(respuesta, int(QMessageBox::Ok));
        Espera::instalarVista(&guion_);
    }

    // On screen: the window comes after half a second (or at once on a
    // refused click), says what is awaited, and its "Cancelar" ends the wait.
    void ventanaEnPantalla()
    {
        VistaEsperaQt vista;
        Espera::instalarVista(&vista);
        QWidget principal;
        principal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&principal));
        Espera e(QStringLiteral("la respuesta de KEZ Central (ActualizarCodSegur)"), 0);
        bool visibleAntes = true, visibleDespues = false;
        QString texto;
        durante([&] {
            visibleAntes = vista.ventana() != nullptr;
            reloj_.avanzar(Espera::kMostrarTrasMs);
            QTimer::singleShot(80, [&] {
                visibleDespues = vista.ventana() && vista.ventana()->isVisible();
                if (visibleDespues) {
                    texto = vista.ventana()->findChild<QLabel*>()->text();
                    QTest::mouseClick(vista.botonCancelar(), Qt::LeftButton);
                }
            });
        });
        QCOMPARE(e.ejecutar(), Espera::Fin::Cancelada);
        QVERIFY(!visibleAntes);
        QVERIFY(visibleDespues);
        QVERIFY2(texto.startsWith(QStringLiteral("Esperando la respuesta de KEZ Central (ActualizarCodSegur)...")),
                 qPrintable(texto));
        QVERIFY(!vista.ventana());

        // A refused click shows it at once; Escape there cancels.
        Espera otra(QStringLiteral("otra cosa"), 0);
        durante([&] {
            QTest::mouseClick(&principal, Qt::LeftButton);
            QVERIFY(vista.ventana() && vista.ventana()->isVisible());
            QTest::keyClick(vista.ventana(), Qt::Key_Escape);
        });
        QCOMPARE(otra.ejecutar(), Espera::Fin::Cancelada);
        Espera::instalarVista(&guion_);
    }
};

QTEST_MAIN(TestEspera)
#include "test_espera.moc"

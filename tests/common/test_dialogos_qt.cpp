#include "common/ui/dialogos_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTranslator>

using namespace kez;

class TestDialogosQt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void botonesEnEspanol()
    {
        QTranslator t;
        QVERIFY(instalarTraduccionEspanol(t));
        QMessageBox caja(QMessageBox::Question, QStringLiteral("Confirmar"), QStringLiteral("¿Sí?"),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(caja.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Sí"));
        QCOMPARE(caja.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("No"));
        QCOMPARE(caja.button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Cancelar"));
        QCoreApplication::removeTranslator(&t);
    }

    void retornoDeCarroEsSaltoDeLinea()
    {
        QCOMPARE(DialogosQt::enPantalla(QStringLiteral("uno\rdos\r\ntres")), QStringLiteral("uno\ndos\ntres"));
    }

    void preguntaDevuelveElBoton()
    {
        DialogosQt d;
        QTimer::singleShot(0, [] {
            auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(caja);
            QCOMPARE(caja->text(), QStringLiteral("¿Elimina?\notra línea"));
            QCOMPARE(caja->windowTitle(), QStringLiteral("Confirmar"));
            caja->button(QMessageBox::No)->click();
        });
        Dialogos& seam = d;
        QCOMPARE(seam.pregunta(QStringLiteral("¿Elimina?\rotra línea"), Dialogos::Tipo::Confirmacion,
                            Dialogos::BotonSi | Dialogos::BotonNo),
                 Dialogos::Respuesta::No);
    }

    // Enter answers the default button: "No" when "Sí" would delete or
    // overwrite.
    void enterEnUnaPreguntaDestructivaEsNo_data()
    {
        QTest::addColumn<bool>("destructiva");
        QTest::addColumn<int>("respuesta");
        QTest::newRow("borrar") << true << int(Dialogos::Respuesta::No);
        QTest::newRow("otra") << false << int(Dialogos::Respuesta::Si);
    }
    void enterEnUnaPreguntaDestructivaEsNo()
    {
        QFETCH(bool, destructiva);
        QFETCH(int, respuesta);
        DialogosQt d;
        QTimer::singleShot(0, [] {
            auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(caja);
            QTest::keyClick(caja, Qt::Key_Return);
        });
        Dialogos& seam = d;
        const QString texto = QStringLiteral("¿Está seguro que desea eliminar este registro?");
        const int botones = Dialogos::BotonSi | Dialogos::BotonNo;
        const auto r = destructiva ? seam.preguntaDestructiva(texto, Dialogos::Tipo::Confirmacion, botones)
                                   : seam.pregunta(texto, Dialogos::Tipo::Confirmacion, botones);
        QCOMPARE(int(r), respuesta);
    }

    // Texts from outside of any size: the box fits the screen, shows a
    // readable head and keeps the whole text in its detail.
    void textoLargoCabeEnPantalla_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("visibleEmpieza");
        QTest::addColumn<bool>("conDetalle");
        const QString corto = QStringLiteral("Pedido rechazado por la unidad central.");
        QTest::newRow("corto") << corto << corto << false;
        QTest::newRow("4 MB de una pieza") << QString(4 << 20, u'x') << QStringLiteral("xxxx") << true;
        QString palabras;
        for (int i = 0; palabras.size() < (4 << 20); ++i)
            palabras += QStringLiteral("motivo%1 ").arg(i);
        QTest::newRow("4 MB de palabras") << palabras << QStringLiteral("motivo0 motivo1") << true;
        QStringList lineas;
        for (int i = 0; i < 300; ++i)
            lineas << QStringLiteral("Línea de estado %1").arg(i);
        QTest::newRow("300 líneas") << lineas.join(u'\r') << QStringLiteral("Línea de estado 0\nLínea de estado 1")
                                   << true;
        QTest::newRow("error de correo")
            << QStringLiteral("Error al enviar: Error SendMail: No se pudo conectar con el servidor de correo "
                              "127.0.0.1:2525.\rDetalle técnico: Couldn't connect to server")
            << QStringLiteral("Error al enviar: No se pudo conectar con el servidor de correo 127.0.0.1:2525.")
            << true;
    }
    void textoLargoCabeEnPantalla()
    {
        QFETCH(QString, texto);
        QFETCH(QString, visibleEmpieza);
        QFETCH(bool, conDetalle);
        DialogosQt d;
        bool visto = false;
        QTimer::singleShot(0, [&] {
            auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(caja);
            visto = true;
            const QRect pantalla = caja->screen()->availableGeometry();
            QVERIFY2(caja->width() <= pantalla.width() && caja->height() <= pantalla.height(),
                     qPrintable(QStringLiteral("%1x%2").arg(caja->width()).arg(caja->height())));
            QVERIFY2(caja->text().startsWith(visibleEmpieza), qPrintable(caja->text().left(200)));
            QVERIFY(caja->text().size() < 4000);
            QVERIFY(!caja->text().contains(QStringLiteral("Couldn't")));
            QCOMPARE(caja->detailedText(), conDetalle ? DialogosQt::enPantalla(texto) : QString());
            caja->button(QMessageBox::Ok)->click();
        });
        Dialogos& seam = d;
        seam.mensaje(texto, Dialogos::Tipo::Error);
        QVERIFY(visto);
    }

    // The rows shown never pass the limits, whatever the shape of the text.
    void partirTextoRespetaLosLimites()
    {
        const QStringList textos{QString(5000, u'a'), QStringLiteral("a b ").repeated(3000),
                                 QStringLiteral("uno\r").repeated(500), QStringLiteral("\r\r\r")};
        for (const QString& t : textos) {
            const auto r = DialogosQt::partirTexto(t, 10, 40);
            const QStringList filas = r.visible.split(u'\n');
            QVERIFY(filas.size() <= 11);  // and the "[...]" mark
            for (const QString& f : filas)
                QVERIFY2(f.size() <= 40, qPrintable(f));
        }
    }
};

QTEST_MAIN(TestDialogosQt)
#include "test_dialogos_qt.moc"

/*
 * Tests DialogosQt behind the Dialogos interface: Spanish button and dialog texts, how questions
 * and choices turn the pressed button into an answer, the default button of destructive questions,
 * keyboard focus on boxes with no window behind them, and how long or oddly shaped texts are cut
 * to fit the screen. Each interactive test queues a timer before calling the blocking method. The
 * timer fires inside the box's modal loop, finds the box through activeModalWidget and answers it,
 * so the call returns. Calls go through a Dialogos reference, so the virtual dispatch through the
 * interface is also tested.
 */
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
        // The translator must stay installed while the boxes are built; it is removed at the end
        // so later tests start untranslated.
        QTranslator t;
        QVERIFY(instalarTraduccionEspanol(t));
        QMessageBox caja(QMessageBox::Question, QStringLiteral("Confirmar"), QStringLiteral("¿Sí?"),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Mnemonic ampersands are stripped, so the check holds wherever the translation puts its
        // shortcut.
        QCOMPARE(caja.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Sí"));
        QCOMPARE(caja.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("No"));
        QCOMPARE(caja.button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Cancelar"));
        // The file dialogs speak of "archivos", never "ficheros".
        for (const char* fuente : {"File &name:", "Files of type:", "&Open", "Find Directory"}) {
            const QString t = QCoreApplication::translate("QFileDialog", fuente);
            // Matching "ichero" catches "fichero", "Fichero" and their plurals at once.
            QVERIFY2(!t.contains(QStringLiteral("ichero")), qPrintable(t));
        }
        QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:").remove(u'&'),
                 QStringLiteral("Nombre de archivo:"));
        // The print dialog the preview opens is Spanish too.
        QCOMPARE(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Imprimir"));
        QCoreApplication::removeTranslator(&t);
    }

    void retornoDeCarroEsSaltoDeLinea()
    {
        // A lone \r and a \r\n both become a single \n; \r\n does not give two line breaks.
        QCOMPARE(DialogosQt::enPantalla(QStringLiteral("uno\rdos\r\ntres")), QStringLiteral("uno\ndos\ntres"));
    }

    void preguntaDevuelveElBoton()
    {
        DialogosQt d;
        // Runs only once the pregunta call below has entered its modal loop, because only that
        // loop processes events.
        QTimer::singleShot(0, [] {
            auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(caja);
            // The \r in the question has become a line break before reaching the box.
            QCOMPARE(caja->text(), QStringLiteral("¿Elimina?\notra línea"));
            QCOMPARE(caja->windowTitle(), QStringLiteral("Confirmar"));
            // Pressing No must come back as Respuesta::No, mapped from QMessageBox's own button.
            caja->button(QMessageBox::No)->click();
        });
        Dialogos& seam = d;
        QCOMPARE(seam.pregunta(QStringLiteral("¿Elimina?\rotra línea"), Dialogos::Tipo::Confirmacion,
                            Dialogos::BotonSi | Dialogos::BotonNo),
                 Dialogos::Respuesta::No);
    }

    // A choice answers the index of the button pressed; "Cancelar" and Esc
    // answer -1.
    void eleccionDevuelveElIndice_data()
    {
        QTest::addColumn<QString>("pulsar");
        QTest::addColumn<int>("esperado");
        QTest::newRow("segunda opción") << "Guardar como PDF" << 1;
        QTest::newRow("primera opción") << "Vista previa" << 0;
        QTest::newRow("cancelar") << "Cancelar" << -1;
        // An empty button name means pressing Esc instead of clicking.
        QTest::newRow("Esc") << "" << -1;
    }
    void eleccionDevuelveElIndice()
    {
        QFETCH(QString, pulsar);
        QFETCH(int, esperado);
        QTranslator t;
        QVERIFY(instalarTraduccionEspanol(t));
        DialogosQt d;
        QStringList botones;
        // Captures by reference; pulsar and botones are read after eleccion returns, which is
        // after this lambda has run.
        QTimer::singleShot(0, [&] {
            auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(caja);
            // Every label is collected before pressing, to check that a Cancelar button is added
            // beside the two options.
            for (QAbstractButton* b : caja->buttons())
                botones << b->text().remove(u'&');
            if (pulsar.isEmpty()) {
                QTest::keyClick(caja, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* b : caja->buttons())
                if (b->text().remove(u'&') == pulsar)
                    b->click();
        });
        Dialogos& seam = d;
        QCOMPARE(seam.eleccion(QStringLiteral("No se puede imprimir"), Dialogos::Tipo::Advertencia,
                               {QStringLiteral("Vista previa"), QStringLiteral("Guardar como PDF")}),
                 esperado);
        // Sorting makes the check independent of the order the box lays out its buttons.
        botones.sort();
        QCOMPARE(botones, (QStringList{"Cancelar", "Guardar como PDF", "Vista previa"}));
        QCoreApplication::removeTranslator(&t);
    }

    // Enter answers the default button: "No" when "Sí" would delete or
    // overwrite.
    void enterEnUnaPreguntaDestructivaEsNo_data()
    {
        QTest::addColumn<bool>("destructiva");
        QTest::addColumn<int>("respuesta");
        // Enter presses the default button: No for the destructive form, Sí for the plain one.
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
            // Return goes to the box itself, so whichever button is the default answers.
            QTest::keyClick(caja, Qt::Key_Return);
        });
        Dialogos& seam = d;
        const QString texto = QStringLiteral("¿Está seguro que desea eliminar este registro?");
        const int botones = Dialogos::BotonSi | Dialogos::BotonNo;
        const auto r = destructiva ? seam.preguntaDestructiva(texto, Dialogos::Tipo::Confirmacion, botones)
                                   : seam.pregunta(texto, Dialogos::Tipo::Confirmacion, botones);
        QCOMPARE(int(r), respuesta);
    }

    // A box with no window of the program behind it (the start-up errors)
    // takes the keyboard: Enter, sent where the keys go, closes it.
    void cajaSinVentanaTomaElFoco()
    {
        // No window of the program exists here, as with the start-up errors.
        DialogosQt d;
        bool enfocada = false;
        int intentos = 0;
        QTimer sondeo;
        // Polls every 10 ms because focus may arrive after the box appears. The box counts as
        // focused only when the application's focus widget lies inside it.
        QObject::connect(&sondeo, &QTimer::timeout, [&] {
            auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!caja)
                return;
            QWidget* foco = QApplication::focusWidget();
            if (foco && caja->isAncestorOf(foco)) {
                enfocada = true;
                // Enter goes to the focused widget, as a real keypress would, not to the box.
                QTest::keyClick(foco, Qt::Key_Return);
            } else if (++intentos > 500) {
                caja->reject();
            }
        });
        sondeo.start(10);
        Dialogos& seam = d;
        seam.mensaje(QStringLiteral("No se pudo abrir la carpeta del programa"), Dialogos::Tipo::Error);
        QVERIFY(enfocada);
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
        // 4 << 20 is 4194304 characters in one word, with no place to break a line.
        QTest::newRow("4 MB de una pieza") << QString(4 << 20, u'x') << QStringLiteral("xxxx") << true;
        QString palabras;
        // Numbered words are appended until the text reaches 4 << 20 characters: a huge text with
        // many break points.
        for (int i = 0; palabras.size() < (4 << 20); ++i)
            palabras += QStringLiteral("motivo%1 ").arg(i);
        QTest::newRow("4 MB de palabras") << palabras << QStringLiteral("motivo0 motivo1") << true;
        QStringList lineas;
        for (int i = 0; i < 300; ++i)
            lineas << QStringLiteral("Línea de estado %1").arg(i);
        // The lines are joined with \r, so the expected head also checks the conversion to \n.
        QTest::newRow("300 líneas") << lineas.join(u'\r') << QStringLiteral("Línea de estado 0\nLínea de estado 1")
                                   << true;
        QTest::newRow("error de correo")
            << QStringLiteral("Error al enviar: Error SendMail: No se pudo conectar con el servidor de correo "
                              "127.0.0.1:2525.\rDetalle técnico: Couldn't connect to server")
            << QStringLiteral("Error al enviar: No se pudo conectar con el servidor de correo 127.0.0.1:2525.")
            << true;
        // The mail module's inner steps name the message by its number.
        QTest::newRow("borrado de correo")
            << QStringLiteral("Error RecibirMsgIndyToKez: No se pudo eliminar mensaje de la bandeja de entrada:Error "
                              "DeleteMail: Error Delete MsgIdx:1 - El servidor de correo 127.0.0.1:2110 rechazó la "
                              "orden.\rDetalle técnico: Couldn't delete message")
            << QStringLiteral("No se pudo eliminar mensaje de la bandeja de entrada:El servidor de correo "
                              "127.0.0.1:2110 rechazó la orden.")
            << true;
        // Inner step names such as "ERROR SaveAllAttachToPath: Error RetrieveMail:12 - " vanish
        // from the head even in capitals and with a number.
        QTest::newRow("lectura de correo")
            << QStringLiteral("No se pudo guardar adjuntos en disco:ERROR SaveAllAttachToPath: Error RetrieveMail:12 - "
                              "Se cortó la comunicación con el servidor de correo 127.0.0.1:2110.")
            << QStringLiteral("No se pudo guardar adjuntos en disco:Se cortó la comunicación con el servidor de "
                              "correo 127.0.0.1:2110.")
            << true;
    }
    void textoLargoCabeEnPantalla()
    {
        QFETCH(QString, texto);
        QFETCH(QString, visibleEmpieza);
        QFETCH(bool, conDetalle);
        DialogosQt d;
        bool visto = false;
        QSize tamano, pantalla;
        QString visible, detalle;
        QTimer::singleShot(0, [&] {
            auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!caja)
                return;
            visto = true;
            tamano = caja->size();
            // availableSize leaves out the screen's reserved areas, so the box must fit in the
            // usable area.
            pantalla = caja->screen()->availableSize();
            visible = caja->text();
            detalle = caja->detailedText();
            caja->button(QMessageBox::Ok)->click();
        });
        Dialogos& seam = d;
        seam.mensaje(texto, Dialogos::Tipo::Error);
        QVERIFY(visto);
        QVERIFY2(tamano.width() <= pantalla.width() && tamano.height() <= pantalla.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(tamano.width()).arg(tamano.height())));
        QVERIFY2(visible.startsWith(visibleEmpieza), qPrintable(visible.left(200)));
        // Whatever the input size, fewer than 4000 characters are shown.
        QVERIFY(visible.size() < 4000);
        QVERIFY(!visible.contains(QStringLiteral("Couldn't")));
        // The detail holds the whole text with its line breaks converted, and is empty when the
        // text fits as it is.
        QCOMPARE(detalle, conDetalle ? DialogosQt::enPantalla(texto) : QString());
    }

    // The rows the box will show never pass the limits, whatever the shape
    // of the text: no word wider than the box, no more rows than allowed.
    void partirTextoRespetaLosLimites()
    {
        const QStringList textos{QString(5000, u'a'), QStringLiteral("a b ").repeated(3000),
                                 QStringLiteral("uno\r").repeated(500), QStringLiteral("\r\r\r"),
                                 QStringLiteral("palabra ").repeated(3) + QString(200, u'z')};
        for (const QString& t : textos) {
            // The arguments 10 and 40 match the checks below: at most 10 rows, each at most 40
            // characters wide, plus one row for the mark.
            const auto r = DialogosQt::partirTexto(t, 10, 40);
            qsizetype filas = 0;
            for (const QString& linea : r.visible.split(u'\n')) {
                // A line longer than 40 characters counts as several rows, e.g. 85 characters give
                // (85+39)/40 = 3; an empty line still counts as one.
                filas += std::max<qsizetype>(1, (linea.size() + 39) / 40);
                for (const QString& palabra : linea.split(u' '))
                    QVERIFY2(palabra.size() <= 40, qPrintable(palabra));
            }
            QVERIFY2(filas <= 11, qPrintable(r.visible));  // and the "[...]" mark
            // Any text of 400 characters or more must yield a detail, since 10 rows of 40 cannot
            // hold it.
            QVERIFY(!r.detalle.isEmpty() || t.size() < 400);
        }
    }
};

// QTEST_MAIN creates a full QApplication, which the message boxes need.
QTEST_MAIN(TestDialogosQt)
#include "test_dialogos_qt.moc"

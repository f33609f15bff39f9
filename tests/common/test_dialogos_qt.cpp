#include "common/ui/dialogos_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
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
        // The file dialogs speak of "archivos", never "ficheros".
        for (const char* fuente : {"File &name:", "Files of type:", "&Open", "Find Directory"}) {
            const QString t = QCoreApplication::translate("QFileDialog", fuente);
            QVERIFY2(!t.contains(QStringLiteral("ichero")), qPrintable(t));
        }
        QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:").remove(u'&'),
                 QStringLiteral("Nombre de archivo:"));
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
};

QTEST_MAIN(TestDialogosQt)
#include "test_dialogos_qt.moc"

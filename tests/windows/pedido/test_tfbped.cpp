#include "tests/support/almacen_temporal.h"
#include "tests/support/planes_consulta.h"
#include "windows/pedido/tfbped.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

namespace {

// Types text as the keyboard does; QTest's own helper takes ASCII only.
void teclear(QWidget* w, const QString& texto)
{
    for (QChar c : texto)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

const QString kNoEncontrado = QStringLiteral("Lo siento, no se ha encontrado el pedido");

}  // namespace

class TestTFbped : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    Tdm& dm() { return a->dm(); }
    QStringList mensajes() { return a->dialogos().textos(); }

private Q_SLOTS:
    void init()
    {
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        QSqlQuery q(dm().db());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ped (C_PED, C_REG, X_APE1, N_CAUSA) VALUES "
                                      "(1, 12, 'PEREZ', 'abc-12/B'), (2, 12, 'GOMEZ', 'XY 9'), "
                                      "(3, 12, 'PEREZ', '777')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO pedp (C_PED, C_REG, X_APE1) VALUES "
                                      "(5, 13, 'PEREZ'), (6, 13, 'MUÑOZ')")));
        a->dialogos().mensajes.clear();
    }
    void cleanup() { a.reset(); }

    // Each criterion finds the first request (by number) whose value is the
    // whole text, letter case aside; the table stays on it and the window
    // closes. Otherwise the table stays where it was.
    void buscar_data()
    {
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QString>("criterio");
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<int>("hallado");  // 0: not found

        QTest::newRow("código") << "ped" << "pedido" << "3" << 3;
        QTest::newRow("código inexistente") << "ped" << "pedido" << "9" << 0;
        QTest::newRow("causa en otra caja de letras") << "ped" << "causa" << "abc-12/b" << 1;
        QTest::newRow("causa con blancos") << "ped" << "causa" << "XY 9" << 2;
        QTest::newRow("causa incompleta") << "ped" << "causa" << "abc-12" << 0;
        QTest::newRow("apellido, el primero") << "ped" << "apellido" << "perez" << 1;
        QTest::newRow("apellido") << "ped" << "apellido" << "Gomez" << 2;
        QTest::newRow("apellido incompleto") << "ped" << "apellido" << "PERE" << 0;
        QTest::newRow("personal por código") << "pedp" << "pedido" << "6" << 6;
        QTest::newRow("personal por apellido") << "pedp" << "apellido" << "muñoz" << 6;
        QTest::newRow("personal por causa nunca") << "pedp" << "causa" << "abc-12/b" << 0;
        QTest::newRow("personal por causa vacía") << "pedp" << "causa" << "" << 0;
    }
    void buscar()
    {
        QFETCH(QString, tabla);
        QFETCH(QString, criterio);
        QFETCH(QString, tecleado);
        QFETCH(int, hallado);
        Dataset* t = dm().tabla(tabla);
        QVERIFY(t->ultimo());
        const QVariant antes = t->valor(QStringLiteral("C_PED"));

        TFbped w(dm());
        w.Tabla = t;
        w.show();
        QRadioButton* rb = criterio == QLatin1String("pedido") ? w.rbPedido
                           : criterio == QLatin1String("causa") ? w.rbCausa
                                                                : w.rbApellido;
        rb->click();
        if (criterio == QLatin1String("pedido"))
            w.edPed->setValue(tecleado.toInt());
        else
            teclear(criterio == QLatin1String("causa") ? w.edCausa : w.edApe, tecleado);
        prueba::SentenciasAnotadas anotadas(dm().db());
        w.btBuscar->click();
        // Found or not, the search walks an index, never the whole table.
        const QStringList recorridos = anotadas.recorridos({QStringLiteral("ped"), QStringLiteral("pedp")});
        QVERIFY2(recorridos.isEmpty(), qPrintable(recorridos.join(u'\n')));

        if (hallado) {
            QVERIFY(mensajes().isEmpty());
            QVERIFY(!w.isVisible());
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QCOMPARE(t->valor(QStringLiteral("C_PED")).toInt(), hallado);
        } else {
            QCOMPARE(mensajes(), QStringList{kNoEncontrado});
            QVERIFY(w.isVisible());
            QCOMPARE(t->valor(QStringLiteral("C_PED")), antes);
        }
    }

    // Enter in the box typed into searches, as "Buscar" does.
    void enterBusca_data()
    {
        QTest::addColumn<QString>("criterio");
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<int>("hallado");
        QTest::newRow("código") << "pedido" << "2" << 2;
        QTest::newRow("causa") << "causa" << "777" << 3;
        QTest::newRow("apellido") << "apellido" << "gomez" << 2;
        QTest::newRow("no hallado") << "apellido" << "nadie" << 0;
    }
    void enterBusca()
    {
        QFETCH(QString, criterio);
        QFETCH(QString, tecleado);
        QFETCH(int, hallado);
        TFbped w(dm());
        w.Tabla = dm().ped;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QRadioButton* rb = criterio == QLatin1String("pedido") ? w.rbPedido
                           : criterio == QLatin1String("causa") ? w.rbCausa
                                                                : w.rbApellido;
        rb->click();
        QWidget* caja = criterio == QLatin1String("pedido") ? static_cast<QWidget*>(w.edPed)
                        : criterio == QLatin1String("causa") ? static_cast<QWidget*>(w.edCausa)
                                                             : static_cast<QWidget*>(w.edApe);
        caja->setFocus();
        if (auto* sb = qobject_cast<QSpinBox*>(caja))
            sb->selectAll();
        teclear(caja, tecleado);
        QTest::keyClick(caja, Qt::Key_Return);
        if (hallado) {
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QCOMPARE(dm().ped->valor(QStringLiteral("C_PED")).toInt(), hallado);
        } else {
            QCOMPARE(mensajes(), QStringList{kNoEncontrado});
            QVERIFY(w.isVisible());
        }
    }

    // Only the chosen criterion's box takes input; the choice and the boxes
    // stay for the next showing.
    void criterioHabilitaSuCaja()
    {
        TFbped w(dm());
        w.show();
        auto habilitadas = [&] {
            return QList<bool>{w.edPed->isEnabled(), w.edCausa->isEnabled(), w.edApe->isEnabled()};
        };
        QVERIFY(w.rbPedido->isChecked());
        QCOMPARE(habilitadas(), (QList<bool>{true, false, false}));
        w.rbApellido->click();
        QCOMPARE(habilitadas(), (QList<bool>{false, false, true}));
        teclear(w.edApe, QStringLiteral("gomez"));
        QCOMPARE(w.edApe->text(), QStringLiteral("GOMEZ"));
        w.btCerrar->click();
        QVERIFY(!w.isVisible());
        w.show();
        QVERIFY(w.rbApellido->isChecked());
        w.btBuscar->click();
        QCOMPARE(dm().ped->valor(QStringLiteral("C_PED")).toInt(), 2);
        w.rbCausa->click();
        QCOMPARE(habilitadas(), (QList<bool>{false, true, false}));
    }

    // A request being edited is stored first; the rules refuse that store
    // without the navigator, and their warning is the only message: nothing
    // is searched and the edit stays.
    void edicionPendienteRechazada()
    {
        Dataset* p = dm().ped;
        QVERIFY(p->primero());
        QVERIFY(p->editar());
        p->setValor(QStringLiteral("X_APE1"), QStringLiteral("PEREYRA"));
        dm().PostAutorizado = false;
        TFbped w(dm());
        w.Tabla = p;
        w.show();
        w.rbApellido->click();
        teclear(w.edApe, QStringLiteral("GOMEZ"));
        w.btBuscar->click();
        QCOMPARE(mensajes().size(), 1);
        QVERIFY(mensajes().first().startsWith(QStringLiteral("Se han modificado los datos de este registro.")));
        QVERIFY(w.isVisible());
        QCOMPARE(p->estado(), Dataset::Estado::Editando);
        QCOMPARE(p->texto(QStringLiteral("X_APE1")), QStringLiteral("PEREYRA"));
        p->cancelar();
    }
};

QTEST_MAIN(TestTFbped)
#include "test_tfbped.moc"

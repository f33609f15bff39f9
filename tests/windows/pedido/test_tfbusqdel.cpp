#include "store/ui/grilla_datos.h"
#include "tests/support/almacen_temporal.h"
#include "windows/pedido/tfbusqdel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

namespace {

const QString kCategoria = QStringLiteral("Error: Debe elegir un delito y no una categoría");
const QList<int> kTodos = {100, 101, 102, 200, 201, 202, 203, 300, 301, 400, 401};

}  // namespace

class TestTFBusqDel : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    std::unique_ptr<TFBusqDel> w;
    Tdm& dm() { return a->dm(); }
    QStringList mensajes() { return a->dialogos().textos(); }

    // The codes the list shows, top to bottom.
    QList<int> lista() const
    {
        QList<int> r;
        const QAbstractItemModel* m = w->DBGrid1->model();
        for (int f = 0; f < m->rowCount(); ++f)
            r << m->index(f, 0).data().toInt();
        return r;
    }
    // Highlights a row of the list as a click does.
    void elegir(int codigo)
    {
        const QList<int> codigos = lista();
        QVERIFY(codigos.contains(codigo));
        w->DBGrid1->setCurrentIndex(w->DBGrid1->model()->index(codigos.indexOf(codigo), 0));
        QCOMPARE(dm().tdel->valor(QStringLiteral("C_TDEL")).toInt(), codigo);
    }
    // The offence search of a request being entered.
    void abrir()
    {
        QVERIFY(dm().ped->insertar());
        w = std::make_unique<TFBusqDel>(dm());
        w->show();
    }

private Q_SLOTS:
    void init()
    {
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        // Quotes inside stored values, to show they are matched literally.
        QSqlQuery q(dm().db());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO tdel (C_TDEL, N_LEY, N_ART, N_INC, X_TDEL, C_TDEL_P) VALUES "
                                      "(400, NULL, NULL, NULL, 'OTROS DELITOS', 0), "
                                      "(401, '23''737', '5', 'a', 'Tenencia de \"armas\" y ''otros''', 400)")));
        dm().tdel->primero();
        a->dialogos().mensajes.clear();
    }
    void cleanup()
    {
        w.reset();
        a.reset();
    }

    // Enter in a box lists the offences that match every filled box.
    void buscar_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("ley");
        QTest::addColumn<QString>("articulo");
        QTest::addColumn<QString>("inciso");
        QTest::addColumn<QString>("delito");
        QTest::addColumn<QList<int>>("esperados");

        QTest::newRow("nada") << "" << "" << "" << "" << "" << kTodos;
        QTest::newRow("solo blancos") << "  " << " " << "" << "" << "   " << kTodos;
        QTest::newRow("palabra en mayúsculas") << "" << "" << "" << "" << "FALSIF" << QList<int>{301};
        QTest::newRow("palabra en minúsculas") << "" << "" << "" << "" << "falsif" << QList<int>{301};
        QTest::newRow("con su acento") << "" << "" << "" << "" << "falsificación" << QList<int>{301};
        QTest::newRow("mayúscula acentuada") << "" << "" << "" << "" << "FALSIFICACIÓN" << QList<int>{301};
        QTest::newRow("sin su acento") << "" << "" << "" << "" << "falsificacion" << QList<int>{};
        QTest::newRow("en medio de la descripción") << "" << "" << "" << "" << "contra la" << QList<int>{100, 200, 300};
        QTest::newRow("las categorías también") << "" << "" << "" << "" << "delitos" << QList<int>{100, 200, 300, 400};
        QTest::newRow("código") << "201" << "" << "" << "" << "" << QList<int>{201};
        QTest::newRow("código que no es número") << "abc" << "" << "" << "" << "" << QList<int>{};
        QTest::newRow("ley") << "" << "11179" << "" << "" << "" << QList<int>{101, 102, 201, 202, 203, 301};
        QTest::newRow("ley y artículo") << "" << "11179" << "164" << "" << "" << QList<int>{202};
        QTest::newRow("ley y artículo de otra ley") << "" << "11179" << "5" << "" << "" << QList<int>{};
        QTest::newRow("código y ley") << "202" << "11179" << "" << "" << "" << QList<int>{202};
        QTest::newRow("código de otra ley") << "401" << "11179" << "" << "" << "" << QList<int>{};
        QTest::newRow("ley y descripción") << "" << "11179" << "" << "" << "ro" << QList<int>{202};
        QTest::newRow("inciso distingue mayúsculas") << "" << "" << "" << "A" << "" << QList<int>{};
        QTest::newRow("inciso") << "" << "" << "" << "a" << "" << QList<int>{401};
        QTest::newRow("ley con un apóstrofo") << "" << "23'737" << "" << "" << "" << QList<int>{401};
        QTest::newRow("descripción con apóstrofos") << "" << "" << "" << "" << "'OTROS'" << QList<int>{401};
        QTest::newRow("descripción con comillas") << "" << "" << "" << "" << "\"armas\"" << QList<int>{401};
        QTest::newRow("comillas que querrían ampliar") << "" << "x' OR '1'='1" << "" << "" << "" << QList<int>{};
        QTest::newRow("ley como se escribe") << "" << " 11179" << "" << "" << "" << QList<int>{};
    }
    void buscar()
    {
        QFETCH(QString, codigo);
        QFETCH(QString, ley);
        QFETCH(QString, articulo);
        QFETCH(QString, inciso);
        QFETCH(QString, delito);
        QFETCH(QList<int>, esperados);
        abrir();
        QLineEdit* ultima = w->edC_tdel;
        const std::pair<QLineEdit*, QString> cajas[] = {
            {w->edC_tdel, codigo}, {w->edLey, ley}, {w->edArt, articulo}, {w->edInc, inciso}, {w->edDel, delito}};
        for (const auto& [caja, texto] : cajas) {
            caja->setText(texto);
            if (!texto.isEmpty())
                ultima = caja;
        }
        QTest::keyClick(ultima, Qt::Key_Return);
        QCOMPARE(lista(), esperados);
        QVERIFY(mensajes().isEmpty());
        QVERIFY(w->isVisible());
    }

    // The search runs when Enter is let go, not while it is held; Enter
    // never closes the window.
    void enterAlSoltar_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter del teclado numérico") << int(Qt::Key_Enter);
    }
    void enterAlSoltar()
    {
        QFETCH(int, tecla);
        abrir();
        w->edDel->setText(QStringLiteral("robo"));
        QTest::keyPress(w->edDel, Qt::Key(tecla));
        QCOMPARE(lista().size(), kTodos.size());
        QTest::keyRelease(w->edDel, Qt::Key(tecla));
        QCOMPARE(lista(), QList<int>{202});
        QVERIFY(w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Rejected));
    }

    // "&Aceptar" takes only an offence; a category heading, or an empty
    // list, is refused and the window stays.
    void aceptar_data()
    {
        QTest::addColumn<QString>("delito");  // searched first
        QTest::addColumn<int>("elegido");     // 0: none
        QTest::addColumn<bool>("aceptado");

        QTest::newRow("delito") << "" << 202 << true;
        QTest::newRow("delito hallado") << "falsif" << 301 << true;
        QTest::newRow("categoría") << "" << 200 << false;
        QTest::newRow("categoría hallada") << "propiedad" << 200 << false;
        QTest::newRow("lista vacía") << "no existe" << 0 << false;
    }
    void aceptar()
    {
        QFETCH(QString, delito);
        QFETCH(int, elegido);
        QFETCH(bool, aceptado);
        abrir();
        w->edDel->setText(delito);
        w->btBuscar->click();
        if (elegido)
            elegir(elegido);
        const QList<int> antes = lista();

        w->btAceptar->click();
        if (aceptado) {
            QVERIFY(mensajes().isEmpty());
            QVERIFY(!w->isVisible());
            QCOMPARE(w->result(), int(QDialog::Accepted));
            QCOMPARE(dm().ped->valor(QStringLiteral("C_TDEL")).toInt(), elegido);
            QCOMPARE(dm().tdel->contarRegistros(), kTodos.size());
            QVERIFY(dm().FiltroDelito.isEmpty());
        } else {
            QCOMPARE(mensajes(), QStringList{kCategoria});
            QVERIFY(w->isVisible());
            QVERIFY(dm().ped->esNulo(QStringLiteral("C_TDEL")));
            QCOMPARE(lista(), antes);
        }
    }

    // Closing without accepting changes nothing and switches the filter off.
    void cerrarSinAceptar_data()
    {
        QTest::addColumn<QString>("como");
        QTest::newRow("&Cerrar") << "boton";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("cuadro de cierre") << "cierre";
    }
    void cerrarSinAceptar()
    {
        QFETCH(QString, como);
        abrir();
        w->edLey->setText(QStringLiteral("11179"));
        w->edDel->setText(QStringLiteral("robo"));
        w->btBuscar->click();
        QCOMPARE(lista(), QList<int>{202});
        if (como == QLatin1String("boton"))
            w->btCerrar->click();
        else if (como == QLatin1String("escape"))
            QTest::keyClick(w.get(), Qt::Key_Escape);
        else
            w->close();
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Rejected));
        QVERIFY(dm().ped->esNulo(QStringLiteral("C_TDEL")));
        QCOMPARE(dm().tdel->contarRegistros(), kTodos.size());
        QVERIFY(dm().FiltroDelito.isEmpty());
    }

    // Every showing starts with empty boxes, on the request's offence.
    void alMostrar()
    {
        abrir();
        w->edC_tdel->setText(QStringLiteral("1"));
        w->edDel->setText(QStringLiteral("robo"));
        w->btBuscar->click();
        w->close();
        QVERIFY(dm().ped->setValor(QStringLiteral("C_TDEL"), 203));
        w->show();
        for (QLineEdit* caja : {w->edC_tdel, w->edLey, w->edArt, w->edInc, w->edDel})
            QVERIFY2(caja->text().isEmpty(), qPrintable(caja->objectName()));
        QCOMPARE(dm().tdel->valor(QStringLiteral("C_TDEL")).toInt(), 203);
        QCOMPARE(w->DBGrid1->currentIndex().row(), lista().indexOf(203));
    }
};

QTEST_MAIN(TestTFBusqDel)
#include "test_tfbusqdel.moc"

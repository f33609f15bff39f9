#include "store/ui/combo_busqueda.h"
#include "store/ui/edicion_datos.h"
#include "store/ui/grilla_datos.h"
#include "tests/support/almacen_temporal.h"
#include "windows/consultas/tfconsorg.h"
#include "windows/consultas/tforg.h"

#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QSqlQuery>
#include <QPushButton>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;
using Boton = NavegadorDatos::Boton;

namespace {

// Types text as the keyboard does; QTest's own helper takes ASCII only.
void teclear(QWidget* w, const QString& texto)
{
    for (QChar c : texto)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A double click on a cell as a mouse gives it: QTest's own double click on
// a widget lacks the press that comes first.
void dobleClick(QAbstractItemView* vista, const QModelIndex& celda)
{
    const QPoint punto = vista->visualRect(celda).center();
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, punto);
    QTest::mouseDClick(vista->viewport(), Qt::LeftButton, {}, punto);
}

const QString kSinAutorizar = QStringLiteral(
    "Se han modificado los datos de este registro.\rPresione en el navegador el tilde para grabar\r"
    "o la equis para cancelar.");
const QString kConfirmar = QStringLiteral("¿Está seguro que desea eliminar este registro?");

}  // namespace

class TestOrganismos : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    Tdm& dm() { return a->dm(); }
    DialogosGuion& dialogos() { return a->dialogos(); }
    QString nombre() { return dm().org->texto(QStringLiteral("X_ORG")); }

private Q_SLOTS:
    void init()
    {
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        QVERIFY(dm().org->primero());
        dialogos().mensajes.clear();
    }
    void cleanup() { a.reset(); }

    // Only "Aceptar" stores a body; any other button clears an
    // authorisation left from before, so leaving the record refuses.
    void soloAceptarGraba_data()
    {
        QTest::addColumn<int>("boton");
        QTest::addColumn<bool>("autorizadoAntes");
        QTest::addColumn<bool>("grabado");
        QTest::addColumn<QStringList>("mensajes");

        QTest::newRow("Aceptar") << int(Boton::Aceptar) << false << true << QStringList{};
        QTest::newRow("Registro siguiente") << int(Boton::Siguiente) << true << false << QStringList{kSinAutorizar};
        QTest::newRow("Último registro") << int(Boton::Ultimo) << true << false << QStringList{kSinAutorizar};
        QTest::newRow("Cancelar") << int(Boton::Cancelar) << true << false << QStringList{};
    }
    void soloAceptarGraba()
    {
        QFETCH(int, boton);
        QFETCH(bool, autorizadoAntes);
        QFETCH(bool, grabado);
        QFETCH(QStringList, mensajes);
        TFOrg w(dm());
        w.show();
        w.nvOrg->pulsar(Boton::Editar);
        QCOMPARE(dm().org->estado(), Dataset::Estado::Editando);
        w.x_loc->selectAll();
        teclear(w.x_loc, QStringLiteral("Quilmes"));
        dm().PostAutorizado = autorizadoAntes;

        w.nvOrg->pulsar(Boton(boton));
        QCOMPARE(dialogos().textos(), mensajes);
        QVERIFY(!dm().PostAutorizado);
        dm().org->cancelar();
        QVERIFY(dm().org->primero());
        QCOMPARE(dm().org->texto(QStringLiteral("X_LOC")),
                 grabado ? QStringLiteral("Quilmes") : QStringLiteral("Buenos Aires"));
    }

    // A new body gets the next number of its sequence.
    void agregarOrganismo()
    {
        TFOrg w(dm());
        w.show();
        w.nvOrg->pulsar(Boton::Insertar);
        teclear(w.x_org, QStringLiteral("Juzgado de Paz"));
        teclear(w.x_dom, QStringLiteral("San Martín 10"));
        teclear(w.x_loc, QStringLiteral("Tandil"));
        teclear(w.c_codpos, QStringLiteral("7000"));
        // A choice from the list, as the operator makes it.
        const int provincia = w.c_prov->findText(QStringLiteral("Buenos Aires"));
        w.c_prov->setCurrentIndex(provincia);
        Q_EMIT w.c_prov->activated(provincia);
        w.nvOrg->pulsar(Boton::Aceptar);
        QCOMPARE(dialogos().textos(), QStringList{});
        QCOMPARE(dm().org->estado(), Dataset::Estado::Navegando);
        QCOMPARE(dm().org->valor(QStringLiteral("C_ORG")).toInt(), 4);
        QCOMPARE(dm().org->valor(QStringLiteral("C_PROV")).toInt(), 2);
        QCOMPARE(w.c_org->text(), QStringLiteral("4"));
    }

    // The delete is confirmed once, by the bodies' own rule.
    void borrarPreguntaUnaVez_data()
    {
        QTest::addColumn<bool>("si");
        QTest::newRow("Sí") << true;
        QTest::newRow("No") << false;
    }
    void borrarPreguntaUnaVez()
    {
        QFETCH(bool, si);
        TFOrg w(dm());
        w.show();
        dialogos().respuestas = {si ? Dialogos::Respuesta::Si : Dialogos::Respuesta::No};
        w.nvOrg->pulsar(Boton::Borrar);
        QCOMPARE(dialogos().textos(), QStringList{kConfirmar});
        QVERIFY(dialogos().mensajes.first().noPorDefecto);
        QCOMPARE(dm().org->contarRegistros(), si ? 2 : 3);
    }

    // Every column of the bodies' list is in sight, without a sideways
    // scroll, and the window inside the screen.
    void consultaMuestraTodasLasColumnas()
    {
        QSqlQuery q(dm().db());
        q.prepare(QStringLiteral("UPDATE org SET X_ORG = ?, X_DOM = ?, X_LOC = ? WHERE C_ORG = 1"));
        q.addBindValue(QString(80, u'O'));
        q.addBindValue(QString(80, u'D'));
        q.addBindValue(QString(40, u'L'));
        QVERIFY(q.exec());
        dm().org->refrescar();
        TFConsOrg w(dm());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        const QRect zona = w.screen()->availableGeometry();
        QVERIFY(zona.contains(w.frameGeometry()));
        QCOMPARE(w.DBGrid1->horizontalScrollBar()->maximum(), 0);
        QHeaderView* cab = w.DBGrid1->horizontalHeader();
        for (int i = 0; i < cab->count(); ++i)
            if (!cab->isSectionHidden(i))
                QVERIFY2(cab->sectionSize(i) >= 30, qPrintable(QString::number(i)));
    }

    void tamanioMinimo()
    {
        TFOrg w(dm());
        w.show();
        w.resize(100, 100);
        QVERIFY(w.width() >= 545);
        QVERIFY(w.height() >= 260);
    }

    // The list shows each body with its province's name, and is only read.
    void listaDeOrganismos()
    {
        TFConsOrg w(dm());
        w.show();
        const QAbstractItemModel* m = w.DBGrid1->model();
        QStringList titulos;
        for (int c = 0; c < m->columnCount(); ++c)
            titulos << m->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titulos, (QStringList{QStringLiteral("Código"), QStringLiteral("Organismo"),
                                       QStringLiteral("Domicilio"), QStringLiteral("Localidad"),
                                       QStringLiteral("CP"), QStringLiteral("Provincia")}));
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->index(1, 5).data().toString(), QStringLiteral("Buenos Aires"));
        QCOMPARE(w.DBNavigator1->botonesVisibles(),
                 (QList<Boton>{Boton::Primero, Boton::Anterior, Boton::Siguiente, Boton::Ultimo,
                               Boton::Refrescar}));
        dobleClick(w.DBGrid1, m->index(0, 1));
        QCOMPARE(dm().org->estado(), Dataset::Estado::Navegando);
    }

    // "&Ver Organismo" and a double click show the maintenance window on
    // the highlighted body, without blocking the list.
    void verOrganismo_data()
    {
        QTest::addColumn<bool>("conDobleClick");
        QTest::newRow("&Ver Organismo") << false;
        QTest::newRow("doble click") << true;
    }
    void verOrganismo()
    {
        QFETCH(bool, conDobleClick);
        TFOrg forg(dm());
        TFConsOrg w(dm());
        w.FOrg = &forg;
        w.show();
        const QModelIndex fila = w.DBGrid1->model()->index(2, 1);
        if (conDobleClick) {
            dobleClick(w.DBGrid1, fila);
        } else {
            w.DBGrid1->setCurrentIndex(fila);
            w.btVer->click();
        }
        QVERIFY(forg.isVisible());
        QVERIFY(!forg.isModal());
        QCOMPARE(dm().org->valor(QStringLiteral("C_ORG")).toInt(), 3);
        QCOMPARE(forg.x_org->text(), QStringLiteral("Fiscalía de Instrucción Nro 5"));
        QCOMPARE(forg.c_prov->currentText(), QStringLiteral("Córdoba"));
        QVERIFY(w.isVisible());
    }
};

QTEST_MAIN(TestOrganismos)
#include "test_organismos.moc"

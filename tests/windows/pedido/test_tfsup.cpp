#include "store/ui/edicion_datos.h"
#include "tests/support/almacen_temporal.h"
#include "windows/pedido/tfsup.h"

#include <QSqlQuery>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;
using Boton = NavegadorDatos::Boton;

namespace {

const QString kBloqueado =
    QStringLiteral("No se puede modificar un pedido que ya ha sido enviado. Excepto que este rechazado");

}  // namespace

class TestTFsup : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    Tdm& dm() { return a->dm(); }
    QStringList mensajes() { return a->dialogos().textos(); }

    // Request 1 in the given state with one alias, current in `ped`.
    void pedidoConSupuesto(bool enviado, const QString& estado)
    {
        QSqlQuery q(dm().db());
        q.prepare(QStringLiteral("INSERT INTO ped (C_PED, C_REG, C_ORG, X_APE1, X_NOM1, M_ENVIADO, C_EST) "
                                 "VALUES (1, 12, 1, 'PEREZ', 'JUAN', ?, ?)"));
        q.addBindValue(enviado ? 1 : 0);
        q.addBindValue(estado);
        QVERIFY(q.exec());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO sup (C_PED, C_REG, X_APE1, X_NOM1) VALUES (1, 12, 'LOPEZ', 'ANA')")));
        QVERIFY(dm().ped->primero());
        QCOMPARE(dm().sup->texto(QStringLiteral("X_APE1")), QStringLiteral("LOPEZ"));
    }

private Q_SLOTS:
    void init()
    {
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        a->dialogos().mensajes.clear();
    }
    void cleanup() { a.reset(); }

    // Inserting, editing and typing into the aliases of a sent request are
    // refused until the central unit rejects it.
    void bloqueoDelPedidoEnviado_data()
    {
        QTest::addColumn<bool>("enviado");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("permitido");

        QTest::newRow("sin enviar") << false << "I" << true;
        QTest::newRow("enviado") << true << "E" << false;
        QTest::newRow("en proceso") << true << "T" << false;
        QTest::newRow("contestado") << true << "C" << false;
        QTest::newRow("rechazado") << true << "R" << true;
    }
    void bloqueoDelPedidoEnviado()
    {
        QFETCH(bool, enviado);
        QFETCH(QString, estado);
        QFETCH(bool, permitido);
        pedidoConSupuesto(enviado, estado);
        TFsup w(dm());
        w.show();
        Dataset* sup = dm().sup;

        const QList<std::pair<Boton, Dataset::Estado>> botones = {{Boton::Insertar, Dataset::Estado::Insertando},
                                                                   {Boton::Editar, Dataset::Estado::Editando}};
        for (const auto& [boton, estadoEsperado] : botones) {
            a->dialogos().mensajes.clear();
            w.DBNavigator1->pulsar(boton);
            QCOMPARE(sup->estado(), permitido ? estadoEsperado : Dataset::Estado::Navegando);
            QCOMPARE(mensajes(), permitido ? QStringList() : QStringList{kBloqueado});
            sup->cancelar();
        }

        QCOMPARE(w.x_ape2->isReadOnly(), !permitido);
        QTest::keyClicks(w.x_ape2, QStringLiteral("gil"));
        QCOMPARE(sup->enEdicion(), permitido);
        QCOMPARE(w.x_ape2->text(), permitido ? QStringLiteral("GIL") : QString());
        sup->cancelar();
    }

    // The lock follows the request: moving to another one lifts or sets it.
    void bloqueoSigueAlPedido()
    {
        pedidoConSupuesto(true, QStringLiteral("E"));
        TFsup w(dm());
        w.show();
        QVERIFY(w.x_ape1->isReadOnly());
        QSqlQuery q(dm().db());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ped (C_PED, C_REG, X_APE1, M_ENVIADO, C_EST) "
                                      "VALUES (2, 12, 'GOMEZ', 0, 'I')")));
        QVERIFY(dm().ped->siguiente());
        QVERIFY(!w.x_ape1->isReadOnly());
        QVERIFY(dm().ped->primero());
        QVERIFY(w.x_ape1->isReadOnly());
    }

    // Only "Aceptar" authorises a store, and an alias store leaves no
    // authorisation behind for the request's own rules.
    void aceptarAutoriza()
    {
        pedidoConSupuesto(false, QStringLiteral("I"));
        TFsup w(dm());
        w.show();
        dm().PostAutorizado = true;
        w.DBNavigator1->pulsar(Boton::Editar);
        QVERIFY(!dm().PostAutorizado);

        QVERIFY(dm().sup->setValor(QStringLiteral("X_NOM2"), QStringLiteral("MARIA")));
        bool autorizadoAlGrabar = false;
        auto reglas = dm().sup->antesPost;
        dm().sup->antesPost = [&](Dataset& d) {
            autorizadoAlGrabar = dm().PostAutorizado;
            return reglas(d);
        };
        w.DBNavigator1->pulsar(Boton::Aceptar);
        dm().sup->antesPost = reglas;
        QVERIFY(autorizadoAlGrabar);
        QCOMPARE(dm().sup->estado(), Dataset::Estado::Navegando);
        QCOMPARE(dm().sup->texto(QStringLiteral("X_NOM2")), QStringLiteral("MARIA"));
        QVERIFY(!dm().PostAutorizado);
        QVERIFY(mensajes().isEmpty());
    }

    // After storing an alias, or adding one, the window stays on it.
    void quedaEnElSupuestoGrabado()
    {
        pedidoConSupuesto(false, QStringLiteral("I"));
        QSqlQuery q(dm().db());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO sup (C_PED, C_REG, X_APE1, X_NOM1) VALUES "
                                      "(1, 12, 'MORENO', 'EVA'), (1, 12, 'RUIZ', 'LUIS')")));
        Dataset* sup = dm().sup;
        sup->refrescar();
        TFsup w(dm());
        w.show();
        QVERIFY(sup->primero());
        QVERIFY(sup->siguiente());
        const QString segundo = sup->texto(QStringLiteral("X_APE1"));
        w.DBNavigator1->pulsar(Boton::Editar);
        QVERIFY(sup->setValor(QStringLiteral("X_NOM2"), QStringLiteral("MARIA")));
        w.DBNavigator1->pulsar(Boton::Aceptar);
        QCOMPARE(sup->estado(), Dataset::Estado::Navegando);
        QCOMPARE(sup->texto(QStringLiteral("X_APE1")), segundo);
        QCOMPARE(sup->texto(QStringLiteral("X_NOM2")), QStringLiteral("MARIA"));
        QCOMPARE(w.x_ape1->text(), segundo);

        w.DBNavigator1->pulsar(Boton::Insertar);
        QVERIFY(sup->setValor(QStringLiteral("X_APE1"), QStringLiteral("VEGA")));
        QVERIFY(sup->setValor(QStringLiteral("X_NOM1"), QStringLiteral("IVAN")));
        w.DBNavigator1->pulsar(Boton::Aceptar);
        QCOMPARE(sup->estado(), Dataset::Estado::Navegando);
        QCOMPARE(sup->texto(QStringLiteral("X_APE1")), QStringLiteral("VEGA"));
        QVERIFY(mensajes().isEmpty());
    }

    void tamanioMinimo()
    {
        TFsup w(dm());
        w.show();
        w.resize(100, 50);
        QVERIFY(w.width() >= 463);
        QVERIFY(w.height() >= 161);
    }
};

QTEST_MAIN(TestTFsup)
#include "test_tfsup.moc"

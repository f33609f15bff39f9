#include "tests/support/almacen_temporal.h"

#include <QSqlQuery>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

namespace {

// Posts an official request with the given number and names.
bool nuevoPedido(Tdm& dm, int numero, const QString& ape1, int org = 1)
{
    Dataset* p = dm.ped;
    if (!p->insertar())
        return false;
    p->setValor(QStringLiteral("C_PED"), numero);
    p->setValor(QStringLiteral("C_ORG"), org);
    p->setValor(QStringLiteral("X_APE1"), ape1);
    p->setValor(QStringLiteral("C_REG"), 12);
    return p->post();
}

QList<int> numerosEnOrden(Dataset* d)
{
    QList<int> r;
    for (bool hay = d->primero(); hay; hay = d->siguiente())
        r << d->valor(QStringLiteral("C_PED")).toInt();
    return r;
}

}  // namespace

class TestDataset : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        almacen_ = std::make_unique<AlmacenTemporal>();
        QVERIFY(almacen_->crearTdm());
        // The mechanism alone: the record rules have tests of their own.
        for (Dataset* d : almacen_->dm().tablas()) {
            d->antesInsertar = d->antesEditar = d->antesPost = d->antesBorrar = nullptr;
            d->alNuevoRegistro = nullptr;
        }
        almacen_->dm().ped->alCambiar(QStringLiteral("C_ORG"), nullptr);
    }
    void cleanup() { almacen_.reset(); }

    void camposEnOrdenDeRegistro()
    {
        QSqlQuery q(almacen_->dm().db());
        QVERIFY(q.exec(QStringLiteral("PRAGMA table_info(ped)")));
        QStringList fisicas;
        while (q.next())
            fisicas << q.value(1).toString();
        QStringList esperadas;
        for (const auto& c : definicionTabla(QStringLiteral("ped"))->campos)
            if (c.almacenado())
                esperadas << c.nombre;
        QCOMPARE(fisicas, esperadas);
        QCOMPARE(fisicas.size(), 54);  // 55 fields, one of them a lookup
        QCOMPARE(fisicas.first(), QStringLiteral("C_PED"));
        QCOMPARE(fisicas.last(), QStringLiteral("C_SUFIJO"));
    }

    void navegaEnOrdenDeIndice()
    {
        Tdm& dm = almacen_->dm();
        for (int n : {30, 10, 20})
            QVERIFY(nuevoPedido(dm, n, QStringLiteral("PEREZ")));
        QCOMPARE(numerosEnOrden(dm.ped), (QList<int>{10, 20, 30}));
        QVERIFY(dm.ped->eof());
        QVERIFY(dm.ped->ultimo());
        QCOMPARE(dm.ped->valor(QStringLiteral("C_PED")).toInt(), 30);
        QVERIFY(dm.ped->anterior());
        QCOMPARE(dm.ped->valor(QStringLiteral("C_PED")).toInt(), 20);
        QCOMPARE(dm.ped->numeroRegistro(), 1);
        QCOMPARE(dm.ped->contarRegistros(), 3);
    }

    void clavesNulasVanPrimero()
    {
        Tdm& dm = almacen_->dm();
        for (int n : {2, 1})
            QVERIFY(nuevoPedido(dm, n, QStringLiteral("X")));
        for (const char* ape : {"NULO1", "NULO2"}) {
            QVERIFY(dm.ped->insertar());
            dm.ped->setValor(QStringLiteral("X_APE1"), QString::fromLatin1(ape));
            QVERIFY(dm.ped->post());
        }
        QStringList orden;
        for (bool hay = dm.ped->primero(); hay; hay = dm.ped->siguiente())
            orden << dm.ped->texto(QStringLiteral("X_APE1")) + dm.ped->texto(QStringLiteral("C_PED"));
        QCOMPARE(orden, (QStringList{"NULO1", "NULO2", "X1", "X2"}));
        QStringList alReves;
        for (bool hay = dm.ped->ultimo(); hay; hay = dm.ped->anterior())
            alReves << dm.ped->texto(QStringLiteral("X_APE1")) + dm.ped->texto(QStringLiteral("C_PED"));
        QCOMPARE(alReves, (QStringList{"X2", "X1", "NULO2", "NULO1"}));
        QVERIFY(dm.ped->bof());
        QVERIFY(dm.ped->buscarClave(1));
        QCOMPARE(dm.ped->numeroRegistro(), 2);
        QVERIFY(dm.ped->localizar(QStringLiteral("X_APE1"), QStringLiteral("NULO2")));
        QCOMPARE(dm.ped->numeroRegistro(), 1);
    }

    void abrirDejaBofYNoEof()
    {
        Tdm& dm = almacen_->dm();
        QVERIFY(nuevoPedido(dm, 1, QStringLiteral("X")));
        dm.ped->cerrar();
        QVERIFY(dm.ped->abrir());
        QVERIFY(dm.ped->bof());
        QVERIFY(!dm.ped->eof());
        dm.tdel->setFiltro(QStringLiteral("t.C_TDEL < 0"));
        QVERIFY(dm.tdel->bof() && dm.tdel->eof());
        dm.tdel->setFiltro(QString());
    }

    void paginasConCalculadosYSinRowid()
    {
        Tdm& dm = almacen_->dm();
        QVERIFY(dm.pedp->insertar());
        dm.pedp->setValor(QStringLiteral("C_PED"), 1);
        dm.pedp->setValor(QStringLiteral("N_EXPE"), 77);
        dm.pedp->setValor(QStringLiteral("C_EST"), QStringLiteral("I"));
        QVERIFY(dm.pedp->post());
        const auto filas = dm.pedp->leerPagina(0, 10, nullptr);
        QCOMPARE(filas.size(), 1);
        const auto& def = dm.pedp->definicion();
        QCOMPARE(filas.first().size(), def.campos.size());
        QCOMPARE(filas.first().value(def.indiceCampo(QStringLiteral("C_PED"))).toInt(), 1);
        QCOMPARE(filas.first().value(def.indiceCampo(QStringLiteral("c_pedido"))).toString(), QStringLiteral("W77"));
        QCOMPARE(filas.first().value(def.indiceCampo(QStringLiteral("x_est"))).toString(), QStringLiteral("Ingresado"));
    }

    void rechazoDeEventoSeDistingue()
    {
        Tdm& dm = almacen_->dm();
        dm.ped->antesInsertar = [](Dataset&) { return false; };
        QVERIFY(!dm.ped->insertar());
        QVERIFY(dm.ped->rechazadoPorEvento());
        dm.ped->antesInsertar = nullptr;
        QVERIFY(dm.ped->insertar());
        QVERIFY(!dm.ped->rechazadoPorEvento());
        dm.ped->cancelar();
        // A failure of the store is not a refusal, and says why.
        QVERIFY(!dm.ped->editar());
        QVERIFY(!dm.ped->rechazadoPorEvento());
        QVERIFY(!dm.ped->ultimoError().isEmpty());
    }

    void textoSeCortaAlAncho()
    {
        Tdm& dm = almacen_->dm();
        QVERIFY(dm.ped->insertar());
        dm.ped->setValor(QStringLiteral("X_APE1"), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
        QCOMPARE(dm.ped->texto(QStringLiteral("X_APE1")), QStringLiteral("ABCDEFGHIJKLMNO"));
        dm.ped->setValor(QStringLiteral("X_APE2"), QStringLiteral("   "));
        QVERIFY(dm.ped->esNulo(QStringLiteral("X_APE2")));
        dm.ped->cancelar();
    }

    void rechazoAntesDePostDejaLaEdicion()
    {
        Tdm& dm = almacen_->dm();
        int llamadas = 0;
        dm.ped->antesPost = [&](Dataset&) {
            ++llamadas;
            return false;
        };
        QVERIFY(dm.ped->insertar());
        dm.ped->setValor(QStringLiteral("X_APE1"), QStringLiteral("GOMEZ"));
        QVERIFY(!dm.ped->post());
        QCOMPARE(llamadas, 1);
        QCOMPARE(dm.ped->estado(), Dataset::Estado::Insertando);
        QCOMPARE(dm.ped->texto(QStringLiteral("X_APE1")), QStringLiteral("GOMEZ"));
        dm.ped->cancelar();
        QCOMPARE(dm.ped->contarRegistros(), 0);
    }

    void ordenDeEventos()
    {
        Tdm& dm = almacen_->dm();
        QStringList ev;
        Dataset* p = dm.ped;
        p->antesInsertar = [&](Dataset&) { ev << QStringLiteral("antesInsertar"); return true; };
        p->alNuevoRegistro = [&](Dataset& d) {
            ev << QStringLiteral("alNuevoRegistro");
            d.setValor(QStringLiteral("C_EST"), QStringLiteral("I"));
        };
        p->antesEditar = [&](Dataset&) { ev << QStringLiteral("antesEditar"); return true; };
        p->despuesEditar = [&](Dataset&) { ev << QStringLiteral("despuesEditar"); };
        p->antesPost = [&](Dataset&) { ev << QStringLiteral("antesPost"); return true; };
        p->antesBorrar = [&](Dataset&) { ev << QStringLiteral("antesBorrar"); return true; };
        p->alCambiar(QStringLiteral("C_ORG"), [&](Dataset&) { ev << QStringLiteral("C_ORG"); });

        QVERIFY(p->insertar());
        QVERIFY(!p->modificado());  // defaults of a new record are not changes
        QCOMPARE(p->texto(QStringLiteral("C_EST")), QStringLiteral("I"));
        p->setValor(QStringLiteral("C_PED"), 1);
        p->setValor(QStringLiteral("C_ORG"), 2);
        QVERIFY(p->post());
        QVERIFY(p->editar());
        QVERIFY(p->post());
        QVERIFY(p->borrar());
        QCOMPARE(ev, (QStringList{"antesInsertar", "alNuevoRegistro", "C_ORG", "antesPost",
                                  "antesEditar", "despuesEditar", "antesPost", "antesBorrar"}));
    }

    void borrarVaAlSiguienteOAlAnterior()
    {
        Tdm& dm = almacen_->dm();
        for (int n : {1, 2, 3})
            QVERIFY(nuevoPedido(dm, n, QStringLiteral("X")));
        QVERIFY(dm.ped->buscarClave(2));
        QVERIFY(dm.ped->borrar());
        QCOMPARE(dm.ped->valor(QStringLiteral("C_PED")).toInt(), 3);
        QVERIFY(dm.ped->borrar());
        QCOMPARE(dm.ped->valor(QStringLiteral("C_PED")).toInt(), 1);
        QVERIFY(dm.ped->borrar());
        QVERIFY(dm.ped->vacio());
    }

    void postQuedaEnElMismoRegistro()
    {
        Tdm& dm = almacen_->dm();
        for (int n : {5, 6, 7})
            QVERIFY(nuevoPedido(dm, n, QStringLiteral("X")));
        QVERIFY(dm.ped->buscarClave(6));
        QVERIFY(dm.ped->editar());
        dm.ped->setValor(QStringLiteral("X_APE1"), QStringLiteral("LOPEZ"));
        QVERIFY(dm.ped->post());
        QCOMPARE(dm.ped->valor(QStringLiteral("C_PED")).toInt(), 6);
        QCOMPARE(dm.ped->texto(QStringLiteral("X_APE1")), QStringLiteral("LOPEZ"));
    }

    void fechasYLogicosSeGuardanComparables()
    {
        Tdm& dm = almacen_->dm();
        QVERIFY(dm.ped->insertar());
        dm.ped->setValor(QStringLiteral("C_PED"), 1);
        dm.ped->setValor(QStringLiteral("F_PED"), QStringLiteral("05/03/2024"));
        dm.ped->setValor(QStringLiteral("M_ENVIADO"), true);
        QVERIFY(dm.ped->post());
        QSqlQuery q(dm.db());
        QVERIFY(q.exec(QStringLiteral("SELECT F_PED, M_ENVIADO FROM ped")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2024-03-05"));
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(dm.ped->texto(QStringLiteral("F_PED")), QStringLiteral("05/03/2024"));
        QCOMPARE(dm.ped->texto(QStringLiteral("M_ENVIADO")), QStringLiteral("True"));
    }

    void busquedaParcialSinMayusculas()
    {
        Tdm& dm = almacen_->dm();
        QVERIFY(nuevoPedido(dm, 1, QStringLiteral("GARCIA")));
        QVERIFY(nuevoPedido(dm, 2, QStringLiteral("GARCIA_LOPEZ")));
        QVERIFY(dm.ped->localizar(QStringLiteral("X_APE1"), QStringLiteral("garcia_"), true, true));
        QCOMPARE(dm.ped->valor(QStringLiteral("C_PED")).toInt(), 2);
        QVERIFY(!dm.ped->localizar(QStringLiteral("X_APE1"), QStringLiteral("garcia%"), true, true));
    }

    void detalleSinFilasMientrasSeInserta()
    {
        Tdm& dm = almacen_->dm();
        QVERIFY(nuevoPedido(dm, 1, QStringLiteral("A")));
        QVERIFY(dm.sup->insertar());
        dm.sup->setValor(QStringLiteral("C_PED"), 1);
        dm.sup->setValor(QStringLiteral("X_APE1"), QStringLiteral("ALIAS"));
        QVERIFY(dm.sup->post());
        QVERIFY(nuevoPedido(dm, 2, QStringLiteral("B")));
        QCOMPARE(dm.sup->contarRegistros(), 0);
        QVERIFY(dm.ped->buscarClave(1));
        QCOMPARE(dm.sup->contarRegistros(), 1);
        QCOMPARE(dm.sup->texto(QStringLiteral("X_APE1")), QStringLiteral("ALIAS"));
        QVERIFY(dm.ped->insertar());
        QCOMPARE(dm.sup->contarRegistros(), 0);
        QVERIFY(dm.sup->vacio());
        dm.ped->cancelar();
        QCOMPARE(dm.sup->contarRegistros(), 1);
    }

    void busquedasYCalculados()
    {
        Tdm& dm = almacen_->dm();
        // The issuing province is looked up by C_PROVCI, not by C_PROV.
        QVERIFY(dm.ped->insertar());
        dm.ped->setValor(QStringLiteral("C_PROV"), 1);
        dm.ped->setValor(QStringLiteral("C_PROVCI"), 4);
        QCOMPARE(dm.ped->texto(QStringLiteral("X_EXPP")), QStringLiteral("Córdoba"));
        dm.ped->setValor(QStringLiteral("C_PED"), 9);
        QVERIFY(dm.ped->post());
        QCOMPARE(dm.ped->texto(QStringLiteral("X_EXPP")), QStringLiteral("Córdoba"));

        QVERIFY(dm.pedp->insertar());
        QCOMPARE(dm.pedp->texto(QStringLiteral("c_pedido")), QStringLiteral("W"));
        dm.pedp->setValor(QStringLiteral("N_EXPE"), 4711);
        QCOMPARE(dm.pedp->texto(QStringLiteral("c_pedido")), QStringLiteral("W4711"));
        dm.pedp->setValor(QStringLiteral("C_EST"), QStringLiteral("C"));
        QCOMPARE(dm.pedp->texto(QStringLiteral("x_est")), QStringLiteral("Contestado"));
        dm.pedp->cancelar();
    }

    void listaDePedidosSinOrganismoConocido()
    {
        Tdm& dm = almacen_->dm();
        QVERIFY(nuevoPedido(dm, 1, QStringLiteral("CONOCIDO"), 1));
        QVERIFY(nuevoPedido(dm, 2, QStringLiteral("HUERFANO"), 99));
        QVERIFY(dm.CpedT->abrir());
        QCOMPARE(dm.CpedT->contar(), 1);
        const auto filas = dm.CpedT->leerPagina(0, 10);
        QCOMPARE(filas.first().value(3).toString(), QStringLiteral("CONOCIDO"));
        dm.Cped->setParametro(QStringLiteral("m_enviado"), false);
        dm.Cped->setParametro(QStringLiteral("m_contesta"), false);
        QVERIFY(dm.Cped->abrir());
        QCOMPARE(dm.Cped->contar(), 0);  // the flags were never set
    }

private:
    std::unique_ptr<AlmacenTemporal> almacen_;
};

QTEST_GUILESS_MAIN(TestDataset)
#include "test_dataset.moc"

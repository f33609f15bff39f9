/*
 * Tests the request search window TFConsulta and the request list window TFConsPed, each against a
 * fresh temporary store. Every test inserts its own rows in ped, sup and pedp with bound values,
 * drives the widgets with simulated keys and clicks, then checks the grid's rows, the messages
 * recorded by dialogos(), which window callback ran, the printed PDF and the query plans noted by
 * SentenciasAnotadas. init builds the store and empties the three request tables; cleanup destroys
 * it.
 */
#include "common/reloj.h"
#include "store/ui/grilla_datos.h"
#include "store/ui/modelo_consulta.h"
#include "store/ui/navegador_datos.h"
#include "tests/support/almacen_temporal.h"
#include "tests/support/planes_consulta.h"
#include "tests/windows/informes/pdf_prueba.h"
#include "windows/consultas/tfconsped.h"
#include "windows/consultas/tfconsulta.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

namespace {

// The \r belongs to the expected message, so comparisons against it are exact.
const QString kNoEncontrado = QStringLiteral("Disculpe, no se encontraron pedidos\rque cumplan las condiciones");

// Types text as the keyboard does; QTest's own helper takes ASCII only.
void teclear(QWidget* w, const QString& texto)
{
    // Keys go through the event system, so a box's validator and length limit apply;
    // ventanaBusqueda relies on this to cut "1234567890a" to eight digits.
    for (QChar c : texto)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Values are bound by position in list order; any prepare or exec failure logs the driver's text
// and returns false, which callers wrap in QVERIFY.
bool ejecutar(QSqlDatabase db, const QString& sql, const QVariantList& valores = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        qWarning() << q.lastError().text();
        return false;
    }
    for (const QVariant& v : valores)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning() << q.lastError().text();
        return false;
    }
    return true;
}

// First column of the first row, or an invalid QVariant when the query fails or yields no row.
QVariant valor(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}

}  // namespace

class TestConsultas : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    // These accessors go through `a`, so they are usable only between init and cleanup.
    Tdm& dm() { return a->dm(); }
    QSqlDatabase db() { return dm().db(); }
    DialogosGuion& dialogos() { return a->dialogos(); }
    // An organisation code read in init; pedido uses it when no other is given.
    QVariant org_;

    // Inserts one request with a fixed date and sex; enviado and contesta become 1 or 0 in
    // m_enviado and m_contesta. A valid org replaces org_; criterios passes 987654 to get a
    // request with no matching organisation.
    bool pedido(int c, const QString& ape1, const QString& nom1, qint64 doc, bool enviado = false,
                bool contesta = false, QVariant org = {})
    {
        return ejecutar(db(),
                        QStringLiteral("INSERT INTO ped (c_ped, x_ape1, x_nom1, n_doc, c_org, m_enviado, "
                                       "m_contesta, f_ped, c_sexo) VALUES (?, ?, ?, ?, ?, ?, ?, '2026-01-02', 'M')"),
                        {c, ape1, nom1, doc, org.isValid() ? org : org_, enviado ? 1 : 0, contesta ? 1 : 0});
    }

private Q_SLOTS:
    void init()
    {
        // Each test gets its own store, so no rows or state pass from one test to the next.
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        // org is not emptied below, so this code stays valid for every pedido call.
        org_ = valor(db(), QStringLiteral("SELECT MIN(c_org) FROM org"));
        QVERIFY(org_.isValid());
        // With sup, ped and pedp empty, each test's rows are exactly its own, which counts such as
        // the four ped rows in buscar rely on.
        QVERIFY(ejecutar(db(), QStringLiteral("DELETE FROM sup")));
        QVERIFY(ejecutar(db(), QStringLiteral("DELETE FROM ped")));
        QVERIFY(ejecutar(db(), QStringLiteral("DELETE FROM pedp")));
        // Messages left by building the store would otherwise appear in textos() comparisons.
        dialogos().mensajes.clear();
    }
    void cleanup() { a.reset(); }

    // What each search finds, and that typed text never becomes SQL.
    void buscar_data()
    {
        // tabla picks the radio button (O official, P personal, S supuestos); pagina picks the
        // pbusq page: 0 code, 1 names, 2 document.
        QTest::addColumn<QString>("tabla");  // O, P or S
        QTest::addColumn<int>("pagina");
        QTest::addColumn<QStringList>("texto");  // c_tram | ape1 ape2 nom1 nom2 nom3 | n_doc
        QTest::addColumn<QList<int>>("encontrados");

        const QList<int> nada;
        // encontrados lists C_PED values in grid order; an empty list also means the not-found
        // message must appear.
        QTest::newRow("código") << "O" << 0 << QStringList{"900002"} << QList<int>{900002};
        QTest::newRow("código inexistente") << "O" << 0 << QStringList{"123"} << nada;
        QTest::newRow("código 0") << "O" << 0 << QStringList{"0"} << nada;
        QTest::newRow("código vacío") << "O" << 0 << QStringList{""} << nada;
        // The letter never reaches the search as part of the code, so 900002 is still found.
        QTest::newRow("código con letras") << "O" << 0 << QStringList{"9x00002"} << QList<int>{900002};
        QTest::newRow("apellido") << "O" << 1 << QStringList{"GARCIA"} << QList<int>{900003};
        QTest::newRow("apellido y nombre") << "O" << 1 << QStringList{"GARCIA", "", "ANA"} << QList<int>{900003};
        QTest::newRow("apellido y otro nombre") << "O" << 1 << QStringList{"GARCIA", "", "PEDRO"} << nada;
        // Matching is exact: GARC finds nothing, and GARCIA finds 900003 but not 900004 (GARCIAS).
        QTest::newRow("prefijo de apellido no basta") << "O" << 1 << QStringList{"GARC"} << nada;
        // Stored names are upper case and lower case typing finds nothing.
        QTest::newRow("minúsculas no encuentran") << "O" << 1 << QStringList{"garcia"} << nada;
        QTest::newRow("apóstrofo") << "O" << 1 << QStringList{"O'BRIEN"} << QList<int>{900001};
        QTest::newRow("apóstrofo 2") << "O" << 1 << QStringList{"D'ANGELO", "", "MARIA"} << QList<int>{900002};
        // These three rows must find nothing and, as buscar checks after, leave all four ped rows
        // in place.
        QTest::newRow("comillas que cierran") << "O" << 1 << QStringList{"X\" OR \"1\"=\"1"} << nada;
        QTest::newRow("apóstrofos que cierran") << "O" << 1 << QStringList{"X' OR '1'='1"} << nada;
        QTest::newRow("sentencia añadida") << "O" << 1 << QStringList{"X'; DELETE FROM ped; --"} << nada;
        QTest::newRow("nombres vacíos") << "O" << 1 << QStringList{} << nada;
        QTest::newRow("documento") << "O" << 2 << QStringList{"33333333"} << QList<int>{900003};
        QTest::newRow("documento inexistente") << "O" << 2 << QStringList{"44444444"} << nada;
        QTest::newRow("documento vacío") << "O" << 2 << QStringList{""} << nada;
        // In sup, 900003 is stored under O'BRIEN ANA, so this search finds it even though ped
        // names it GARCIA.
        QTest::newRow("supuesto por apellido") << "S" << 1 << QStringList{"O'BRIEN", "", "ANA"}
                                               << QList<int>{900003};
        QTest::newRow("supuesto por código") << "S" << 0 << QStringList{"900003"} << QList<int>{900003};
        // The sup rows inserted in buscar carry no n_doc, so a document search there finds
        // nothing.
        QTest::newRow("supuesto por documento") << "S" << 2 << QStringList{"33333333"} << nada;
        // 11111111 belongs to ped's 900001 too; searching pedp must return only its own 800001.
        QTest::newRow("personal por apellido") << "P" << 1 << QStringList{"O'BRIEN"} << QList<int>{800001};
        QTest::newRow("personal por documento") << "P" << 2 << QStringList{"11111111"} << QList<int>{800001};
    }
    void buscar()
    {
        QFETCH(QString, tabla);
        QFETCH(int, pagina);
        QFETCH(QStringList, texto);
        QFETCH(QList<int>, encontrados);

        QVERIFY(pedido(900001, QStringLiteral("O'BRIEN"), QStringLiteral("JUAN"), 11111111));
        QVERIFY(pedido(900002, QStringLiteral("D'ANGELO"), QStringLiteral("MARIA"), 22222222));
        QVERIFY(pedido(900003, QStringLiteral("GARCIA"), QStringLiteral("ANA"), 33333333));
        QVERIFY(pedido(900004, QStringLiteral("GARCIAS"), QStringLiteral("PEDRO"), 55555555));
        // Only 900003 gets a supuesto row, under a different surname from its ped row.
        QVERIFY(ejecutar(db(), QStringLiteral("INSERT INTO sup (c_ped, x_ape1, x_nom1) VALUES (900003, ?, 'ANA')"),
                         {QStringLiteral("O'BRIEN")}));
        QVERIFY(ejecutar(db(),
                         QStringLiteral("INSERT INTO pedp (c_ped, x_ape1, x_nom1, n_doc) VALUES (800001, ?, 'JOSE', "
                                        "11111111)"),
                         {QStringLiteral("O'BRIEN")}));

        TFConsulta v(dm());
        int oficial = 0, personal = 0;
        // The first callback counts official windows opened and the second personal ones.
        v.setVentanas({[&] { ++oficial; }, [&] { ++personal; }});
        v.show();
        QVERIFY(v.c_tram->text().isEmpty());
        QCOMPARE(v.pbusq->currentIndex(), 0);
        (tabla == u'O' ? v.rbOficiales : tabla == u'P' ? v.rbPersonales : v.rbSupuestos)->click();
        v.pbusq->setCurrentIndex(pagina);
        QList<QLineEdit*> cajas;
        if (pagina == 0)
            cajas = {v.c_tram};
        else if (pagina == 1)
            cajas = {v.ape1, v.ape2, v.nom1, v.nom2, v.nom3};
        else
            cajas = {v.n_doc};
        // Texts map to boxes by position and an empty string leaves its box empty: {"GARCIA", "",
        // "ANA"} fills ape1 and nom1.
        for (int i = 0; i < texto.size(); ++i)
            teclear(cajas[i], texto[i]);
        QTest::mouseClick(v.btBus, Qt::LeftButton);

        // Tabla must name the table actually searched for the chosen radio button.
        QCOMPARE(v.Tabla, tabla == u'O' ? QStringLiteral("Ped.dbf")
                                        : tabla == u'P' ? QStringLiteral("Pedp.dbf") : QStringLiteral("Sup.dbf"));
        QList<int> hallados;
        for (int f = 0; f < v.dbgV_tram->cantidadFilas(); ++f)
            hallados << v.dbgV_tram->modelo()->valor(f, QStringLiteral("C_PED")).toInt();
        QCOMPARE(hallados, encontrados);
        // The not-found message appears exactly when nothing is expected, and nivelReloj must be
        // back at 0 once the search ends.
        QCOMPARE(dialogos().textos(), encontrados.isEmpty() ? QStringList{kNoEncontrado} : QStringList{});
        QCOMPARE(dialogos().nivelReloj, 0);
        // Nothing typed changed the store.
        QCOMPARE(valor(db(), QStringLiteral("SELECT COUNT(*) FROM ped")).toInt(), 4);

        // Viewing opens the window the row belongs to, on its request.
        dialogos().mensajes.clear();
        QTest::mouseClick(v.btView, Qt::LeftButton);
        // With no row, viewing shows its own message and opens neither window.
        if (encontrados.isEmpty()) {
            QCOMPARE(dialogos().textos(), QStringList{QStringLiteral("No hay pedido para visualizar")});
            QCOMPARE(oficial + personal, 0);
        } else if (tabla == u'P') {
            QCOMPARE(personal, 1);
            QCOMPARE(oficial, 0);
            // The opened window must sit on the first found request, read from dm().pedp for
            // personal ones and dm().ped otherwise.
            QCOMPARE(dm().pedp->valor(QStringLiteral("C_PED")).toInt(), encontrados.first());
        } else {
            QCOMPARE(oficial, 1);
            QCOMPARE(personal, 0);
            QCOMPARE(dm().ped->valor(QStringLiteral("C_PED")).toInt(), encontrados.first());
        }
    }

    // The grid's titles, and the window's state on showing.
    void ventanaBusqueda()
    {
        QVERIFY(pedido(900001, QStringLiteral("PEREZ"), QStringLiteral("JUAN"), 1));
        // No setVentanas call here, which the disabled rbPersonales below depends on.
        TFConsulta v(dm());
        QCOMPARE(v.windowTitle(), QStringLiteral("Consulta de Pedidos"));
        // Without the personal window, personal requests cannot be chosen.
        QVERIFY(!v.rbPersonales->isEnabled());
        v.show();
        // The window opens on page 0, so the code box is searched.
        teclear(v.c_tram, QStringLiteral("900001"));
        QTest::mouseClick(v.btBus, Qt::LeftButton);
        QCOMPARE(v.dbgV_tram->cantidadFilas(), 1);
        QStringList titulos;
        for (int c = 0; c < v.dbgV_tram->modelo()->columnCount(); ++c)
            titulos << v.dbgV_tram->modelo()->headerData(c, Qt::Horizontal).toString();
        // Ten titles, checked in column order.
        QCOMPARE(titulos, (QStringList{"Código de Pedido", "Apellido 1", "Apellido 2", "Nombre 1", "Nombre 2",
                                       "Nombre 3", "Sexo", "Fecha de Nacimiento", "Edad", "Documento"}));
        QCOMPARE(v.dbgV_tram->valor(QStringLiteral("X_APE1")).toString(), QStringLiteral("PEREZ"));
        // Enter in the code box empties it.
        teclear(v.c_tram, QStringLiteral("12"));
        QTest::keyClick(v.c_tram, Qt::Key_Return);
        QVERIFY(v.c_tram->text().isEmpty());
        // Showing again closes the previous result.
        v.hide();
        // Re-showing deactivates dm().qConsulta, so the view button below finds no request.
        v.show();
        QVERIFY(!dm().qConsulta->activa());
        QTest::mouseClick(v.btView, Qt::LeftButton);
        QCOMPARE(dialogos().textos().last(), QStringLiteral("No hay pedido para visualizar"));
        // The document box takes eight digits at most.
        v.pbusq->setCurrentIndex(2);
        // Digits only and eight at most: "1234567890a" keeps "12345678".
        teclear(v.n_doc, QStringLiteral("1234567890a"));
        QCOMPARE(v.n_doc->text(), QStringLiteral("12345678"));
    }

    // Each criterion lists the requests whose flags match, with their body;
    // a request whose body is unknown is listed by none.
    void criterios_data()
    {
        // boton is a radio button's objectName, looked up with findChild.
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QList<int>>("listados");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("Todos") << "rbTod" << QList<int>{1, 2, 3, 4, 5} << "Informe de Pedidos";
        QTest::newRow("Sin Enviar") << "rbSin" << QList<int>{1, 4} << "Informe de Pedidos sin Enviar";
        QTest::newRow("Enviados sin Contestar") << "rbEnv" << QList<int>{2}
                                                << "Informe de Pedidos Enviados sin Contestar";
        QTest::newRow("Contestados") << "rbCon" << QList<int>{3, 5} << "Informe de Pedidos Contestados";
    }
    void criterios()
    {
        QFETCH(QString, boton);
        QFETCH(QList<int>, listados);
        QFETCH(QString, titulo);
        QVERIFY(pedido(1, QStringLiteral("UNO"), QStringLiteral("A"), 1, false, false));
        QVERIFY(pedido(2, QStringLiteral("DOS"), QStringLiteral("B"), 2, true, false));
        QVERIFY(pedido(3, QStringLiteral("TRES"), QStringLiteral("C"), 3, true, true));
        QVERIFY(pedido(4, QStringLiteral("O'BRIEN"), QStringLiteral("D"), 4, false, false));
        QVERIFY(pedido(5, QStringLiteral("CINCO"), QStringLiteral("E"), 5, true, true));
        QVERIFY(pedido(6, QStringLiteral("SIN ORG"), QStringLiteral("F"), 6, false, false, 987654));

        TFConsPed v(dm());
        int abierto = 0;
        // btVer calls Fped, so the counter shows whether the official window was opened.
        v.Fped = [&] { ++abierto; };
        v.show();
        QCOMPARE(v.windowTitle(), QStringLiteral("KEZ - Consulta de Pedidos"));
        QVERIFY(v.rbTod->isChecked());
        v.findChild<QRadioButton*>(boton)->click();
        QCOMPARE(v.Titulo, titulo);
        GrillaConsulta* g = v.grillaActual();
        QVERIFY(g->isVisible());
        QList<int> vistos;
        for (int f = 0; f < g->cantidadFilas(); ++f)
            vistos << g->modelo()->valor(f, QStringLiteral("C_PED")).toInt();
        QCOMPARE(vistos, listados);
        // X_ORG comes from the request's organisation and must not be empty on the first row.
        QVERIFY(!g->modelo()->valor(0, QStringLiteral("X_ORG")).toString().isEmpty());

        // "Ver Pedido" opens the official window on the highlighted request.
        g->ultimo();
        QTest::mouseClick(v.btVer, Qt::LeftButton);
        QCOMPARE(abierto, 1);
        QCOMPARE(dm().ped->valor(QStringLiteral("C_PED")).toInt(), listados.last());

        // The list on paper: header, date, page, every row listed.
        const QString pdf = a->ruta(QStringLiteral("lista.pdf"));
        QString error;
        // On failure ImprimirPdf fills error, which becomes the failure text.
        QVERIFY2(v.ImprimirPdf(pdf, &error), qPrintable(error));
        const QString texto = prueba::textoPdf(pdf);
        // The header carries the region read from config x_reg and the criterion's title.
        const QString encabezado =
            QStringLiteral("KEZ - Regional %1 - %2").arg(dm().LeerConfig(QStringLiteral("x_reg")), titulo);
        QVERIFY2(prueba::compactar(texto).contains(encabezado), qPrintable(texto));
        QVERIFY(!prueba::lineasCon(texto, QStringLiteral("Página 1")).isEmpty());
        QVERIFY(!prueba::lineasCon(texto, QStringLiteral("Organismo")).isEmpty());
        const QStringList apellidos{"UNO", "DOS", "TRES", "O'BRIEN", "CINCO", "SIN ORG"};
        // Each surname appears on exactly one line when its request is listed and on none
        // otherwise; SIN ORG never appears.
        for (int c = 1; c <= apellidos.size(); ++c)
            QCOMPARE(prueba::lineasCon(texto, apellidos[c - 1]).size(), listados.contains(c) ? 1 : 0);
    }

    // Every search of the window and every filtered list walks an index to
    // its rows, whether it finds some or none: a search that finds nothing
    // must not read the whole table. Plans, not times: the store has no
    // statistics, so its plans are those of a store of any size.
    void cadaBusquedaUsaUnIndice_data()
    {
        QTest::addColumn<QString>("tabla");  // O, P, S, or L for the list
        QTest::addColumn<int>("pagina");     // the list: the criterion's button
        QTest::addColumn<QStringList>("texto");
        // Per table: a found and a missing code; each name box alone with a present, a missing and
        // a lower-case name; two name combinations; and for O and P a found and a missing
        // document.
        const QStringList tablas{"O", "P", "S"};
        const QStringList cajas{"ape1", "ape2", "nom1", "nom2", "nom3"};
        for (const QString& t : tablas) {
            for (const QString& codigo : {QStringLiteral("900003"), QStringLiteral("123")})
                QTest::addRow("%s código %s", qPrintable(t), qPrintable(codigo)) << t << 0 << QStringList{codigo};
            for (int i = 0; i < cajas.size(); ++i)
                for (const QString& nombre : {QStringLiteral("GARCIA"), QStringLiteral("NADIE"), QStringLiteral("garcia")}) {
                    // Makes i+1 empty strings and fills only the last, so i = 2 gives {"", "",
                    // "GARCIA"}, which types into nom1 alone.
                    QStringList texto(i + 1);
                    texto[i] = nombre;
                    QTest::addRow("%s %s %s", qPrintable(t), qPrintable(cajas[i]), qPrintable(nombre)) << t << 1 << texto;
                }
            QTest::addRow("%s apellido y nombre", qPrintable(t)) << t << 1 << QStringList{"GARCIA", "", "ANA"};
            QTest::addRow("%s nombre y segundo nombre", qPrintable(t)) << t << 1 << QStringList{"", "", "ANA", "LUZ"};
            if (t != u'S')
                for (const QString& doc : {QStringLiteral("33333333"), QStringLiteral("44444444")})
                    QTest::addRow("%s documento %s", qPrintable(t), qPrintable(doc)) << t << 2 << QStringList{doc};
        }
        // For the list rows pagina indexes {"rbTod", "rbSin", "rbEnv", "rbCon"}.
        QTest::newRow("lista todos") << "L" << 0 << QStringList{};
        QTest::newRow("lista sin enviar") << "L" << 1 << QStringList{};
        QTest::newRow("lista enviados sin contestar") << "L" << 2 << QStringList{};
        QTest::newRow("lista contestados") << "L" << 3 << QStringList{};
    }
    void cadaBusquedaUsaUnIndice()
    {
        QFETCH(QString, tabla);
        QFETCH(int, pagina);
        QFETCH(QStringList, texto);
        QVERIFY(pedido(900003, QStringLiteral("GARCIA"), QStringLiteral("ANA"), 33333333, true, true));
        QVERIFY(ejecutar(db(), QStringLiteral("INSERT INTO sup (c_ped, x_ape1, x_nom1) VALUES (900003, 'GARCIA', 'ANA')")));
        QVERIFY(ejecutar(db(), QStringLiteral("INSERT INTO pedp (c_ped, x_ape1, x_nom1, n_doc) "
                                              "VALUES (800001, 'GARCIA', 'ANA', 33333333)")));
        // A plan line that scans any of these tables fails the test.
        const QStringList grandes{"ped", "pedp", "sup"};
        if (tabla == u'L') {
            TFConsPed v(dm());
            v.show();
            // Noting starts after show, so only the criterion's click and the move to the last row
            // are planned.
            prueba::SentenciasAnotadas anotadas(db());
            v.findChild<QRadioButton*>(QStringList{"rbTod", "rbSin", "rbEnv", "rbCon"}[pagina])->click();
            // Reaching the last row also plans the statements that fetch the end of the list.
            v.grillaActual()->ultimo();
            QVERIFY(!anotadas.sentencias().isEmpty());
            // "Todos" reads a page along the number's index from either end:
            // a page of rows, never the table (its count is kept apart).
            QStringList recorridos = anotadas.recorridos(grandes);
            // Each finding begins with its plan detail, so this keeps out only paged reads of ped
            // along ped_C_PED that carry a LIMIT.
            recorridos.removeIf([](const QString& r) {
                return r.startsWith(QStringLiteral("SCAN ped USING INDEX ped_C_PED")) && r.contains(QStringLiteral(" LIMIT "));
            });
            QVERIFY2(recorridos.isEmpty(), qPrintable(recorridos.join(u'\n')));
            return;
        }
        TFConsulta v(dm());
        v.setVentanas({[] {}, [] {}});
        v.show();
        (tabla == u'O' ? v.rbOficiales : tabla == u'P' ? v.rbPersonales : v.rbSupuestos)->click();
        v.pbusq->setCurrentIndex(pagina);
        const QList<QLineEdit*> cajas = pagina == 0   ? QList<QLineEdit*>{v.c_tram}
                                        : pagina == 1 ? QList<QLineEdit*>{v.ape1, v.ape2, v.nom1, v.nom2, v.nom3}
                                                      : QList<QLineEdit*>{v.n_doc};
        for (int i = 0; i < texto.size(); ++i)
            teclear(cajas[i], texto[i]);
        // Noting starts after typing, so only the search click and the move to the last row are
        // checked; anotadas is destroyed before v.
        prueba::SentenciasAnotadas anotadas(db());
        QTest::mouseClick(v.btBus, Qt::LeftButton);
        v.dbgV_tram->ultimo();
        QVERIFY(!anotadas.sentencias().isEmpty());
        // recorridos runs a second time only to build the failure text.
        QVERIFY2(anotadas.recorridos(grandes).isEmpty(), qPrintable(anotadas.recorridos(grandes).join(u'\n')));
    }

    // Each change of criterion, and "Refrescar", loads the list once: the
    // grid rebuilds its rows' places only when their number changes, a pass
    // over every row of a long list, never through an empty list first.
    void unaCargaPorCriterio()
    {
        for (int c = 1; c <= 6; ++c)
            QVERIFY(pedido(c, QStringLiteral("APE%1").arg(c), QStringLiteral("N"), c, c > 2, c > 4));
        TFConsPed v(dm());
        v.show();
        struct Paso {
            const char* boton;
            int filas;
        };
        // The second rbCon click lands on the already checked button and must still load exactly
        // once.
        for (const Paso& p : {Paso{"rbSin", 2}, Paso{"rbEnv", 2}, Paso{"rbCon", 2}, Paso{"rbCon", 2},
                              Paso{"rbTod", 6}, Paso{"btRefresh", 6}}) {
            // Spies attach to the grid shown before the click; when the click shows another grid
            // their counts are not checked.
            auto* grilla = v.grillaActual();
            QSignalSpy cargas(grilla->model(), &QAbstractItemModel::modelReset);
            QSignalSpy cuentas(grilla->verticalHeader(), &QHeaderView::sectionCountChanged);
            QTest::mouseClick(v.findChild<QAbstractButton*>(QString::fromLatin1(p.boton)), Qt::LeftButton);
            QCOMPARE(v.grillaActual()->cantidadFilas(), p.filas);
            if (v.grillaActual() == grilla) {
                QCOMPARE(cargas.size(), 1);
                // At most one change of row count, so no pass through an empty list first.
                QVERIFY(cuentas.size() <= 1);
            }
        }
    }

    // A list that cannot be read again says why and shows no rows, never the
    // rows of before as if they were current.
    void refrescoQueFalla()
    {
        for (int c = 1; c <= 3; ++c)
            QVERIFY(pedido(c, QStringLiteral("APE%1").arg(c), QStringLiteral("N"), c));
        TFConsPed v(dm());
        v.show();
        QCOMPARE(v.grillaActual()->cantidadFilas(), 3);
        // With org renamed the list's query fails; the name is restored afterwards and the list
        // must load again.
        QVERIFY(ejecutar(db(), QStringLiteral("ALTER TABLE org RENAME TO org_aparte")));
        dialogos().mensajes.clear();
        QTest::mouseClick(v.btRefresh, Qt::LeftButton);
        QCOMPARE(v.grillaActual()->cantidadFilas(), 0);
        // -1 means no current row remains from before.
        QCOMPARE(v.grillaActual()->filaActual(), -1);
        QCOMPARE(dialogos().mensajes.size(), 1);
        // Exactly one message, and it is an error.
        QCOMPARE(dialogos().mensajes.first().tipo, Dialogos::Tipo::Error);
        QVERIFY(ejecutar(db(), QStringLiteral("ALTER TABLE org_aparte RENAME TO org")));
        QTest::mouseClick(v.btRefresh, Qt::LeftButton);
        QCOMPARE(v.grillaActual()->cantidadFilas(), 3);
    }

    // A long list prints on numbered pages, each with its header and date;
    // the grid keeps only the few pages it shows.
    void listaLarga()
    {
        // One transaction holds all 3000 inserts.
        QVERIFY(db().transaction());
        for (int c = 1; c <= 3000; ++c)
            QVERIFY(pedido(c, QStringLiteral("APELLIDO%1").arg(c), QStringLiteral("N"), c));
        QVERIFY(db().commit());
        TFConsPed v(dm());
        v.show();
        GrillaConsulta* g = v.grillaActual();
        QCOMPARE(g->cantidadFilas(), 3000);
        // With 100-row pages the 3000 rows make 30 pages, yet after jumping to the end at most
        // four are kept.
        g->modelo()->setTamanoPagina(100);
        QVERIFY(g->ultimo());
        QCOMPARE(g->valor(QStringLiteral("C_PED")).toInt(), 3000);
        QVERIFY(g->modelo()->paginasGuardadas() <= 4);

        const QString pdf = a->ruta(QStringLiteral("larga.pdf"));
        int paginas = 0;
        // The third argument receives the number of pages printed.
        QVERIFY(v.ImprimirPdf(pdf, nullptr, &paginas));
        QVERIFY(paginas > 1);
        // The PDF's own page count must agree with the reported one.
        QCOMPARE(prueba::infoPdf(pdf, QStringLiteral("Pages")).toInt(), paginas);
        const QString texto = prueba::textoPdf(pdf);
        const QString hoy = Reloj::actual().hoy().toString(QStringLiteral("dd/MM/yyyy"));
        for (int p = 1; p <= paginas; ++p)
            QVERIFY(!prueba::lineasCon(texto, QStringLiteral("Página %1").arg(p)).isEmpty());
        // The date appears once per page, so exactly paginas lines contain today's date.
        QCOMPARE(prueba::lineasCon(texto, hoy).size(), paginas);
        QVERIFY(texto.contains(QStringLiteral("APELLIDO3000")));
    }
};

// QTEST_MAIN builds the application and runs the slots; the .moc include is needed because
// Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestConsultas)
#include "test_consultas.moc"

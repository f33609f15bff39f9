/*
 * Qt Test cases for the data grids: GrillaDatos over a dataset taken from TablaPrueba, and
 * GrillaConsulta over a Consulta. The cases check that the models read rows a page at a time, keep
 * few pages, and report the full row count without reading every row. They also check that the
 * grid's current row and the dataset's current record follow each other both ways, and cover
 * inserting rows, editing cells and showing columns. For long query lists the view's model holds
 * only the rows that fit, while the scroll bar and the row numbers still span the whole list. In
 * the test table, row r holds code r+1 and the name "NOMBRE r+1", and the expected values below
 * rest on that.
 */
#include "store/consulta.h"
#include "store/ui/grilla_datos.h"
#include "store/ui/modelo_consulta.h"
#include "store/ui/modelo_dataset.h"
#include "tabla_prueba.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace kez;
using kez::prueba::TablaPrueba;

// Each slot builds its own table and grid, so no state carries over between cases. By the Qt Test
// convention, each slot ending in _data supplies the rows for the slot of the same name without
// that suffix.
class TestGrillaDatos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void leeSoloLasPaginasQueMuestra();
    void sigueAlRegistroActual();
    void elegirUnaFilaMueveElDataset();
    void columnasYTextos();
    void filaEnInsercion();
    void edicionEnCeldas_data();
    void edicionEnCeldas();
    void consultaPorPaginas();
    void paginasLeidasDesdeElFinal_data();
    void paginasLeidasDesdeElFinal();
    void listaLargaPorVentana();
};

namespace {

// With 200 rows a page, 5000 rows make 25 pages, far more than the three-page cache that
// leeSoloLasPaginasQueMuestra allows.
constexpr int kFilasLargas = 5000;
constexpr int kPagina = 200;

// Returns the position of the field in the model's list of shown columns. When the field is not
// shown, indexOf gives -1 and the index built from it is invalid.
int columna(ModeloDataset* m, const char* campo)
{
    return int(m->columnas().indexOf(QString::fromLatin1(campo)));
}

}  // namespace

void TestGrillaDatos::leeSoloLasPaginasQueMuestra()
{
    TablaPrueba t(kFilasLargas);
    GrillaDatos g(t.fuente(false));
    ModeloDataset* m = g.modelo();
    // The page size and the cache limit are set before anything is painted, so every page read
    // afterwards follows them.
    m->setTamanoPagina(kPagina);
    m->setMaximoPaginas(3);
    // The row count covers the whole table even though at most a few pages have been read.
    QCOMPARE(m->rowCount(), kFilasLargas);
    // The reads made so far (opening, counting) are the baseline, so the checks below count only
    // what painting and moving cause.
    const int leidas = m->paginasLeidas();
    g.resize(500, 300);
    // A 300-pixel-high view fits far fewer than 200 rows, so painting it should need at most the
    // first page.
    g.grab();  // paints the visible rows
    QVERIFY2(m->paginasLeidas() - leidas <= 1, "only the first page is on screen");
    QCOMPARE(m->index(0, columna(m, "X_NOM")).data().toString(), QStringLiteral("NOMBRE 1"));

    // Moving the dataset to its last record moves the grid to row 4999. The allowance of three new
    // pages covers the last page (rows 4800 to 4999) and what painting around it reads.
    QVERIFY(t.tabla().ultimo());
    g.grab();
    QCOMPARE(g.currentIndex().row(), kFilasLargas - 1);
    QVERIFY2(m->paginasLeidas() - leidas <= 3, qPrintable(QString::number(m->paginasLeidas())));

    // Going through the whole table keeps no more than the pages allowed.
    for (int fila = 0; fila < kFilasLargas; fila += kPagina)
        m->index(fila, 0).data();
    // The loop touches rows 0, 200, ... 4800, one row in each of the 25 pages. With a limit of 3,
    // earlier pages must be dropped as new ones come in.
    QVERIFY(m->paginasGuardadas() <= 3);
    // The last row is still readable after pages have been dropped, so a dropped page is read
    // again on demand.
    QCOMPARE(m->index(kFilasLargas - 1, columna(m, "X_NOM")).data().toString(),
             QStringLiteral("NOMBRE %1").arg(kFilasLargas));
}

void TestGrillaDatos::sigueAlRegistroActual()
{
    TablaPrueba t(50);
    GrillaDatos g(t.fuente(false));
    // A freshly opened dataset stands on its first record, so the grid starts on row 0.
    QCOMPARE(g.currentIndex().row(), 0);
    for (int i = 0; i < 3; ++i)
        QVERIFY(t.tabla().siguiente());
    QCOMPARE(g.currentIndex().row(), 3);
    // Code 40 is the 40th record, which is row 39 because codes start at 1.
    QVERIFY(t.tabla().localizar(QStringLiteral("C_COD"), 40));
    QCOMPARE(g.currentIndex().row(), 39);
    // The selection follows the record too, and it stays a single row.
    QCOMPARE(g.selectionModel()->selectedRows().size(), 1);
    QCOMPARE(g.selectionModel()->selectedRows().first().row(), 39);
    // Rows added by another component: counted again, still on the record.
    QVERIFY(t.sql(QStringLiteral("INSERT INTO prueba (C_COD, X_NOM) VALUES (0, 'CERO')")));
    t.tabla().refrescar();
    QCOMPARE(g.modelo()->rowCount(), 51);
    // Code 0 comes before the current record, so the same record (code 40) has moved from row 39
    // to row 40.
    QCOMPARE(g.currentIndex().row(), 40);
}

void TestGrillaDatos::elegirUnaFilaMueveElDataset()
{
    TablaPrueba t(50);
    GrillaDatos g(t.fuente(false));
    g.resize(500, 400);
    g.show();
    // visualRect and the click positions are only meaningful once the window is actually on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    const QRect celda = g.visualRect(g.modelo()->index(5, 1));
    // Clicking row 5 moves the dataset to the sixth record, code 6, and the Down key then moves it
    // to code 7.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, celda.center());
    QCOMPARE(t.tabla().valor(QStringLiteral("C_COD")).toInt(), 6);
    QTest::keyClick(&g, Qt::Key_Down);
    QCOMPARE(t.tabla().valor(QStringLiteral("C_COD")).toInt(), 7);

    // An edited record is stored before the grid leaves it.
    QVERIFY(t.tabla().editar());
    t.tabla().setValor(QStringLiteral("X_NOM"), QStringLiteral("CAMBIADO"));
    // Leaving the edited record through the grid stores it first. Relocating to code 7 then shows
    // the stored text, not an edit that was lost.
    QTest::keyClick(&g, Qt::Key_Up);
    QCOMPARE(t.tabla().valor(QStringLiteral("C_COD")).toInt(), 6);
    QVERIFY(t.tabla().localizar(QStringLiteral("C_COD"), 7));
    QCOMPARE(t.tabla().texto(QStringLiteral("X_NOM")), QStringLiteral("CAMBIADO"));
}

void TestGrillaDatos::columnasYTextos()
{
    TablaPrueba t;
    GrillaDatos g(t.fuente(false));
    ModeloDataset* m = g.modelo();
    QStringList titulos;
    for (int c = 0; c < m->columnCount(); ++c)
        titulos << m->headerData(c, Qt::Horizontal).toString();
    // Labels, else names; the binary field is not a column.
    QCOMPARE(titulos, (QStringList{"Código", "Nombre", "Fecha", "M_SI", "C_LISTA", "Descripción"}));
    // The date field comes back from the model as formatted text, not as a raw date value.
    QCOMPARE(m->index(1, columna(m, "F_FEC")).data().toString(), QStringLiteral("03/01/2024"));
    // The lookup column shows the looked-up text rather than the stored code.
    QCOMPARE(m->index(1, columna(m, "x_lista")).data().toString(), QStringLiteral("TRES"));

    // setColumnas limits and reorders the columns. The lower-case "x_nom" is accepted alongside
    // "C_COD", as the column count of 2 shows.
    g.setColumnas({QStringLiteral("x_nom"), QStringLiteral("C_COD")});
    QCOMPARE(m->columnCount(), 2);
    // After the reorder, column 1 is C_COD. Row 2 holds code 3.
    QCOMPARE(m->index(2, 1).data().toString(), QStringLiteral("3"));
}

void TestGrillaDatos::filaEnInsercion()
{
    TablaPrueba t(10);
    GrillaDatos g(t.fuente(false));
    ModeloDataset* m = g.modelo();
    QVERIFY(t.tabla().localizar(QStringLiteral("C_COD"), 4));
    // Inserting while on row 3 (code 4) opens the new record at row 3 and pushes code 4 down to
    // row 4. The vertical header marks the row being inserted with "*".
    QVERIFY(t.tabla().insertar());
    // The new record takes the place of the current one.
    QCOMPARE(m->rowCount(), 11);
    QCOMPARE(g.currentIndex().row(), 3);
    t.tabla().setValor(QStringLiteral("X_NOM"), QStringLiteral("NUEVO"));
    QCOMPARE(m->index(3, columna(m, "X_NOM")).data().toString(), QStringLiteral("NUEVO"));
    QCOMPARE(m->index(4, columna(m, "X_NOM")).data().toString(), QStringLiteral("NOMBRE 4"));
    QCOMPARE(m->headerData(3, Qt::Vertical).toString(), QStringLiteral("*"));

    // Cancelling removes the provisional row, and the grid stays on row 3, which is code 4 again.
    t.tabla().cancelar();
    QCOMPARE(m->rowCount(), 10);
    QCOMPARE(g.currentIndex().row(), 3);

    QVERIFY(t.tabla().insertar());
    t.tabla().setValor(QStringLiteral("C_COD"), 99);
    QVERIFY(t.tabla().post());
    QCOMPARE(t.tabla().valor(QStringLiteral("C_COD")).toInt(), 99);
    QCOMPARE(m->rowCount(), 11);
    // After the post, code 99 sorts after codes 1 to 10, so the stored record and the grid's
    // current row end up at row 10.
    QCOMPARE(g.currentIndex().row(), 10);
}

void TestGrillaDatos::edicionEnCeldas_data()
{
    QTest::addColumn<bool>("autoEdicion");
    QTest::newRow("se edita al escribir") << true;
    QTest::newRow("no se edita al escribir") << false;
}

// The flag passed to fuente decides whether typing in a cell may put the dataset into editing on
// its own.
void TestGrillaDatos::edicionEnCeldas()
{
    QFETCH(bool, autoEdicion);
    TablaPrueba t(10);
    GrillaDatos g(t.fuente(autoEdicion));
    ModeloDataset* m = g.modelo();
    const QModelIndex celda = m->index(2, columna(m, "X_NOM"));
    // setData succeeds only with auto-edit on. It then moves the dataset to row 2 (code 3) and
    // starts editing; without auto-edit, the dataset stays on code 1 and keeps browsing.
    QCOMPARE(m->setData(celda, QStringLiteral("CELDA")), autoEdicion);
    if (autoEdicion) {
        QCOMPARE(t.tabla().valor(QStringLiteral("C_COD")).toInt(), 3);
        QCOMPARE(t.tabla().estado(), Dataset::Estado::Editando);
        QCOMPARE(celda.data().toString(), QStringLiteral("CELDA"));
    } else {
        QCOMPARE(t.tabla().valor(QStringLiteral("C_COD")).toInt(), 1);
        QCOMPARE(t.tabla().estado(), Dataset::Estado::Navegando);
    }
    // Lookups are never edited.
    QVERIFY(!(m->flags(m->index(2, columna(m, "x_lista"))) & Qt::ItemIsEditable));
}

void TestGrillaDatos::consultaPorPaginas()
{
    TablaPrueba t(kFilasLargas);
    // This Consulta gets one SQL statement and column entries that carry the field name, the
    // label, a number and an alignment.
    Consulta c(QStringLiteral("cPrueba"), t.conexion());
    c.setSql(QStringLiteral("SELECT C_COD, X_NOM, F_FEC FROM prueba ORDER BY C_COD"));
    c.setColumnas({{QStringLiteral("C_COD"), QStringLiteral("Código"), 8, Qt::AlignHCenter},
                   {QStringLiteral("X_NOM"), QStringLiteral("Nombre"), 10, Qt::AlignLeft},
                   {QStringLiteral("F_FEC"), QStringLiteral("Fecha"), 10, Qt::AlignHCenter}});
    // The grid is built before the query is opened, so it starts with an empty model and fills up
    // when abrir runs.
    GrillaConsulta g(&c);
    QCOMPARE(g.modelo()->rowCount(), 0);
    QVERIFY(c.abrir());
    ModeloConsulta* m = g.modelo();
    m->setTamanoPagina(kPagina);
    QCOMPARE(m->rowCount(), kFilasLargas);
    QCOMPARE(g.filaActual(), 0);
    const int leidas = m->paginasLeidas();
    g.resize(500, 300);
    g.grab();
    QVERIFY(m->paginasLeidas() - leidas <= 1);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
    // Column 2 is F_FEC, and it comes back as formatted text.
    QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("02/01/2024"));
    // Jumping to the last row reads a page at the end and shows the last name. The total reads
    // stay within three pages of the baseline.
    QVERIFY(g.ultimo());
    QCOMPARE(g.valor(QStringLiteral("X_NOM")).toString(), QStringLiteral("NOMBRE %1").arg(kFilasLargas));
    QVERIFY(m->paginasLeidas() - leidas <= 3);
}

void TestGrillaDatos::paginasLeidasDesdeElFinal_data()
{
    // Rows in the table and rows a page; codes repeat every `repetidos`
    // rows (0: never), so the order has ties that only the row breaks.
    QTest::addColumn<int>("filas");
    QTest::addColumn<int>("pagina");
    QTest::addColumn<int>("repetidos");
    // The cases cover a single row, exactly one full page, a last page holding one row, and a
    // partial last page.
    QTest::newRow("una fila") << 1 << 10 << 0;
    QTest::newRow("exactamente una página") << 10 << 10 << 0;
    QTest::newRow("una página y una fila") << 11 << 10 << 0;
    QTest::newRow("páginas y media") << 95 << 10 << 0;
    QTest::newRow("códigos repetidos") << 95 << 10 << 7;
}

// Pages near the end are read from the end: every row shows the same as
// reading the list from its start, whichever way the grid walks it.
void TestGrillaDatos::paginasLeidasDesdeElFinal()
{
    QFETCH(int, filas);
    QFETCH(int, pagina);
    QFETCH(int, repetidos);
    TablaPrueba t(filas);
    if (repetidos > 0)
        QVERIFY(t.sql(QStringLiteral("UPDATE prueba SET C_COD = C_COD % %1").arg(repetidos)));
    const QString select = QStringLiteral("SELECT C_COD, X_NOM FROM prueba");
    QList<QVector<QVariant>> esperadas;
    {
        Consulta todo(QStringLiteral("cTodo"), t.conexion());
        todo.setSql(select + QStringLiteral(" ORDER BY C_COD, rowid"));
        QVERIFY(todo.abrir());
        // Asking for one row more than the table holds reads everything in one go. The size check
        // confirms that no row is missing or duplicated.
        esperadas = todo.leerPagina(0, filas + 1);
        QCOMPARE(esperadas.size(), filas);
    }
    Consulta c(QStringLiteral("cPrueba"), t.conexion());
    // The second statement is the exact reverse of the first, rowid included. This lets the pages
    // near the end be read from the end and still match the forward order row for row.
    c.setSql(select + QStringLiteral(" ORDER BY C_COD, rowid"),
             select + QStringLiteral(" ORDER BY C_COD DESC, rowid DESC"));
    QVERIFY(c.abrir());
    GrillaConsulta g(&c);
    g.modelo()->setTamanoPagina(pagina);
    QCOMPARE(g.cantidadFilas(), filas);
    QVERIFY(g.ultimo());
    // The walk goes from the last row back to the first and compares each row with the same row of
    // the forward list.
    for (int f = filas - 1; f >= 0; --f) {
        QCOMPARE(g.filaActual(), f);
        QCOMPARE(g.valor(1), esperadas[f].value(1));
        QCOMPARE(g.valor(0).toInt(), esperadas[f].value(0).toInt());
        g.anterior();
    }
    g.modelo()->setTamanoPagina(pagina);
    // irAFila then jumps to each row directly, from the first onwards, and must find the same name
    // there.
    for (int f = 0; f < filas; ++f) {
        QVERIFY(g.irAFila(f));
        QCOMPARE(g.valor(1), esperadas[f].value(1));
    }
    // Past the end: nothing.
    QVERIFY(c.leerPagina(filas, pagina, filas).isEmpty());
}

// A long list gives the view only the rows that fit, and still behaves as
// one list: keys, scroll bar, wheel, clicks and resizing reach every row,
// and the grid's current row is always the list's.
void TestGrillaDatos::listaLargaPorVentana()
{
    TablaPrueba t(kFilasLargas);
    Consulta c(QStringLiteral("cPrueba"), t.conexion());
    c.setSql(QStringLiteral("SELECT C_COD, X_NOM FROM prueba ORDER BY C_COD"),
             QStringLiteral("SELECT C_COD, X_NOM FROM prueba ORDER BY C_COD DESC"));
    QVERIFY(c.abrir());
    GrillaConsulta g(&c);
    g.resize(400, 300);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    const int alto = g.verticalHeader()->defaultSectionSize();
    // caben counts only the rows that fit whole. The test needs more than two of them for the
    // moves below.
    const int caben = g.viewport()->height() / alto;
    QVERIFY(caben > 2);
    QCOMPARE(g.cantidadFilas(), kFilasLargas);
    // The view's model holds the rows that fit plus one more for the partly visible row at the
    // bottom.
    QCOMPARE(g.model()->rowCount(), caben + 1);
    // The scroll bar spans the whole list. Its maximum, 5000 minus caben, puts the last caben rows
    // in sight.
    QCOMPARE(g.verticalScrollBar()->maximum(), kFilasLargas - caben);
    QSignalSpy cambios(&g, &GrillaConsulta::filaCambiada);
    auto codigo = [&] { return g.valor(0).toInt(); };
    // The code shown on the view's first row.
    auto primeraVisible = [&] { return g.model()->index(0, 0).data().toInt(); };

    // Down past the window moves it by one row.
    g.setFocus();
    // After caben+3 presses of Down, the list row is caben+3 (code caben+4). The view shows it on
    // its last whole row, caben-1, so the window starts at list row (caben+3)-(caben-1) = 4, which
    // is code 5.
    for (int i = 0; i < caben + 3; ++i)
        QTest::keyClick(&g, Qt::Key_Down);
    QCOMPARE(g.filaActual(), caben + 3);
    QCOMPARE(codigo(), caben + 4);
    QCOMPARE(cambios.last().first().toInt(), caben + 3);
    QCOMPARE(g.currentIndex().row(), caben - 1);
    QCOMPARE(primeraVisible(), 5);
    // PageDown moves a window's worth of rows, caben, to list row 2*caben+3.
    QTest::keyClick(&g, Qt::Key_PageDown);
    QCOMPARE(g.filaActual(), 2 * caben + 3);
    QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(g.filaActual(), kFilasLargas - 1);
    QCOMPARE(codigo(), kFilasLargas);
    QCOMPARE(g.verticalScrollBar()->value(), kFilasLargas - caben);
    QCOMPARE(g.model()->index(g.currentIndex().row(), 1).data().toString(),
             QStringLiteral("NOMBRE %1").arg(kFilasLargas));
    // Down on the last row does nothing, and Up then goes back exactly one row.
    QTest::keyClick(&g, Qt::Key_Down);
    QCOMPARE(g.filaActual(), kFilasLargas - 1);
    QTest::keyClick(&g, Qt::Key_Up);
    QCOMPARE(g.filaActual(), kFilasLargas - 2);
    QTest::keyClick(&g, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(g.filaActual(), 0);
    QCOMPARE(primeraVisible(), 1);

    // The scroll bar shows other rows and leaves the current one alone; a
    // click then chooses the row under it.
    g.verticalScrollBar()->setValue(2000);
    QCOMPARE(primeraVisible(), 2001);
    QCOMPARE(g.filaActual(), 0);
    QVERIFY(!g.currentIndex().isValid());
    // The click falls in the middle of the view's third row (y = 2.5 rows), which is list row
    // 2000+2 = 2002, code 2003.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(10, 2 * alto + alto / 2));
    QCOMPARE(g.filaActual(), 2002);
    QCOMPARE(codigo(), 2003);
    QCOMPARE(cambios.last().first().toInt(), 2002);
    // The wheel scrolls the window, three rows a notch.
    QWheelEvent rueda(QPointF(10, 10), g.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(g.viewport(), &rueda);
    QCOMPARE(primeraVisible(), 2004);
    QCOMPARE(g.filaActual(), 2002);
    QVERIFY(!g.currentIndex().isValid());  // scrolled out of sight: no row shown as current
    // Going to a row brings it into sight.
    QVERIFY(g.irAFila(4321));
    QCOMPARE(codigo(), 4322);
    QCOMPARE(g.model()->index(g.currentIndex().row(), 0).data().toInt(), 4322);

    // A taller grid holds more rows, the current one still in sight.
    g.resize(400, 600);
    // Processing events lets the resize reach the view, which then rebuilds its window to the new
    // height.
    QCoreApplication::processEvents();
    QCOMPARE(g.model()->rowCount(), g.viewport()->height() / alto + 1);
    QCOMPARE(g.filaActual(), 4321);
    QCOMPARE(g.model()->index(g.currentIndex().row(), 0).data().toInt(), 4322);
    // Near the end the window holds what is left.
    QVERIFY(g.ultimo());
    // At the end of the list, the window's last row holds the last code, 5000, instead of running
    // past it.
    QCOMPARE(g.model()->index(g.model()->rowCount() - 1, 0).data().toInt(), kFilasLargas);
}

QTEST_MAIN(TestGrillaDatos)
#include "test_grilla_datos.moc"

/*
 * Qt Test cases for NavegadorDatos, the button bar that drives a dataset or a query grid. The
 * cases check which buttons are enabled in each state, using a string of one letter per enabled
 * button. They cover the antesAccion hook that can stop an action and the accionHecha signal sent
 * after it, and the delete confirmation and error messages read from TablaPrueba's scripted
 * dialogs. They also cover the smaller button set shown over a GrillaConsulta, and keyboard
 * shortcuts that reach the navigator from a field elsewhere in the same window.
 */
#include "store/consulta.h"
#include "store/ui/grilla_datos.h"
#include "store/ui/navegador_datos.h"
#include "tabla_prueba.h"

#include "store/ui/edicion_datos.h"

#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kez;
using kez::prueba::TablaPrueba;
using Boton = NavegadorDatos::Boton;

class TestNavegadorDatos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void botonesHabilitados_data();
    void botonesHabilitados();
    void antesAccionDetieneOAutoriza_data();
    void antesAccionDetieneOAutoriza();
    void borrarPregunta_data();
    void borrarPregunta();
    void postFallido_data();
    void postFallido();
    void sobreUnaConsulta();
    void teclas_data();
    void teclas();
};

namespace {

// The enabled buttons as letters: P first, A prior, S next, U last,
// I insert, B delete, E edit, K post, C cancel, R refresh.
QString habilitados(const NavegadorDatos& n)
{
    // The order of this list fixes the order of the letters in the result, so the expected strings
    // must follow it.
    static const QList<QPair<Boton, QChar>> letras = {
        {Boton::Primero, u'P'}, {Boton::Anterior, u'A'}, {Boton::Siguiente, u'S'},
        {Boton::Ultimo, u'U'},  {Boton::Insertar, u'I'}, {Boton::Borrar, u'B'},
        {Boton::Editar, u'E'},  {Boton::Aceptar, u'K'},  {Boton::Cancelar, u'C'},
        {Boton::Refrescar, u'R'}};
    QString r;
    for (const auto& [b, letra] : letras)
        if (n.boton(b)->isEnabled())
            r += letra;
    return r;
}

}  // namespace

void TestNavegadorDatos::botonesHabilitados_data()
{
    QTest::addColumn<int>("filas");
    QTest::addColumn<QString>("pasos");  // one letter per navigator button pressed, '-' closes
    QTest::addColumn<QString>("esperados");

    // A fresh table of three rows stands on its first row, so first and prior are off. Accept and
    // cancel are off because nothing is being edited.
    QTest::newRow("recién abierta") << 3 << "" << "SUIBER";
    // An empty table allows only inserting and refreshing.
    QTest::newRow("vacía") << 0 << "" << "IR";
    QTest::newRow("en el medio") << 3 << "S" << "PASUIBER";
    QTest::newRow("en el último") << 3 << "U" << "PAIBER";
    // The third Siguiente comes after the last row is reached, when that button is off, so the
    // navigator stays on the last row.
    QTest::newRow("pasado el final") << 3 << "SSS" << "PAIBER";
    QTest::newRow("vuelta al primero") << 3 << "UP" << "SUIBER";
    QTest::newRow("una sola fila") << 1 << "" << "IBER";
    QTest::newRow("dos filas, en la segunda") << 2 << "S" << "PAIBER";
    // The record added without a code ends up first in the order, so after accepting, the buttons
    // are those of the first row.
    QTest::newRow("tras agregar sin clave, al principio") << 2 << "IK" << "SUIBER";
    // While editing, moving is still offered, while insert, delete, edit and refresh are off until
    // accept or cancel.
    QTest::newRow("editando") << 3 << "SE" << "PASUKC";
    // Inserting into an empty table leaves only accept and cancel.
    QTest::newRow("insertando en vacía") << 0 << "I" << "KC";
    QTest::newRow("tras aceptar") << 3 << "SEK" << "PASUIBER";
    QTest::newRow("tras cancelar") << 3 << "SEC" << "PASUIBER";
    // Closing the table turns every button off.
    QTest::newRow("cerrada") << 3 << "-" << "";
}

void TestNavegadorDatos::botonesHabilitados()
{
    QFETCH(int, filas);
    QFETCH(QString, pasos);
    QFETCH(QString, esperados);

    static const QHash<QChar, Boton> botones = {
        {u'P', Boton::Primero}, {u'A', Boton::Anterior}, {u'S', Boton::Siguiente},
        {u'U', Boton::Ultimo},  {u'I', Boton::Insertar}, {u'B', Boton::Borrar},
        {u'E', Boton::Editar},  {u'K', Boton::Aceptar},  {u'C', Boton::Cancelar},
        {u'R', Boton::Refrescar}};
    TablaPrueba t(filas);
    NavegadorDatos n(t.fuente(false));
    // The steps run in order: '-' closes the table directly, and any other letter presses its
    // button through pulsar.
    for (QChar p : pasos) {
        if (p == u'-')
            t.tabla().cerrar();
        else
            n.pulsar(botones.value(p));
    }
    QCOMPARE(habilitados(n), esperados);
}

void TestNavegadorDatos::antesAccionDetieneOAutoriza_data()
{
    QTest::addColumn<bool>("permite");
    QTest::newRow("la detiene") << false;
    QTest::newRow("la deja seguir") << true;
}

void TestNavegadorDatos::antesAccionDetieneOAutoriza()
{
    QFETCH(bool, permite);
    TablaPrueba t;
    Dataset& ds = t.tabla();
    NavegadorDatos n(t.fuente(false));
    // The windows' convention: a post is accepted only when the navigator's
    // "Aceptar" authorised it just before.
    bool autorizado = false;
    // A post goes through only if the navigator's hook authorised it just before. The flag is
    // reset at once, so each post needs a fresh authorisation.
    ds.antesPost = [&](Dataset&) {
        const bool r = autorizado;
        autorizado = false;
        return r;
    };
    QList<Boton> vistos;
    // Every asked button is recorded. Editar is always let through, so that even in the stopping
    // case the test can reach Aceptar and see it stopped.
    n.antesAccion = [&](Boton b) {
        vistos << b;
        autorizado = b == Boton::Aceptar;
        return permite || b == Boton::Editar;
    };
    QList<Boton> hechas;
    connect(&n, &NavegadorDatos::accionHecha, this, [&](Boton b) { hechas << b; });

    n.pulsar(Boton::Siguiente);
    // A stopped Siguiente leaves the dataset on code 1.
    QCOMPARE(ds.valor(QStringLiteral("C_COD")).toInt(), permite ? 2 : 1);
    n.pulsar(Boton::Editar);
    ds.setValor(QStringLiteral("X_NOM"), QStringLiteral("AUTORIZADO"));
    n.pulsar(Boton::Aceptar);
    // When Aceptar is stopped, no post happens and the record stays in editing.
    QCOMPARE(ds.estado(), permite ? Dataset::Estado::Navegando : Dataset::Estado::Editando);
    if (permite) {
        QCOMPARE(ds.texto(QStringLiteral("X_NOM")), QStringLiteral("AUTORIZADO"));
        // accionHecha is sent only for the actions that actually ran.
        QCOMPARE(hechas, (QList<Boton>{Boton::Siguiente, Boton::Editar, Boton::Aceptar}));
    } else {
        QCOMPARE(hechas, QList<Boton>{Boton::Editar});
    }
    QCOMPARE(vistos, (QList<Boton>{Boton::Siguiente, Boton::Editar, Boton::Aceptar}));
    // Nothing is asked of a hook for a disabled button.
    vistos.clear();
    // After a successful post, Cancelar is disabled. Pressing it must not reach the hook, which is
    // checked only here because in the stopping case the record is still being edited.
    if (permite) {
        n.pulsar(Boton::Cancelar);
        QVERIFY(vistos.isEmpty());
    }
}

void TestNavegadorDatos::borrarPregunta_data()
{
    QTest::addColumn<bool>("confirmar");
    QTest::addColumn<int>("respuesta");
    QTest::addColumn<bool>("borra");
    QTest::newRow("sí") << true << int(Dialogos::Respuesta::Si) << true;
    QTest::newRow("no") << true << int(Dialogos::Respuesta::No) << false;
    QTest::newRow("sin confirmación") << false << -1 << true;
}

void TestNavegadorDatos::borrarPregunta()
{
    QFETCH(bool, confirmar);
    QFETCH(int, respuesta);
    QFETCH(bool, borra);
    TablaPrueba t;
    NavegadorDatos n(t.fuente(false));
    n.setConfirmarBorrado(confirmar);
    // A negative value queues no scripted answer, because no question is expected in that case.
    if (respuesta >= 0)
        t.dialogos().respuestas.push_back(Dialogos::Respuesta(respuesta));
    n.pulsar(Boton::Borrar);
    // The default test table holds three records, so a delete leaves two.
    QCOMPARE(t.tabla().contarRegistros(), borra ? 2 : 3);
    if (confirmar) {
        QCOMPARE(t.dialogos().mensajes.size(), 1);
        QCOMPARE(t.dialogos().mensajes[0].texto, QStringLiteral("¿Elimina el registro?"));
        QCOMPARE(t.dialogos().mensajes[0].tipo, Dialogos::Tipo::Confirmacion);
        // The question defaults to No, so a plain Enter does not delete.
        QVERIFY(t.dialogos().mensajes[0].noPorDefecto);
    } else {
        QVERIFY(t.dialogos().mensajes.isEmpty());
    }
}

void TestNavegadorDatos::postFallido_data()
{
    QTest::addColumn<bool>("rechazoDeEvento");
    QTest::newRow("el almacén falla") << false;
    QTest::newRow("un evento lo rechaza") << true;
}

void TestNavegadorDatos::postFallido()
{
    QFETCH(bool, rechazoDeEvento);
    TablaPrueba t;
    // The store is made to fail, so in the store case the post fails only when it reaches the
    // store.
    t.fallarAlGuardar();
    Dataset& ds = t.tabla();
    NavegadorDatos n(t.fuente(false));
    if (rechazoDeEvento) {
        ds.antesPost = [](Dataset&) {
            // The hook reports through the dialogs in use and refuses. That message must be the
            // only one, so a refusal by the hook ends the post before the store is reached.
            Dialogos::actual().mensaje(QStringLiteral("Falta el nombre"), Dialogos::Tipo::Advertencia);
            return false;
        };
    }
    n.pulsar(Boton::Editar);
    ds.setValor(QStringLiteral("X_NOM"), QStringLiteral("FALLA"));
    n.pulsar(Boton::Aceptar);
    // Either way, the record stays in editing so the user can correct it.
    QCOMPARE(ds.estado(), Dataset::Estado::Editando);
    const auto& m = t.dialogos().mensajes;
    QCOMPARE(m.size(), 1);
    if (rechazoDeEvento) {
        QCOMPARE(m[0].texto, QStringLiteral("Falta el nombre"));
    } else {
        QVERIFY2(m[0].texto.contains(QStringLiteral("falla forzada")), qPrintable(m[0].texto));
        QCOMPARE(m[0].tipo, Dialogos::Tipo::Error);
        QCOMPARE(m[0].titulo, QStringLiteral("Error"));
    }
}

void TestNavegadorDatos::sobreUnaConsulta()
{
    TablaPrueba t(5);
    Consulta c(QStringLiteral("cPrueba"), t.conexion());
    c.setSql(QStringLiteral("SELECT C_COD, X_NOM FROM prueba ORDER BY C_COD"));
    c.setColumnas({{QStringLiteral("C_COD"), QStringLiteral("Código")},
                   {QStringLiteral("X_NOM"), QStringLiteral("Nombre")}});
    QVERIFY(c.abrir());
    GrillaConsulta g(&c);
    // The navigator can be built over a query grid as well as over a dataset.
    NavegadorDatos n(&g);
    // Over a query only the moving buttons and refresh are shown, since there is nothing to edit.
    QCOMPARE(n.botonesVisibles(), (QList<Boton>{Boton::Primero, Boton::Anterior, Boton::Siguiente,
                                                Boton::Ultimo, Boton::Refrescar}));
    QCOMPARE(habilitados(n), QStringLiteral("SUR"));
    n.pulsar(Boton::Siguiente);
    QCOMPARE(g.valor(QStringLiteral("C_COD")).toInt(), 2);
    n.pulsar(Boton::Ultimo);
    QCOMPARE(g.valor(QStringLiteral("C_COD")).toInt(), 5);
    QCOMPARE(habilitados(n), QStringLiteral("PAR"));
    // Refreshing sees new rows and stays on the row.
    QVERIFY(t.sql(QStringLiteral("INSERT INTO prueba (C_COD, X_NOM) VALUES (6, 'SEIS')")));
    n.pulsar(Boton::Refrescar);
    QCOMPARE(g.cantidadFilas(), 6);
    QCOMPARE(g.valor(QStringLiteral("C_COD")).toInt(), 5);
    // After the refresh there are six rows and the navigator is still on code 5. That is no longer
    // the last row, so next and last come back on.
    QCOMPARE(habilitados(n), QStringLiteral("PASUR"));
}

void TestNavegadorDatos::teclas_data()
{
    // Keys typed with the cursor in a field of the window; the record's code
    // and the dataset's state after them.
    QTest::addColumn<QList<QKeyCombination>>("teclas");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("nombre");
    // The modes are kept as ints because the data columns are declared with int.
    const auto navegando = int(Dataset::Estado::Navegando);
    const QKeyCombination siguiente = Qt::CTRL | Qt::Key_PageDown;
    const QKeyCombination anterior = Qt::CTRL | Qt::Key_PageUp;
    const QKeyCombination ultimo = Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown;
    const QKeyCombination primero = Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp;
    const QKeyCombination agregar = Qt::CTRL | Qt::Key_N;
    const QKeyCombination aceptar = Qt::CTRL | Qt::Key_S;
    const QKeyCombination cancelar = Qt::CTRL | Qt::Key_D;
    // F2 has no modifiers, so it is built from the key alone.
    const QKeyCombination modificar = QKeyCombination(Qt::Key_F2);
    const QKeyCombination x = QKeyCombination(Qt::Key_X);
    using L = QList<QKeyCombination>;
    QTest::newRow("siguiente") << L{siguiente} << 2 << navegando << "NOMBRE 2";
    QTest::newRow("último y anterior") << L{ultimo, anterior} << 2 << navegando << "NOMBRE 2";
    QTest::newRow("primero") << L{ultimo, primero} << 1 << navegando << "NOMBRE 1";
    // The default table has three rows, so moving past the last one stays on code 3.
    QTest::newRow("más allá del último") << L{ultimo, siguiente} << 3 << navegando << "NOMBRE 3";
    QTest::newRow("modificar y aceptar") << L{modificar, x, aceptar} << 1 << navegando << "NOMBRE 1X";
    QTest::newRow("modificar y cancelar") << L{modificar, x, cancelar} << 1 << navegando << "NOMBRE 1";
    // A new record has no code yet, and toInt turns the empty value into 0.
    QTest::newRow("agregar") << L{agregar} << 0 << int(Dataset::Estado::Insertando) << "";
}

void TestNavegadorDatos::teclas()
{
    QFETCH(QList<QKeyCombination>, teclas);
    QFETCH(int, codigo);
    QFETCH(int, estado);
    QFETCH(QString, nombre);
    TablaPrueba t;
    QWidget ventana;
    auto* capa = new QVBoxLayout(&ventana);
    // The field and the navigator are both bound to the same test table, so a key handled by the
    // navigator shows up in the field's record.
    auto* campo = new EdicionDatos(t.fuente(false), QStringLiteral("X_NOM"), &ventana);
    auto* n = new NavegadorDatos(t.fuente(false), &ventana);
    capa->addWidget(campo);
    capa->addWidget(n);
    ventana.show();
    // The window is made active because the shortcuts have to reach the navigator while the focus
    // stays in the field.
    QApplication::setActiveWindow(&ventana);
    QVERIFY(QTest::qWaitForWindowActive(&ventana));
    campo->setFocus();
    QVERIFY(campo->hasFocus());
    for (const auto& k : teclas) {
        // A plain X is typed at the end of the field's text; end(false) moves there without
        // selecting. This turns "NOMBRE 1" into "NOMBRE 1X".
        if (k.keyboardModifiers() == Qt::NoModifier && k.key() == Qt::Key_X) {
            campo->end(false);
            QTest::keyClicks(campo, QStringLiteral("X"));
        } else {
            QTest::keyClick(campo, k.key(), k.keyboardModifiers());
        }
    }
    Dataset& ds = t.tabla();
    QCOMPARE(int(ds.estado()), estado);
    QCOMPARE(ds.valor(QStringLiteral("C_COD")).toInt(), codigo);
    QCOMPARE(ds.texto(QStringLiteral("X_NOM")), nombre);
    // Every hint names its key.
    for (Boton b : NavegadorDatos::todos())
        QVERIFY2(n->ayuda(b).endsWith(
                     u'(' + NavegadorDatos::tecla(b).toString(QKeySequence::NativeText) + u')'),
                 qPrintable(n->ayuda(b)));
}

QTEST_MAIN(TestNavegadorDatos)
#include "test_navegador_datos.moc"

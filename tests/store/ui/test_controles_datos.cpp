#include "store/ui/casilla_datos.h"
#include "store/ui/combo_busqueda.h"
#include "store/ui/edicion_datos.h"
#include "store/ui/navegador_datos.h"
#include "tabla_prueba.h"

#include <QApplication>
#include <QDate>
#include <QTest>

using namespace kez;
using kez::prueba::TablaPrueba;

// Each control on one field of the fixture's first record (code 1:
// "NOMBRE 1", 02/01/2024, flag set, list key 2 "DOS").
class TestControlesDatos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cambioDelOperador_data();
    void cambioDelOperador();
    void textoCortadoAlAnchoYEnMayusculas();
    void fechaSeMuestraYSeEscribe();
    void fechaInvalidaAvisaYSeQueda();
    void fechaInvalidaNoSeGrabaConElTilde();
    void soloLecturaFijaEnTodoEstado();
    void numeroLimitadoAlAncho_data();
    void numeroLimitadoAlAncho();
    void mayusculasSoloAlEscribir();
    void siguenAlRegistro();
    void cancelarMuestraLoGuardado();
    void grabadoMuestraLoQueEscribieronLasReglas();
    void reabiertaTomaElAnchoNuevo();
    void listaPorTeclado_data();
    void listaPorTeclado();
};

namespace {

// What the operator does to each kind of control.
void operar(QWidget* control)
{
    if (auto* e = qobject_cast<EdicionDatos*>(control)) {
        e->selectAll();
        QTest::keyClicks(e, QStringLiteral("OTRO"));
    } else if (auto* c = qobject_cast<CasillaDatos*>(control)) {
        c->click();
    } else if (auto* c = qobject_cast<ComboBusqueda*>(control)) {
        QTest::keyClick(c, Qt::Key_Down);  // DOS -> TRES
    }
}

QString mostrado(QWidget* control)
{
    if (auto* e = qobject_cast<EdicionDatos*>(control))
        return e->text();
    if (auto* c = qobject_cast<CasillaDatos*>(control))
        return c->isChecked() ? QStringLiteral("marcada") : QStringLiteral("vacía");
    if (auto* c = qobject_cast<ComboBusqueda*>(control))
        return c->currentText();
    return {};
}

}  // namespace

void TestControlesDatos::cambioDelOperador_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("autoEdicion");
    QTest::addColumn<bool>("yaEditando");
    QTest::addColumn<bool>("cambia");

    for (const char* control : {"edicion", "casilla", "combo"}) {
        QTest::addRow("%s, se edita al escribir", control) << control << true << false << true;
        QTest::addRow("%s, no se edita al escribir", control) << control << false << false << false;
        QTest::addRow("%s, no se edita al escribir, ya editando", control)
            << control << false << true << true;
    }
}

void TestControlesDatos::cambioDelOperador()
{
    QFETCH(QString, control);
    QFETCH(bool, autoEdicion);
    QFETCH(bool, yaEditando);
    QFETCH(bool, cambia);

    TablaPrueba t;
    Dataset& ds = t.tabla();
    FuenteDatos* fuente = t.fuente(autoEdicion);
    QWidget ventana;
    QWidget* w = nullptr;
    QString campo;
    QVariant antes, despues;
    if (control == u"edicion") {
        w = new EdicionDatos(fuente, campo = QStringLiteral("X_NOM"), &ventana);
        antes = QStringLiteral("NOMBRE 1");
        despues = QStringLiteral("OTRO");
    } else if (control == u"casilla") {
        w = new CasillaDatos(fuente, campo = QStringLiteral("M_SI"), QStringLiteral("Sí"), &ventana);
        antes = true;
        despues = false;
    } else {
        auto* combo = new ComboBusqueda(fuente, campo = QStringLiteral("C_LISTA"), &ventana);
        combo->setLista(&t.lista(), QStringLiteral("C_LISTA"), QStringLiteral("X_LISTA"));
        w = combo;
        antes = 2;
        despues = 3;
    }
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    if (yaEditando)
        QVERIFY(ds.editar());
    const QString mostradoAntes = mostrado(w);

    operar(w);

    if (cambia) {
        QCOMPARE(ds.estado(), Dataset::Estado::Editando);
        QCOMPARE(ds.valor(campo).toString(), despues.toString());
        QVERIFY(mostrado(w) != mostradoAntes);
    } else {
        QCOMPARE(ds.estado(), Dataset::Estado::Navegando);
        QVERIFY(!ds.modificado());
        QCOMPARE(ds.valor(campo).toString(), antes.toString());
        QCOMPARE(mostrado(w), mostradoAntes);
    }
    QVERIFY(t.dialogos().mensajes.isEmpty());
}

void TestControlesDatos::textoCortadoAlAnchoYEnMayusculas()
{
    TablaPrueba t;
    EdicionDatos e(t.fuente(true), QStringLiteral("X_NOM"));
    e.setMayusculas(true);
    e.selectAll();
    QTest::keyClicks(&e, QStringLiteral("abcdefghijklmno"));
    QCOMPARE(e.text(), QStringLiteral("ABCDEFGHIJ"));
    QCOMPARE(t.tabla().valor(QStringLiteral("X_NOM")).toString(), QStringLiteral("ABCDEFGHIJ"));
    QVERIFY(t.tabla().post());
    QCOMPARE(t.tabla().texto(QStringLiteral("X_NOM")), QStringLiteral("ABCDEFGHIJ"));
}

void TestControlesDatos::fechaSeMuestraYSeEscribe()
{
    TablaPrueba t;
    EdicionDatos e(t.fuente(true), QStringLiteral("F_FEC"));
    QCOMPARE(e.text(), QStringLiteral("02/01/2024"));
    e.selectAll();
    QTest::keyClicks(&e, QStringLiteral("25/12/2023"));
    QCOMPARE(t.tabla().valor(QStringLiteral("F_FEC")).toDate(), QDate(2023, 12, 25));
    // Letters are not typed into a date.
    QTest::keyClicks(&e, QStringLiteral("x"));
    QCOMPARE(e.text(), QStringLiteral("25/12/2023"));
}

// A mistyped date is said once, keeps its text and keeps the cursor, so the
// operator corrects it instead of typing it again.
void TestControlesDatos::fechaInvalidaAvisaYSeQueda()
{
    TablaPrueba t;
    QWidget ventana;
    auto* e = new EdicionDatos(t.fuente(true), QStringLiteral("F_FEC"), &ventana);
    auto* otro = new EdicionDatos(t.fuente(true), QStringLiteral("X_NOM"), &ventana);
    otro->move(0, 40);
    ventana.show();
    QApplication::setActiveWindow(&ventana);
    QVERIFY(QTest::qWaitForWindowActive(&ventana));
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("31/02/2024"));
    QTest::keyClick(e, Qt::Key_Tab);
    QCoreApplication::processEvents();
    QCOMPARE(t.dialogos().textos(),
             QStringList{QStringLiteral("'31/02/2024' no es una fecha válida")});
    QVERIFY(t.tabla().valor(QStringLiteral("F_FEC")).isNull());
    QCOMPARE(e->text(), QStringLiteral("31/02/2024"));
    QTRY_COMPARE(ventana.focusWidget(), e);
    // Corrected, it is taken.
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("28/02/2024"));
    QTest::keyClick(e, Qt::Key_Tab);
    QCOMPARE(t.tabla().valor(QStringLiteral("F_FEC")).toDate(), QDate(2024, 2, 28));
    QCOMPARE(t.dialogos().mensajes.size(), 1);
}

// "Aceptar" pressed while a mistyped date is still in its field does not
// store the record without that date.
void TestControlesDatos::fechaInvalidaNoSeGrabaConElTilde()
{
    TablaPrueba t;
    QWidget ventana;
    auto* e = new EdicionDatos(t.fuente(false), QStringLiteral("F_FEC"), &ventana);
    auto* n = new NavegadorDatos(t.fuente(false), &ventana);
    n->move(0, 40);
    ventana.show();
    QApplication::setActiveWindow(&ventana);
    QVERIFY(QTest::qWaitForWindowActive(&ventana));
    QVERIFY(t.tabla().editar());
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("31/02/2024"));
    n->pulsar(NavegadorDatos::Boton::Aceptar);
    QCOMPARE(t.dialogos().textos(), QStringList{QStringLiteral("'31/02/2024' no es una fecha válida")});
    QCOMPARE(t.tabla().estado(), Dataset::Estado::Editando);
    QCOMPARE(e->text(), QStringLiteral("31/02/2024"));
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("01/03/2024"));
    n->pulsar(NavegadorDatos::Boton::Aceptar);
    QCOMPARE(t.tabla().estado(), Dataset::Estado::Navegando);
    QCOMPARE(t.tabla().valor(QStringLiteral("F_FEC")).toDate(), QDate(2024, 3, 1));
}

// A control made read-only stays so when the dataset edits or inserts.
void TestControlesDatos::soloLecturaFijaEnTodoEstado()
{
    TablaPrueba t;
    EdicionDatos e(t.fuente(true), QStringLiteral("X_NOM"));
    e.setSoloLectura(true);
    auto intentar = [&] {
        QVERIFY(e.isReadOnly());
        e.selectAll();
        QTest::keyClicks(&e, QStringLiteral("OTRO"));
        QVERIFY(e.text() != QStringLiteral("OTRO"));
        QVERIFY(t.tabla().texto(QStringLiteral("X_NOM")) != QStringLiteral("OTRO"));
    };
    intentar();
    QCOMPARE(t.tabla().estado(), Dataset::Estado::Navegando);
    QVERIFY(t.tabla().editar());
    intentar();
    t.tabla().cancelar();
    QVERIFY(t.tabla().insertar());
    intentar();
    t.tabla().cancelar();
    e.setSoloLectura(false);
    QVERIFY(t.tabla().editar());
    QVERIFY(!e.isReadOnly());
    t.tabla().cancelar();
}

void TestControlesDatos::numeroLimitadoAlAncho_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("tecleado");
    QTest::addColumn<QString>("queda");
    QTest::newRow("numérico de 8") << "C_COD" << "1234567890" << "12345678";
    QTest::newRow("entero de 4") << "C_LISTA" << "1234567" << "1234";
    QTest::newRow("entero de 4 con signo") << "C_LISTA" << "-12345" << "-123";
}

void TestControlesDatos::numeroLimitadoAlAncho()
{
    QFETCH(QString, campo);
    QFETCH(QString, tecleado);
    QFETCH(QString, queda);
    TablaPrueba t;
    EdicionDatos e(t.fuente(true), campo);
    e.selectAll();
    QTest::keyClicks(&e, tecleado);
    QCOMPARE(e.text(), queda);
    QCOMPARE(t.tabla().valor(campo).toString(), queda);
}

// A record written elsewhere in mixed case shows as it is stored (and sent)
// in an upper-case control, at once and after moving away and back; only
// what is typed turns to upper case.
void TestControlesDatos::mayusculasSoloAlEscribir()
{
    TablaPrueba t;
    QVERIFY(t.tabla().editar());
    t.tabla().setValor(QStringLiteral("X_NOM"), QStringLiteral("Buenos Ai"));
    QVERIFY(t.tabla().post());
    EdicionDatos e(t.fuente(false), QStringLiteral("X_NOM"));
    e.setMayusculas(true);
    QCOMPARE(e.text(), QStringLiteral("Buenos Ai"));
    QVERIFY(t.tabla().siguiente());
    QVERIFY(t.tabla().anterior());
    QCOMPARE(e.text(), QStringLiteral("Buenos Ai"));
    QVERIFY(t.tabla().editar());
    e.end(false);
    QTest::keyClicks(&e, QStringLiteral("r"));
    // Typing into it turns the whole field to upper case.
    QCOMPARE(t.tabla().texto(QStringLiteral("X_NOM")), QStringLiteral("BUENOS AIR"));
}

void TestControlesDatos::siguenAlRegistro()
{
    TablaPrueba t;
    EdicionDatos e(t.fuente(false), QStringLiteral("X_NOM"));
    CasillaDatos c(t.fuente(false), QStringLiteral("M_SI"));
    ComboBusqueda b(t.fuente(false), QStringLiteral("C_LISTA"));
    b.setLista(&t.lista(), QStringLiteral("C_LISTA"), QStringLiteral("X_LISTA"));
    QCOMPARE(b.count(), 3);

    QVERIFY(t.tabla().siguiente());
    QCOMPARE(e.text(), QStringLiteral("NOMBRE 2"));
    QVERIFY(!c.isChecked());
    QCOMPARE(b.currentText(), QStringLiteral("TRES"));

    // A change made by code shows at once.
    QVERIFY(t.tabla().editar());
    QVERIFY(e.isReadOnly() == false);
    t.tabla().setValor(QStringLiteral("C_LISTA"), 1);
    QCOMPARE(b.currentText(), QStringLiteral("UNO"));

    // A new row in the list table shows in the list.
    QVERIFY(t.lista().insertar());
    t.lista().setValor(QStringLiteral("C_LISTA"), 4);
    t.lista().setValor(QStringLiteral("X_LISTA"), QStringLiteral("CUATRO"));
    QVERIFY(t.lista().post());
    QCOMPARE(b.count(), 4);
    QCOMPARE(b.currentText(), QStringLiteral("UNO"));
}

void TestControlesDatos::cancelarMuestraLoGuardado()
{
    TablaPrueba t;
    EdicionDatos e(t.fuente(true), QStringLiteral("X_NOM"));
    e.selectAll();
    QTest::keyClicks(&e, QStringLiteral("NUEVO"));
    QCOMPARE(e.text(), QStringLiteral("NUEVO"));
    t.tabla().cancelar();
    QCOMPARE(e.text(), QStringLiteral("NOMBRE 1"));
    QCOMPARE(t.tabla().texto(QStringLiteral("X_NOM")), QStringLiteral("NOMBRE 1"));
}

// What the record rules write while posting (a number, a code) shows once
// the post is done, and the controls are read-only again.
void TestControlesDatos::grabadoMuestraLoQueEscribieronLasReglas()
{
    TablaPrueba t;
    t.tabla().antesPost = [](Dataset& d) {
        d.setValor(QStringLiteral("C_COD"), 77);
        d.setValor(QStringLiteral("X_NOM"), QStringLiteral("DE REGLA"));
        return true;
    };
    EdicionDatos codigo(t.fuente(false), QStringLiteral("C_COD"));
    EdicionDatos nombre(t.fuente(false), QStringLiteral("X_NOM"));
    EdicionDatos fecha(t.fuente(false), QStringLiteral("F_FEC"));
    CasillaDatos casilla(t.fuente(false), QStringLiteral("M_SI"));
    QVERIFY(t.tabla().insertar());
    QVERIFY(!nombre.isReadOnly());
    t.tabla().setValor(QStringLiteral("F_FEC"), QDate(2025, 3, 4));
    t.tabla().setValor(QStringLiteral("M_SI"), true);
    QVERIFY(t.tabla().post());
    QCOMPARE(codigo.text(), QStringLiteral("77"));
    QCOMPARE(nombre.text(), QStringLiteral("DE REGLA"));
    QCOMPARE(fecha.text(), QStringLiteral("04/03/2025"));
    QVERIFY(casilla.isChecked());
    QVERIFY(nombre.isReadOnly());
    QVERIFY(codigo.isReadOnly());
}

// A table closed and opened again on a widened store: the control takes the
// new width and shows the record.
void TestControlesDatos::reabiertaTomaElAnchoNuevo()
{
    TablaPrueba t;
    EdicionDatos e(t.fuente(true), QStringLiteral("X_NOM"));
    QCOMPARE(e.maxLength(), 10);
    t.tabla().cerrar();
    QCOMPARE(e.text(), QString());
    QVERIFY(e.isReadOnly());
    QVERIFY(t.sql(QStringLiteral("ALTER TABLE prueba RENAME COLUMN X_NOM TO X_VIEJO")));
    QVERIFY(t.sql(QStringLiteral("ALTER TABLE prueba ADD COLUMN X_NOM CHAR(30)")));
    QVERIFY(t.sql(QStringLiteral("UPDATE prueba SET X_NOM = X_VIEJO || ' LARGO'")));
    QVERIFY(t.tabla().abrir());
    QCOMPARE(e.maxLength(), 30);
    QCOMPARE(e.text(), QStringLiteral("NOMBRE 1 LARGO"));
    QVERIFY(!e.isReadOnly());
}

// Typed letters pick the first item they begin, accents and case aside; a
// pause starts a new search; Supr and backspace empty the field.
void TestControlesDatos::listaPorTeclado_data()
{
    QTest::addColumn<QStringList>("teclas");  // "⌫" backspace, "⌦" Supr, "…" a pause
    QTest::addColumn<QVariant>("clave");
    QTest::newRow("sin acento") << QStringList{"c", "o", "r"} << QVariant(4);
    QTest::newRow("con acento") << QStringList{"C", "ó"} << QVariant(4);
    QTest::newRow("más letras") << QStringList{"c", "o", "r", "r"} << QVariant(5);
    QTest::newRow("ninguno empieza así") << QStringList{"c", "x"} << QVariant(4);
    QTest::newRow("eñe") << QStringList{"n", "u", "n"} << QVariant(6);
    QTest::newRow("pausa") << QStringList{"d", "…", "t"} << QVariant(3);
    QTest::newRow("supr") << QStringList{"u", "⌦"} << QVariant();
    QTest::newRow("retroceso") << QStringList{"u", "⌫"} << QVariant();
}

void TestControlesDatos::listaPorTeclado()
{
    QFETCH(QStringList, teclas);
    QFETCH(QVariant, clave);
    TablaPrueba t;
    QVERIFY(t.sql(QStringLiteral("INSERT INTO lista VALUES (4, 'CÓRDOBA'), (5, 'CORRIENTES'), (6, 'ÑUÑOA')")));
    QVERIFY(t.lista().abrir());
    ComboBusqueda b(t.fuente(true), QStringLiteral("C_LISTA"));
    b.setLista(&t.lista(), QStringLiteral("C_LISTA"), QStringLiteral("X_LISTA"));
    QCOMPARE(b.count(), 6);
    const int intervalo = QApplication::keyboardInputInterval();
    // Far longer than any pause a loaded machine could put between two keys.
    QApplication::setKeyboardInputInterval(600000);
    for (const QString& k : teclas) {
        if (k == u"⌫")
            QTest::keyClick(&b, Qt::Key_Backspace);
        else if (k == u"⌦")
            QTest::keyClick(&b, Qt::Key_Delete);
        else if (k == u"…") {
            // The next key comes after the interval has passed.
            QApplication::setKeyboardInputInterval(0);
            QTest::qWait(5);
        } else {
            QTest::sendKeyEvent(QTest::Click, &b, Qt::Key_unknown, k, Qt::NoModifier);
            QApplication::setKeyboardInputInterval(600000);
        }
    }
    QApplication::setKeyboardInputInterval(intervalo);
    if (clave.isNull()) {
        QVERIFY(t.tabla().esNulo(QStringLiteral("C_LISTA")));
        QCOMPARE(b.currentIndex(), -1);
    } else {
        QCOMPARE(t.tabla().valor(QStringLiteral("C_LISTA")).toInt(), clave.toInt());
    }
}

QTEST_MAIN(TestControlesDatos)
#include "test_controles_datos.moc"

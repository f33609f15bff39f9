/*
 * Drives the access dialogs by simulated typing and clicks on a temporary store: the login window
 * TPedirClave, the change window TCambClave and the user administration window TFAdminUsu, each
 * over one ControlAcceso. Results are read from the widgets, from ControlAcceso and from the usu
 * dataset.
 */
#include "access/claves.h"
#include "access/control_acceso.h"
#include "access/ui/tfadminusu.h"
#include "access/ui/ventanas_acceso.h"
#include "store/ui/navegador_datos.h"
#include "tests/support/almacen_temporal.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

class TestVentanasAcceso : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void camposEnMinusculas()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        ControlAcceso c(a.dm());
        TPedirClave v(c, QStringLiteral("KEZ Regional"));
        QCOMPARE(v.windowTitle(), QStringLiteral("Control de Acceso"));
        // Typing is filtered: "ADMIN" becomes "admin", and "Ab-1 c" is lower-cased and loses the
        // hyphen and the blank to give "ab1c". Ten more keys on those 4 characters stop at 10.
        QTest::keyClicks(v.edUsuario, QStringLiteral("ADMIN"));
        QCOMPARE(v.edUsuario->text(), QStringLiteral("admin"));
        QTest::keyClicks(v.edClave, QStringLiteral("Ab-1 c"));
        QCOMPARE(v.edClave->text(), QStringLiteral("ab1c"));
        QTest::keyClicks(v.edClave, QStringLiteral("xxxxxxxxxx"));
        QCOMPARE(v.edClave->text().size(), 10);
        QCOMPARE(v.edClave->echoMode(), QLineEdit::Password);
    }

    void ingresoPorLaVentana()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        ControlAcceso c(a.dm());
        TPedirClave v(c, QStringLiteral("KEZ Regional"));
        v.show();
        // Two wrong tries stay below the count that closes the window. Each one clears only the
        // password and puts the focus there, keeping the user name.
        for (int i = 0; i < 2; ++i) {
            v.edUsuario->setText(QStringLiteral("admin"));
            v.edClave->setText(QStringLiteral("mal"));
            v.btAce->click();
            QVERIFY(v.isVisible());
            // The wrong password is gone and typing starts afresh there.
            QCOMPARE(v.edClave->text(), QString());
            QCOMPARE(v.focusWidget(), v.edClave);
            QCOMPARE(v.edUsuario->text(), QStringLiteral("admin"));
        }
        QTest::keyClicks(v.edClave, QStringLiteral("admin"));
        QCOMPARE(v.edClave->text(), QStringLiteral("admin"));
        v.btAce->click();
        // Acceptance closes the dialog with Accepted and marks the login on the shared
        // ControlAcceso.
        QCOMPARE(v.result(), int(QDialog::Accepted));
        QVERIFY(c.ingresoAceptado());

        TPedirClave otra(c, QStringLiteral("KEZ Regional"));
        otra.show();
        // A second window on the same ControlAcceso: after three wrong tries it is hidden and its
        // result is Rejected.
        for (int i = 0; i < 3; ++i) {
            otra.edUsuario->setText(QStringLiteral("admin"));
            otra.edClave->setText(QStringLiteral("mal"));
            otra.btAce->click();
        }
        QVERIFY(!otra.isVisible());
        QCOMPARE(otra.result(), int(QDialog::Rejected));
    }

    void cambioPorLaVentana()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        ControlAcceso c(a.dm());
        // The change window works on the user logged in here. A confirmation that differs keeps it
        // open; once it matches, the dialog is accepted and C_CLAVE holds a hash.
        c.iniciarIngreso();
        QCOMPARE(c.intentar(QStringLiteral("admin"), QStringLiteral("admin")), ControlAcceso::Ingreso::Aceptado);
        TCambClave v(c);
        QCOMPARE(v.windowTitle(), QStringLiteral("Cambiar Contraseña"));
        v.show();
        v.edActual->setText(QStringLiteral("admin"));
        v.edNueva->setText(QStringLiteral("nueva1"));
        v.edConfirmar->setText(QStringLiteral("otra"));
        v.btAce->click();
        QVERIFY(v.isVisible());
        v.edConfirmar->setText(QStringLiteral("nueva1"));
        v.btAce->click();
        QCOMPARE(v.result(), int(QDialog::Accepted));
        QVERIFY(a.dm().usu->localizar(QStringLiteral("C_LOGIN"), QStringLiteral("admin")));
        QVERIFY(esHashClave(a.dm().usu->texto(QStringLiteral("C_CLAVE"))));
    }

    void administracionDeUsuarios()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        ControlAcceso c(a.dm());
        TFAdminUsu v(a.dm(), c);
        v.show();
        QCOMPARE(v.windowTitle(), QStringLiteral("Administrar Usuarios"));
        QCOMPARE(v.grilla->model()->columnCount(), 2);
        QCOMPARE(v.grilla->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Usuario"));
        QCOMPARE(v.grilla->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Descripción"));
        // A new user starts without a password and logs in with its name.
        v.navegador->pulsar(NavegadorDatos::Boton::Insertar);
        // The new row is filled through the dataset and saved with the navigator's Aceptar, which
        // leaves the dataset in Navegando with C_CLAVE null.
        QVERIFY(a.dm().usu->setValor(QStringLiteral("C_LOGIN"), QStringLiteral("nuevo")));
        v.navegador->pulsar(NavegadorDatos::Boton::Aceptar);
        QCOMPARE(a.dm().usu->estado(), Dataset::Estado::Navegando);
        QVERIFY(a.dm().usu->esNulo(QStringLiteral("C_CLAVE")));
        c.iniciarIngreso();
        QCOMPARE(c.intentar(QStringLiteral("nuevo"), QStringLiteral("nuevo")), ControlAcceso::Ingreso::Aceptado);
        QVERIFY(c.cambiarClave(QStringLiteral("nuevo"), QStringLiteral("otra1"), QStringLiteral("otra1")));
        // btClave clears the password of the row the dataset is placed on, so nuevo is located
        // first.
        QVERIFY(a.dm().usu->localizar(QStringLiteral("C_LOGIN"), QStringLiteral("nuevo")));
        v.btClave->click();
        QVERIFY(a.dm().usu->esNulo(QStringLiteral("C_CLAVE")));
        v.btSalir->click();
        QVERIFY(!v.isVisible());
    }
};

QTEST_MAIN(TestVentanasAcceso)
#include "test_ventanas_acceso.moc"

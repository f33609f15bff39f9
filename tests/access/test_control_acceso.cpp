/*
 * Exercises ControlAcceso against a new temporary store for each test, checking logins, lock-out,
 * password changes and clearing. Users are added through the usu dataset or raw SQL. Each login
 * runs iniciarIngreso, then intentar. The tests then check the result, what the store's dialog
 * double recorded (texts, titles, beeps) and what C_CLAVE now holds in the database. An accepted
 * login is expected to rewrite an older scrambled or imported password as a hash. cambiarClave
 * needs a login already accepted.
 */
#include "access/claves.h"
#include "access/control_acceso.h"
#include "access/encrypt_it.h"
#include "tests/support/almacen_temporal.h"

#include <QSqlQuery>

#include <algorithm>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;
using Ingreso = ControlAcceso::Ingreso;

class TestControlAcceso : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;

    // Adds a user through the usu dataset; a null QVariant leaves C_CLAVE null. A failed QVERIFY
    // here returns only from this helper, but still marks the running test as failed.
    void usuario(const QString& login, const QVariant& clave)
    {
        Dataset* usu = a->dm().usu;
        QVERIFY(usu->insertar());
        usu->setValor(QStringLiteral("C_LOGIN"), login);
        usu->setValor(QStringLiteral("C_CLAVE"), clave);
        QVERIFY(usu->post());
    }
    // Reads C_CLAVE with plain SQL, past the dataset, so it sees exactly what was written. A
    // missing row yields the text "<no existe>", which is neither null nor a hash.
    QVariant claveGuardada(const QString& login)
    {
        QSqlQuery q(a->dm().db());
        q.prepare(QStringLiteral("SELECT C_CLAVE FROM usu WHERE C_LOGIN = ?"));
        q.addBindValue(login);
        if (!q.exec() || !q.next())
            return QStringLiteral("<no existe>");
        return q.value(0);
    }

private Q_SLOTS:
    void init()
    {
        // init and cleanup run around every test function and every data row, so each case starts
        // on a new store.
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
    }
    void cleanup() { a.reset(); }

    void sinClaveEntraConSuNombre()
    {
        // In the store crearTdm builds, admin is accepted with its own name as password, and
        // exactly one advice dialog suggests changing it.
        ControlAcceso c(a->dm());
        c.iniciarIngreso();
        QCOMPARE(c.intentar(QStringLiteral("admin"), QStringLiteral("admin")), Ingreso::Aceptado);
        QCOMPARE(c.UsuarioActual, QStringLiteral("admin"));
        QCOMPARE(a->dialogos().mensajes.size(), 1);
        QCOMPARE(a->dialogos().mensajes.first().texto,
                 QStringLiteral("Para mayor seguridad, conviene que cambie su contraseña"));
        QCOMPARE(a->dialogos().mensajes.first().titulo, QStringLiteral("Consejo"));
    }

    void tresFallosYDosFallosYAcierto()
    {
        usuario(QStringLiteral("juan"), hashClave(QStringLiteral("clave1")));
        ControlAcceso c(a->dm());
        c.iniciarIngreso();
        // A wrong password and an unknown user both give Rechazado with the same text. After these
        // two failures the third try can still be accepted.
        QCOMPARE(c.intentar(QStringLiteral("juan"), QStringLiteral("mal")), Ingreso::Rechazado);
        QCOMPARE(c.intentar(QStringLiteral("nadie"), QStringLiteral("x")), Ingreso::Rechazado);
        QCOMPARE(c.intentar(QStringLiteral("juan"), QStringLiteral("clave1")), Ingreso::Aceptado);
        QCOMPARE(a->dialogos().textos(), (QStringList{"Usuario y/o contraseña incorrectos",
                                                      "Usuario y/o contraseña incorrectos"}));
        a->dialogos().mensajes.clear();
        c.iniciarIngreso();
        // After the new iniciarIngreso, 'a' and 'b' are only rejected and 'c' is blocked, so the
        // first round's failures no longer count. The block adds a warning and one beep.
        QCOMPARE(c.intentar(QStringLiteral("juan"), QStringLiteral("a")), Ingreso::Rechazado);
        QCOMPARE(c.intentar(QStringLiteral("juan"), QStringLiteral("b")), Ingreso::Rechazado);
        QCOMPARE(c.intentar(QStringLiteral("juan"), QStringLiteral("c")), Ingreso::Bloqueado);
        QCOMPARE(a->dialogos().textos().last(), QStringLiteral("Intento de ingreso no autorizado"));
        QCOMPARE(a->dialogos().mensajes.last().titulo, QStringLiteral("Advertencia"));
        QCOMPARE(a->dialogos().pitidos, 1);
    }

    void nombreConMayusculasNoEntra()
    {
        usuario(QStringLiteral("Pedro"), QVariant());
        ControlAcceso c(a->dm());
        c.iniciarIngreso();
        // The window lower-cases what is typed: "pedro" never finds "Pedro".
        QCOMPARE(c.intentar(QStringLiteral("pedro"), QStringLiteral("pedro")), Ingreso::Rechazado);
    }

    void claveViejaSeReescribeComoHash()
    {
        // The user is stored in the older form Codificar gives with the store's key. A wrong try
        // leaves that form as it was. The right one replaces it with a hash that does not hold the
        // plain password, and the same password then logs in against the hash.
        const ClaveEscrambler k = a->dm().claveUsuarios();
        QVERIFY(k.m != 0);
        usuario(QStringLiteral("ana"), QString::fromLatin1(Codificar("vieja9", k)));
        ControlAcceso c(a->dm());
        c.iniciarIngreso();
        QCOMPARE(c.intentar(QStringLiteral("ana"), QStringLiteral("otra")), Ingreso::Rechazado);
        QVERIFY(!esHashClave(claveGuardada(QStringLiteral("ana")).toString()));
        QCOMPARE(c.intentar(QStringLiteral("ana"), QStringLiteral("vieja9")), Ingreso::Aceptado);
        const QString ahora = claveGuardada(QStringLiteral("ana")).toString();
        QVERIFY(esHashClave(ahora));
        QVERIFY(!ahora.contains(QStringLiteral("vieja9")));
        c.iniciarIngreso();
        QCOMPARE(c.intentar(QStringLiteral("ana"), QStringLiteral("vieja9")), Ingreso::Aceptado);
    }

    void nombreVacioNoEntra()
    {
        ControlAcceso c(a->dm());
        c.iniciarIngreso();
        QCOMPARE(c.intentar(QString(), QString()), Ingreso::Rechazado);
        QVERIFY(!c.ingresoAceptado());
    }

    // C_CLAVE of an imported installation: the field's exact bytes (any
    // byte value, padded with blanks or NULs), or the Windows-1252 text an
    // older import left without its trailing blanks.
    void claveImportadaExacta_data()
    {
        // forma chooses how rosa's C_CLAVE is written below. 0 and 1 pad the scrambled bytes to 10
        // with blanks or NULs; 2 stores them as Windows-1252 text trimmed of blanks.
        QTest::addColumn<int>("forma");
        QTest::newRow("bytes con blancos") << 0;
        QTest::newRow("bytes con NUL") << 1;
        QTest::newRow("texto 1252 recortado") << 2;
    }
    void claveImportadaExacta()
    {
        QFETCH(int, forma);
        const ClaveEscrambler k = a->dm().claveUsuarios();
        // A password whose scrambled form has bytes 0x80-0x9F and ends in a blank.
        QString clave;
        QByteArray cifrada;
        // Tries c0, c1, c2 and so on, stopping at the first that fits. Bytes 0x80-0x9F are where
        // Windows-1252 and Latin-1 read a byte differently. The limit of 10 keeps the padding
        // count 10 - size at zero or more.
        for (int n = 0; n < 200000 && clave.isEmpty(); ++n) {
            const QByteArray prueba = "c" + QByteArray::number(n);
            const QByteArray c = Codificar(prueba, k);
            const bool alto = std::any_of(c.cbegin(), c.cend(), [](char b) { return quint8(b) >= 0x80 && quint8(b) < 0xA0; });
            if (alto && c.endsWith(' ') && c.size() <= 10) {
                clave = QString::fromLatin1(prueba);
                cifrada = c;
            }
        }
        QVERIFY(!clave.isEmpty());
        QVariant guardada;
        switch (forma) {
        case 0: guardada = cifrada + QByteArray(10 - cifrada.size(), ' '); break;
        case 1: guardada = cifrada + QByteArray(10 - cifrada.size(), '\0'); break;
        // trimmed() also drops the blank the scrambled form ends in, so the stored text is shorter
        // than what Codificar gives.
        default: guardada = textoWindows1252(cifrada).trimmed(); break;
        }
        QSqlQuery q(a->dm().db());
        q.prepare(QStringLiteral("INSERT INTO usu (C_LOGIN, C_CLAVE) VALUES ('rosa', ?)"));
        q.addBindValue(guardada);
        QVERIFY(q.exec());
        ControlAcceso c(a->dm());
        c.iniciarIngreso();
        // An extra last character or a changed first character must still be rejected, so padding
        // or trimming never lets a near miss in. Only the exact password is accepted, and it is
        // then saved as a hash.
        QCOMPARE(c.intentar(QStringLiteral("rosa"), clave + u'x'), Ingreso::Rechazado);
        QCOMPARE(c.intentar(QStringLiteral("rosa"), QStringLiteral("x") + clave.mid(1)), Ingreso::Rechazado);
        QCOMPARE(c.intentar(QStringLiteral("rosa"), clave), Ingreso::Aceptado);
        QVERIFY(esHashClave(claveGuardada(QStringLiteral("rosa")).toString()));
    }

    void cambiosRechazados_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("nueva");
        QTest::addColumn<QString>("confirmacion");
        QTest::addColumn<QString>("mensaje");
        // Each row breaks one rule: wrong current password, new equal to current, empty new, or
        // confirmation differing. It gives the single message expected.
        QTest::newRow("actual incorrecta") << "mal" << "nueva1" << "nueva1" << "La contraseña actual es incorrecta";
        QTest::newRow("iguales") << "clave1" << "clave1" << "clave1" << "La contraseña actual y la nueva son iguales";
        QTest::newRow("vacía") << "clave1" << "" << "" << "La contraseña no puede ser vacía";
        QTest::newRow("no coinciden") << "clave1" << "nueva1" << "nueva2" << "Las nuevas contraseñas no coinciden";
    }
    void cambiosRechazados()
    {
        QFETCH(QString, actual);
        QFETCH(QString, nueva);
        QFETCH(QString, confirmacion);
        QFETCH(QString, mensaje);
        usuario(QStringLiteral("juan"), hashClave(QStringLiteral("clave1")));
        // Taken before the change, so the last check proves a rejected change writes nothing to
        // C_CLAVE.
        const QVariant antes = claveGuardada(QStringLiteral("juan"));
        ControlAcceso c(a->dm());
        c.iniciarIngreso();
        QCOMPARE(c.intentar(QStringLiteral("juan"), QStringLiteral("clave1")), Ingreso::Aceptado);
        a->dialogos().mensajes.clear();
        QVERIFY(!c.cambiarClave(actual, nueva, confirmacion));
        QCOMPARE(a->dialogos().textos(), QStringList{mensaje});
        QCOMPARE(a->dialogos().mensajes.first().titulo, QStringLiteral("Error"));
        QCOMPARE(claveGuardada(QStringLiteral("juan")), antes);
    }

    void cambioYLimpieza()
    {
        // With C_CLAVE null, juan logs in with his name. After the change that name is rejected
        // and only nueva1 works.
        usuario(QStringLiteral("juan"), QVariant());
        ControlAcceso c(a->dm());
        c.iniciarIngreso();
        QCOMPARE(c.intentar(QStringLiteral("juan"), QStringLiteral("juan")), Ingreso::Aceptado);
        a->dialogos().mensajes.clear();
        QVERIFY(c.cambiarClave(QStringLiteral("juan"), QStringLiteral("nueva1"), QStringLiteral("nueva1")));
        QCOMPARE(a->dialogos().textos(), QStringList{QStringLiteral("Se cambió la contraseña exitosamente")});
        QVERIFY(esHashClave(claveGuardada(QStringLiteral("juan")).toString()));
        c.iniciarIngreso();
        QCOMPARE(c.intentar(QStringLiteral("juan"), QStringLiteral("juan")), Ingreso::Rechazado);
        QCOMPARE(c.intentar(QStringLiteral("juan"), QStringLiteral("nueva1")), Ingreso::Aceptado);

        // "Limpiar Clave" asks first; No changes nothing.
        QVERIFY(a->dm().usu->localizar(QStringLiteral("C_LOGIN"), QStringLiteral("juan")));
        // The dialog double answers the first confirmation with this queued No. With the queue
        // empty, the second limpiarClave goes ahead and sets C_CLAVE null, and the name logs in
        // again.
        a->dialogos().respuestas.push_back(Dialogos::Respuesta::No);
        QVERIFY(!c.limpiarClave());
        QVERIFY(!claveGuardada(QStringLiteral("juan")).isNull());
        QVERIFY(c.limpiarClave());
        QVERIFY(claveGuardada(QStringLiteral("juan")).isNull());
        QCOMPARE(a->dialogos().mensajes.last().texto,
                 QStringLiteral("¿Está seguro que desea limpiar\rla contraseña de este usuario?"));
        QVERIFY(a->dialogos().mensajes.last().noPorDefecto);
        c.iniciarIngreso();
        QCOMPARE(c.intentar(QStringLiteral("juan"), QStringLiteral("juan")), Ingreso::Aceptado);
    }

    void cambioSinIngreso()
    {
        ControlAcceso c(a->dm());
        // With no accepted login there is no current user, so cambiarClave fails with only this
        // message, whatever passwords are given.
        QVERIFY(!c.cambiarClave(QString(), QStringLiteral("x1"), QStringLiteral("x1")));
        QCOMPARE(a->dialogos().textos(), QStringList{QStringLiteral("Error: usuario no encontrado")});
    }
};

QTEST_GUILESS_MAIN(TestControlAcceso)
#include "test_control_acceso.moc"

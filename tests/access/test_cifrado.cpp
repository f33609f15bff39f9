#include "access/claves.h"
#include "access/encrypt_it.h"

#include <QTemporaryDir>

#include <QTest>

using namespace kez;

class TestCifrado : public QObject {
    Q_OBJECT
    static constexpr ClaveEscrambler kClave{19269, 52845, 22719};

private Q_SLOTS:
    void escrambladorConCadaByte()
    {
        QByteArray todos;
        for (int b = 0; b < 256; ++b)
            todos.append(static_cast<char>(b));
        const QByteArray c = Codificar(todos, kClave);
        QCOMPARE(c.size(), 256);
        QVERIFY(c != todos);
        QCOMPARE(Decodificar(c, kClave), todos);
        for (int b = 0; b < 256; ++b) {
            const QByteArray uno(3, static_cast<char>(b));
            QCOMPARE(Decodificar(Codificar(uno, kClave), kClave), uno);
        }
        QCOMPARE(Codificar(QByteArray(), kClave), QByteArray());
        // Another key gives another text.
        QVERIFY(Codificar(todos, {1, 52845, 22719}) != c);
    }

    void escrambladorVectorConocido()
    {
        // Worked by hand: s = key; out = c ^ (s >> 8); s = (out + s) * M + A.
        const QByteArray c = Codificar(QByteArrayLiteral("ab"), {0x0100, 3, 5});
        // 'a' ^ 0x01 = 0x60; s = (0x60 + 0x100) * 3 + 5 = 0x425; 'b' ^ 0x04 = 0x66.
        QCOMPARE(c, QByteArray("\x60\x66"));
    }

    void hashesDeClave()
    {
        const QString h = hashClave(QStringLiteral("clave1"));
        QVERIFY(esHashClave(h));
        QVERIFY(!h.contains(QStringLiteral("clave1")));
        QVERIFY(h != hashClave(QStringLiteral("clave1")));  // salted
        QVERIFY(verificarHash(h, QStringLiteral("clave1")));
        QVERIFY(!verificarHash(h, QStringLiteral("clave2")));
        QVERIFY(!verificarHash(QStringLiteral("clave1"), QStringLiteral("clave1")));
    }

    void secretosLocales()
    {
        QTemporaryDir dir;
        SecretosLocales s(dir.path());
        QVERIFY(s.preparar());
        const QString c = s.cifrar(QStringLiteral("contraseña"), QStringLiteral("ctx"));
        QVERIFY(SecretosLocales::esCifrado(c));
        QVERIFY(!c.contains(QStringLiteral("contraseña")));
        QCOMPARE(s.descifrar(c, QStringLiteral("ctx")).value_or(QString()), QStringLiteral("contraseña"));
        QVERIFY(!s.descifrar(c, QStringLiteral("otro")));
        QString dañado = c;
        dañado[dañado.size() - 3] = dañado[dañado.size() - 3] == u'A' ? u'B' : u'A';
        QVERIFY(!s.descifrar(dañado, QStringLiteral("ctx")));
        QVERIFY(!s.descifrar(QStringLiteral("sb1:%%%"), QStringLiteral("ctx")));
        // The same key file opens it again; another installation's does not.
        SecretosLocales mismo(dir.path());
        QVERIFY(mismo.preparar());
        QVERIFY(mismo.descifrar(c, QStringLiteral("ctx")));
        QTemporaryDir otro;
        SecretosLocales ajeno(otro.path());
        QVERIFY(ajeno.preparar());
        QVERIFY(!ajeno.descifrar(c, QStringLiteral("ctx")));
    }

    void idaYVuelta_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("frase");
        QTest::newRow("simple") << "secreto1" << "proxyuser";
        QTest::newRow("acentos") << "contraseñá" << "usuario";
        QTest::newRow("frase vacía") << "abc" << "";
        QTest::newRow("largo") << QString(500, u'x') << "p";
    }
    void idaYVuelta()
    {
        QFETCH(QString, texto);
        QFETCH(QString, frase);
        const QString cifrado = CifrarTexto(texto, frase);
        QVERIFY(!cifrado.isEmpty());
        QVERIFY(!cifrado.contains(texto));
        QCOMPARE(DescifrarTexto(cifrado, frase), texto);
    }
    void dependeDeLaFrase()
    {
        const QString a = CifrarTexto(QStringLiteral("clave"), QStringLiteral("juan"));
        const QString b = CifrarTexto(QStringLiteral("clave"), QStringLiteral("pedro"));
        QVERIFY(a != b);
        QVERIFY(DescifrarTexto(a, QStringLiteral("pedro")) != QLatin1String("clave"));
    }
    void vectorConocido()
    {
        // RC4 keyed by the whole SHA-1 digest, then Base64, computed apart:
        // texts stored by the earlier program must stay readable.
        QCOMPARE(CifrarTexto(QStringLiteral("secreto1"), QStringLiteral("clave")),
                 QStringLiteral("ePT7aCKSAc4="));
        QCOMPARE(DescifrarTexto(QStringLiteral("ePT7aCKSAc4="), QStringLiteral("clave")),
                 QStringLiteral("secreto1"));
    }
    void vectorConEnie()
    {
        // The earlier program ciphered the Windows-1252 bytes of the text and
        // of the pass phrase (computed apart).
        QCOMPARE(CifrarTexto(QStringLiteral("contraseña"), QStringLiteral("muñoz")),
                 QStringLiteral("N5MX8wNFr5bquQ=="));
        QCOMPARE(DescifrarTexto(QStringLiteral("N5MX8wNFr5bquQ=="), QStringLiteral("muñoz")),
                 QStringLiteral("contraseña"));
    }
    void textoDaniadoDaVacio_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::newRow("vacío") << "";
        QTest::newRow("no base64") << "@@@###";
    }
    void textoDaniadoDaVacio()
    {
        QFETCH(QString, texto);
        QCOMPARE(DescifrarTexto(texto, QStringLiteral("x")), QString());
    }
};

QTEST_GUILESS_MAIN(TestCifrado)
#include "test_cifrado.moc"

#include "access/encrypt_it.h"

#include <QTest>

using namespace kez;

class TestCifrado : public QObject {
    Q_OBJECT
private Q_SLOTS:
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

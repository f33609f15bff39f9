#include "tests/support/almacen_temporal.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

class TestConfiguracion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void leerYGuardar()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        QCOMPARE(dm.LeerConfig(QStringLiteral("no_existe")), QString());
        QCOMPARE(dm.LeerConfigDef(QStringLiteral("no_existe"), QStringLiteral("def")),
                 QStringLiteral("def"));
        QCOMPARE(dm.LeerConfigDef(QStringLiteral("x_reg"), QStringLiteral("def")),
                 QStringLiteral("Oficina Regional de Demostración"));
        QVERIFY(dm.GuardarConfig(QStringLiteral("nueva"), QStringLiteral("uno")));
        QVERIFY(dm.GuardarConfig(QStringLiteral("nueva"), QStringLiteral("dos")));
        QCOMPARE(dm.LeerConfig(QStringLiteral("nueva")), QStringLiteral("dos"));
        QSqlQuery q(dm.db());
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM amb WHERE C_AMB = 'nueva'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        // Keys keep their case: the receipt's key is another row.
        QVERIFY(dm.GuardarConfig(QStringLiteral("NUEVA"), QStringLiteral("tres")));
        QCOMPARE(dm.LeerConfig(QStringLiteral("nueva")), QStringLiteral("dos"));
    }

    void leerNoMueveElRegistroActual()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        QVERIFY(dm.amb->localizar(QStringLiteral("C_AMB"), QStringLiteral("x_reg")));
        dm.LeerConfig(QStringLiteral("c_reg"));
        QCOMPARE(dm.amb->texto(QStringLiteral("C_AMB")), QStringLiteral("x_reg"));
    }

    void normalizacionAlArrancar_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("valor");   // empty: no row
        QTest::addColumn<QString>("queda");
        QTest::newRow("m_fecpago vacío") << "m_fecpago" << "" << "S";
        QTest::newRow("m_fecpago N queda") << "m_fecpago" << "N" << "N";
        QTest::newRow("m_fecpago x") << "m_fecpago" << "x" << "S";
        QTest::newRow("dias_fpago 0") << "dias_fpago" << "0" << "365";
        QTest::newRow("dias_fpago abc") << "dias_fpago" << "abc" << "365";
        QTest::newRow("dias_fpago -3") << "dias_fpago" << "-3" << "365";
        QTest::newRow("dias_fpago 30 queda") << "dias_fpago" << "30" << "30";
        QTest::newRow("m_domic x") << "m_domic" << "x" << "N";
        QTest::newRow("m_domic S queda") << "m_domic" << "S" << "S";
    }
    void normalizacionAlArrancar()
    {
        QFETCH(QString, clave);
        QFETCH(QString, valor);
        QFETCH(QString, queda);
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        if (valor.isEmpty())
            QVERIFY(a.sql(QStringLiteral("DELETE FROM amb WHERE C_AMB = '%1'").arg(clave)));
        else
            QVERIFY(a.sql(QStringLiteral("UPDATE amb SET x_amb = '%2' WHERE C_AMB = '%1'").arg(clave, valor)));
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().LeerConfig(clave), queda);
    }

    void banderasDeArranque()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        for (const auto& [k, v] : {std::pair{"m_segur", "S"}, {"m_impconfp", "S"}, {"m_nomi", "S"},
                                   {"m_obli_doc", "N"}, {"LiveScan", "Plano"}, {"max_contes", "abc"},
                                   {"m_domic", "S"}, {"m_chkdatbol", "N"}})
            QVERIFY(a.sql(QStringLiteral("UPDATE amb SET x_amb = '%2' WHERE C_AMB = '%1'")
                              .arg(QLatin1String(k), QLatin1String(v))));
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        QVERIFY(dm.LoginObligatorio);
        QVERIFY(dm.ImprimirConfP);
        QVERIFY(dm.EsNominativa);
        QVERIFY(!dm.DocObligatoria);
        QVERIFY(dm.ModoBiometrico);
        QCOMPARE(dm.MaxContestaciones, 1);
        QVERIFY(dm.EsDomiciliaria);
        QVERIFY(!dm.ChequearBoleta);
        QCOMPARE(dm.timerRecepcion.interval(), 5 * 60000);
    }

    void secretosViejosSeCifranAlArrancar_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("esperada");
        // Plain text of old releases, the complemented bytes, the RC4 text
        // keyed by the proxy user.
        // Clear texts long enough never to turn up inside the cipher text by chance.
        QTest::newRow("pop3Pass") << "pop3Pass" << "clavecorreo1" << "clavecorreo1";
        QString complementada;
        for (QChar c : QStringLiteral("otraclave22"))
            complementada += QChar(255 - c.unicode());
        QTest::newRow("pop3PwdE") << "pop3PwdE" << complementada << "otraclave22";
        // As the import reads the old field: its complemented bytes as
        // Windows-1252 text (0x9C is "œ", not U+009C).
        const QString letras = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
        QByteArray bytes = letras.toLatin1();
        for (char& b : bytes)
            b = static_cast<char>(255 - static_cast<unsigned char>(b));
        QTest::newRow("pop3PwdE importada") << "pop3PwdE" << textoWindows1252(bytes) << letras;
        QTest::newRow("proxy_pass") << "proxy_pass" << CifrarTexto(QStringLiteral("secretoproxy"), QStringLiteral("juan"))
                                    << "secretoproxy";
    }
    void secretosViejosSeCifranAlArrancar()
    {
        QFETCH(QString, clave);
        QFETCH(QString, valor);
        QFETCH(QString, esperada);
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().GuardarConfig(QStringLiteral("proxy_user"), QStringLiteral("juan")));
        QVERIFY(a.dm().GuardarConfig(clave, valor));
        a.cerrarTdm();
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        QCOMPARE(dm.LeerConfig(QStringLiteral("pop3Pass")), QString());
        const QString guardada = dm.LeerConfig(clave == QLatin1String("proxy_pass") ? clave : QStringLiteral("pop3PwdE"));
        QVERIFY(SecretosLocales::esCifrado(guardada));
        QVERIFY(!guardada.contains(esperada));
        QCOMPARE(clave == QLatin1String("proxy_pass") ? dm.ClaveProxy(QStringLiteral("juan")) : dm.ClaveCorreo(), esperada);
        QVERIFY(a.dialogos().mensajes.isEmpty());
    }

    void claveDelProxyAtadaAlUsuario()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        QVERIFY(dm.GuardarClaveProxy(QStringLiteral("juan"), QStringLiteral("clave1")));
        const QString deJuan = dm.LeerConfig(QStringLiteral("proxy_pass"));
        QCOMPARE(dm.ClaveProxy(QStringLiteral("juan")), QStringLiteral("clave1"));
        QCOMPARE(dm.ClaveProxy(QStringLiteral("pedro")), QString());
        QVERIFY(dm.GuardarClaveProxy(QStringLiteral("pedro"), QStringLiteral("clave1")));
        QVERIFY(dm.LeerConfig(QStringLiteral("proxy_pass")) != deJuan);
        QVERIFY(dm.GuardarClaveProxy(QStringLiteral("pedro"), QString()));
        QCOMPARE(dm.LeerConfig(QStringLiteral("proxy_pass")), QString());
        // The key file is this account's alone.
        const QFile::Permissions p = QFile::permissions(a.ruta(QStringLiteral("kez.clave")));
        QCOMPARE(p & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }

    void proxyViejoConEnie()
    {
        // RC4 over the Windows-1252 bytes of "contraseña" keyed by "muñoz"
        // (computed apart), as the earlier program stored it.
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().GuardarConfig(QStringLiteral("proxy_user"), QStringLiteral("muñoz")));
        QVERIFY(a.dm().GuardarConfig(QStringLiteral("proxy_pass"), QStringLiteral("N5MX8wNFr5bquQ==")));
        a.cerrarTdm();
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().ClaveProxy(QStringLiteral("muñoz")), QStringLiteral("contraseña"));
    }

    // An installation whose settings column is 20 wide: an enciphered
    // password is far longer, and is never stored cut.
    void secretosNoSeRecortan()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        QVERIFY(a.sql(QStringLiteral("CREATE TABLE amb_vieja AS SELECT * FROM amb")));
        QVERIFY(a.sql(QStringLiteral("DROP TABLE amb")));
        QVERIFY(a.sql(QStringLiteral("CREATE TABLE amb (C_AMB CHAR(20), x_amb CHAR(20))")));
        QVERIFY(a.sql(QStringLiteral("INSERT INTO amb SELECT C_AMB, x_amb FROM amb_vieja")));
        QVERIFY(a.sql(QStringLiteral("DROP TABLE amb_vieja")));
        QVERIFY(a.sql(QStringLiteral("INSERT INTO amb VALUES ('pop3Pass', 'unaclavedecorreo')")));
        QVERIFY(a.sql(QStringLiteral("DROP TABLE usu")));
        QVERIFY(a.sql(QStringLiteral("CREATE TABLE usu (C_LOGIN CHAR(10), X_USU CHAR(80), C_CLAVE CHAR(12))")));
        QVERIFY2(a.crearTdm(), qPrintable(a.dialogos().textos().join(u'|')));
        Tdm& dm = a.dm();
        QCOMPARE(dm.amb->ancho(QStringLiteral("x_amb")), 254);
        QCOMPARE(dm.usu->ancho(QStringLiteral("C_CLAVE")), 128);
        QCOMPARE(dm.ClaveCorreo(), QStringLiteral("unaclavedecorreo"));
        QCOMPARE(dm.LeerConfig(QStringLiteral("pop3Pass")), QString());
        // Too long even for the widened column: refused, said, the old one kept.
        QVERIFY(!dm.GuardarClaveCorreo(QString(300, u'k')));
        QCOMPARE(a.dialogos().mensajes.size(), 1);
        QVERIFY2(a.dialogos().textos().first().startsWith(QStringLiteral("No se pudo guardar la contraseña: ")),
                 qPrintable(a.dialogos().textos().first()));
        QCOMPARE(dm.ClaveCorreo(), QStringLiteral("unaclavedecorreo"));
    }

    void archivoDeClaveVacioSeReemplaza()
    {
        AlmacenTemporal a;
        QFile(a.ruta(QStringLiteral("kez.clave"))).open(QIODevice::WriteOnly);
        QFile(a.ruta(QStringLiteral("kez.clave.tmp"))).open(QIODevice::WriteOnly);
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().GuardarClaveCorreo(QStringLiteral("secreta")));
        QCOMPARE(a.dm().ClaveCorreo(), QStringLiteral("secreta"));
        QCOMPARE(QFileInfo(a.ruta(QStringLiteral("kez.clave"))).size(), 32);
        QVERIFY(!QFile::exists(a.ruta(QStringLiteral("kez.clave.tmp"))));
    }

    void sinArchivoDeClaveLaClaveNoSeLee()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().GuardarClaveCorreo(QStringLiteral("secreta")));
        a.cerrarTdm();
        QVERIFY(QFile::remove(a.ruta(QStringLiteral("kez.clave"))));
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().ClaveCorreo(), QString());
    }

    // A store brought without its key: its secrets read as empty, and the
    // operator is told to enter them again.
    void almacenSinSuClaveAvisa()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().GuardarClaveCorreo(QStringLiteral("secreto1")));
        QVERIFY(a.dm().GuardarConfig(QStringLiteral("proxy_user"), QStringLiteral("juan")));
        QVERIFY(a.dm().GuardarClaveProxy(QStringLiteral("juan"), QStringLiteral("secreto2")));
        a.cerrarTdm();
        QVERIFY(QFile::remove(a.ruta(QStringLiteral("kez.clave"))));
        QVERIFY(a.crearTdm());
        const QStringList t = a.dialogos().textos();
        QCOMPARE(t.size(), 1);
        QVERIFY2(t.first().contains(QStringLiteral("Vuelva a ingresarlas:\rla del correo")), qPrintable(t.first()));
        QVERIFY2(t.first().contains(QStringLiteral("la del proxy")), qPrintable(t.first()));
        QCOMPARE(a.dm().ClaveCorreo(), QString());
        // Entered again, they read; the next start says nothing.
        QVERIFY(a.dm().GuardarClaveCorreo(QStringLiteral("secreto1")));
        QVERIFY(a.dm().GuardarClaveProxy(QStringLiteral("juan"), QStringLiteral("secreto2")));
        a.cerrarTdm();
        a.dialogos().mensajes.clear();
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dialogos().textos(), QStringList());
        QCOMPARE(a.dm().ClaveCorreo(), QStringLiteral("secreto1"));
    }

    // Only a key file that is not there is made anew: one that cannot be
    // read is reported and left as it is.
    void claveIlegibleNoSeReemplaza()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().GuardarClaveCorreo(QStringLiteral("secreto1")));
        a.cerrarTdm();
        const QString clave = a.ruta(QStringLiteral("kez.clave"));
        QVERIFY(QFile::rename(clave, clave + QStringLiteral(".real")));
        QVERIFY(QFile::link(QStringLiteral("kez.clave"), clave));  // a link to itself never opens
        QVERIFY(a.crearTdm());
        const QStringList t = a.dialogos().textos();
        QCOMPARE(t.size(), 1);
        QVERIFY2(t.first().startsWith(QStringLiteral("No se puede leer el archivo de clave kez.clave: ")), qPrintable(t.first()));
        QCOMPARE(a.dialogos().mensajes.first().tipo, Dialogos::Tipo::Error);
        // As a reception or the mail window would read it.
        QCOMPARE(a.dm().ClaveCorreo(), QString());
        QVERIFY(!a.dm().GuardarClaveCorreo(QStringLiteral("otra")));
        QVERIFY(QFileInfo(clave).isSymLink());
        // Mended, the secret is there.
        a.cerrarTdm();
        QVERIFY(QFile::remove(clave));
        QVERIFY(QFile::rename(clave + QStringLiteral(".real"), clave));
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().ClaveCorreo(), QStringLiteral("secreto1"));
    }
};

QTEST_GUILESS_MAIN(TestConfiguracion)
#include "test_configuracion.moc"

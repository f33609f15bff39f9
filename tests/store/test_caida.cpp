#include "tests/support/almacen_temporal.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <csignal>

using namespace kez;
using kez::prueba::AlmacenTemporal;

namespace {

// SIGKILL to a child still running. A process that has ended has no id
// (0), and kill(0) would take the whole process group, the test runner
// with it; one that has ended but not been reaped yet keeps its id.
void matar(QProcess& hijo)
{
    const qint64 pid = hijo.processId();
    if (hijo.state() == QProcess::Running && pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// The token a file or a record carries: "T<pid>-<n>".
QByteArray tokenDe(const QByteArray& texto)
{
    static const QRegularExpression re(QStringLiteral("^(T\\d+-\\d+)"));
    const auto m = re.match(QString::fromLatin1(texto.left(40)));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

QByteArray cabeza(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.read(64) : QByteArray();
}

}  // namespace

// A process killed at any moment while posting and deleting requests with
// working copies leaves a store that passes its integrity check, holds
// every request it reported as stored and no half-written one; every
// request's files are its own (never a given-back number's), and no
// working copy is lost.
class TestCaida : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matarMientrasGuarda()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        QHash<int, QByteArray> confirmados;  // number -> token
        QSet<QByteArray> anunciados;
        QSet<int> borrados, borrando;
        auto* azar = QRandomGenerator::global();
        for (int ronda = 0; ronda < 12; ++ronda) {
            QProcess hijo;
            hijo.start(QStringLiteral(KEZ_ESCRITOR), {a.carpeta()});
            QVERIFY(hijo.waitForStarted());
            QByteArray salida;
            while (!salida.contains("listo\n")) {
                QVERIFY2(hijo.waitForReadyRead(20000), "el escritor no arrancó");
                salida += hijo.readAllStandardOutput();
            }
            // At least one request per round, however loaded the machine;
            // then a kill at a random moment of the cycle.
            static const QRegularExpression guardado(QStringLiteral("\n\\d+ T"));
            while (!guardado.match(QString::fromLatin1(salida)).hasMatch()) {
                QVERIFY2(hijo.waitForReadyRead(20000), "el escritor no guarda");
                salida += hijo.readAllStandardOutput();
            }
            QTest::qWait(static_cast<int>(azar->bounded(150)));
            matar(hijo);
            // It may have ended before the kill.
            QVERIFY(hijo.state() == QProcess::NotRunning || hijo.waitForFinished());
            salida += hijo.readAllStandardOutput();
            for (const QByteArray& linea : salida.split('\n')) {
                const QList<QByteArray> partes = linea.split(' ');
                bool ok = false;
                if (partes.size() == 2 && partes[0] == "copias")
                    anunciados.insert(partes[1]);
                else if (partes.size() == 2 && partes[0] == "borrado")
                    borrados.insert(partes[1].toInt());
                else if (partes.size() == 2 && partes[0] == "borrando")
                    borrando.insert(partes[1].toInt());
                else if (partes.size() == 2 && (partes[0].toInt(&ok), ok))
                    confirmados.insert(partes[0].toInt(), partes[1]);
            }

            // The next start checks the store (no clean close was noted),
            // finishes what committed rows left to do with their files, and
            // keeps the copies of a request that never committed.
            QVERIFY2(a.crearTdm(), qPrintable(a.dialogos().textos().join(u'|')));
            for (const QString& t : a.dialogos().textos())
                QVERIFY2(t.startsWith(QStringLiteral("El programa no se cerró correctamente")), qPrintable(t));
            QSqlQuery q(a.dm().db());
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
            QVERIFY(q.exec(QStringLiteral(
                "SELECT COUNT(*) FROM ped WHERE C_PED IS NULL OR X_APE1 <> 'APELLIDO' "
                "OR X_NOM1 IS NULL OR length(X_OBS) <> 200 OR X_DOM IS NULL")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 0);
            QHash<int, QByteArray> guardados;
            QVERIFY(q.exec(QStringLiteral("SELECT C_PED, X_OBS FROM ped")));
            while (q.next())
                guardados.insert(q.value(0).toInt(), tokenDe(q.value(1).toString().toLatin1()));
            for (auto it = confirmados.cbegin(); it != confirmados.cend(); ++it) {
                if (borrados.contains(it.key())) {
                    QVERIFY2(!guardados.contains(it.key()), qPrintable(QStringLiteral("volvió el pedido %1").arg(it.key())));
                    continue;
                }
                // Killed while deleting: either outcome, but whole (checked below).
                if (borrando.contains(it.key()) && !guardados.contains(it.key()))
                    continue;
                QVERIFY2(guardados.contains(it.key()), qPrintable(QStringLiteral("falta el pedido %1").arg(it.key())));
                QCOMPARE(guardados.value(it.key()), it.value());
            }
            // Numbers are never handed out twice.
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT C_PED) FROM ped")) && q.next());
            QCOMPARE(q.value(0).toInt(), q.value(1).toInt());
            QVERIFY(q.exec(QStringLiteral("SELECT N_SEC FROM sec WHERE C_SEC = 'ped'")) && q.next());
            QVERIFY(q.value(0).toInt() >= (guardados.isEmpty() ? 0 : *std::max_element(guardados.keyBegin(), guardados.keyEnd())));
            // Aliases go with their request.
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM sup WHERE C_PED NOT IN (SELECT C_PED FROM ped)")) && q.next());
            QCOMPARE(q.value(0).toInt(), 0);

            // Every stored request has its own files, and only its own.
            QSet<QByteArray> hallados;
            for (auto it = guardados.cbegin(); it != guardados.cend(); ++it) {
                hallados.insert(it.value());
                for (const char* prefijo : {"z", "d"}) {
                    const QString nombre = QStringLiteral("%1%2.12").arg(QLatin1String(prefijo)).arg(it.key());
                    QVERIFY2(QFile::exists(a.ruta(nombre)), qPrintable(QStringLiteral("falta %1").arg(nombre)));
                    QCOMPARE(tokenDe(cabeza(a.ruta(nombre))), it.value());
                }
            }
            const QStringList archivos = QDir(a.carpeta()).entryList({QStringLiteral("*.12")}, QDir::Files);
            for (const QString& nombre : archivos) {
                const int numero = nombre.mid(1, nombre.indexOf(u'.') - 1).toInt();
                const QByteArray token = tokenDe(cabeza(a.ruta(nombre)));
                if (guardados.contains(numero))
                    continue;  // checked above
                // A deleted request keeps only its documents file.
                QVERIFY2(nombre.startsWith(u'd'), qPrintable(QStringLiteral("%1 sin su pedido").arg(nombre)));
                QVERIFY2(confirmados.contains(numero), qPrintable(QStringLiteral("%1 sin su pedido").arg(nombre)));
                QCOMPARE(token, confirmados.value(numero));
                hallados.insert(token);
            }
            // No working copy is lost: it is a request's file or was kept.
            QDirIterator rescatados(a.ruta(QStringLiteral("recuperados")), QDir::Files, QDirIterator::Subdirectories);
            while (rescatados.hasNext())
                hallados.insert(tokenDe(cabeza(rescatados.next())));
            for (const QByteArray& t : std::as_const(anunciados))
                QVERIFY2(hallados.contains(t), qPrintable(QStringLiteral("se perdieron las copias de %1").arg(QString::fromLatin1(t))));
            a.cerrarTdm(false);
        }
        QVERIFY(confirmados.size() >= 12);
        QVERIFY(!borrados.isEmpty());
    }

    // A process killed at any moment of its clean close (checkpoint, backup,
    // its check, the rename, the note) leaves a backup that reads whole and
    // holds either the store of the close before or the one being closed;
    // a close that ended leaves the backup of that close.
    void matarMientrasCopia()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        // Big enough for the copy to take a while.
        QSqlQuery llenar(a.dm().db());
        QVERIFY(llenar.exec(QStringLiteral(
            "INSERT INTO ped (C_PED, X_APE1, X_NOM1, X_OBS, C_ORG) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
            "SELECT 100000 + i, 'APELLIDO', 'NOMBRE', printf('%0200d', i), 1 FROM n")));
        QVERIFY(a.dm().GuardarConfig(QStringLiteral("kez_prueba"), QStringLiteral("inicial")));
        a.cerrarTdm();
        const QString copia = a.ruta(QStringLiteral("kez.sqlite.bak"));
        auto leerCopia = [&](QString* valor) {
            const QString conexion = QStringLiteral("copia");
            bool bien = false;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexion);
                db.setDatabaseName(copia);
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
                QSqlQuery q(db);
                bien = db.open() && q.exec(QStringLiteral("PRAGMA quick_check")) && q.next()
                       && q.value(0).toString() == QLatin1String("ok")
                       && q.exec(QStringLiteral("SELECT COUNT(*) FROM ped")) && q.next() && q.value(0).toInt() == 40000
                       && q.exec(QStringLiteral("SELECT x_amb FROM amb WHERE C_AMB = 'kez_prueba'")) && q.next();
                if (bien)
                    *valor = q.value(0).toString();
            }
            QSqlDatabase::removeDatabase(conexion);
            return bien;
        };
        QString enCopia;
        QVERIFY(leerCopia(&enCopia));
        QCOMPARE(enCopia, QStringLiteral("inicial"));
        auto* azar = QRandomGenerator::global();
        int muertos = 0;
        qint64 duracion = 0;  // of a whole close, from a round left to finish
        for (int ronda = 0; ronda < 12; ++ronda) {
            QProcess hijo;
            hijo.start(QStringLiteral(KEZ_ESCRITOR), {a.carpeta(), QStringLiteral("cerrar")});
            QVERIFY(hijo.waitForStarted());
            QByteArray salida;
            while (!salida.contains("cerrando\n")) {
                QVERIFY2(hijo.waitForReadyRead(20000), "el escritor no llegó al cierre");
                salida += hijo.readAllStandardOutput();
            }
            QElapsedTimer reloj;
            reloj.start();
            const QString propio = QString::number(hijo.processId());
            // Every fourth close is left to finish (and timed); the others
            // are cut at any moment of one.
            if (ronda % 4 != 0) {
                QTest::qWait(static_cast<int>(azar->bounded(std::max<qint64>(1, duracion * 11 / 10))));
                matar(hijo);
            }
            QVERIFY(hijo.state() == QProcess::NotRunning || hijo.waitForFinished(120000));
            salida += hijo.readAllStandardOutput();
            const bool termino = salida.contains("cerrado\n");
            if (ronda % 4 == 0) {
                QVERIFY(termino);
                duracion = reloj.elapsed();
            }
            muertos += termino ? 0 : 1;
            const QString antes = enCopia;
            QVERIFY2(leerCopia(&enCopia), qPrintable(QStringLiteral("ronda %1: la copia no se puede leer").arg(ronda)));
            if (termino)
                QCOMPARE(enCopia, propio);
            else
                QVERIFY2(enCopia == antes || enCopia == propio, qPrintable(enCopia));
        }
        QVERIFY(muertos > 0);
        // The store itself came through every cut as well.
        QVERIFY(a.crearTdm());
        QSqlQuery q(a.dm().db());
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        a.cerrarTdm();
    }
};

QTEST_GUILESS_MAIN(TestCaida)
#include "test_caida.moc"

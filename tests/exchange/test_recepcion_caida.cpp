// The reception killed (SIGKILL) at random moments of a pass over fifty
// answers, again and again, as the program runs it: a process of its own
// ticking the program's reception timer over the real servers. After every
// death and every restart each answer counts once in effect, and no message
// has left the mailbox before its effect was stored.
#include "oficina_prueba.h"
#include "servidores_correo.h"
#include "tests/exchange/ayudas_intercambio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <algorithm>

using namespace kez;
using namespace kez::prueba;

namespace {

// Each request gets its CONFIRMO and then its answer with the image: an
// old CONFIRMO applied again after the answer would take the request back.
constexpr int kPedidos = 25;
constexpr int kMuertes = 12;

QByteArray N(int n) { return QByteArray::number(n); }
QByteArray datos(int pedido, bool contestacion)
{
    return "[DATA]\r\nc_ped=" + N(pedido) + "\r\nc_reg=12\r\nn_expe=" + N((contestacion ? 1000 : 500) + pedido)
           + "\r\nc_est=" + (contestacion ? "C" : "T") + "\r\n";
}
QByteArray imagen(int pedido) { return QByteArray("II*\0", 4) + "contestacion del pedido " + N(pedido); }

struct EnBuzon {
    QByteArray crudo;
    bool leido = false;
};

struct Pedido {
    QString estado;
    qlonglong expediente = 0;
    bool contestado = false;
    bool conFecha = false;
};

}  // namespace

class TestRecepcionCaida : public QObject {
    Q_OBJECT
    std::unique_ptr<ServidoresCorreo> srv;

    // The inbox as files: what the server still holds, and whether it is
    // marked read and no longer being taken (the desktop route's "done").
    // Dovecot writes keywords into the file names as letters from a, in
    // the order of its dovecot-keywords file.
    QList<EnBuzon> bandeja() const
    {
        QList<EnBuzon> r;
        const QString base = srv->carpeta() + QStringLiteral("/mail/oficina/Maildir/");
        QChar enCurso;
        QFile claves(base + QStringLiteral("dovecot-keywords"));
        if (claves.open(QIODevice::ReadOnly))
            for (const QByteArray& l : claves.readAll().split('\n')) {
                const QList<QByteArray> partes = l.trimmed().split(' ');
                if (partes.size() == 2 && partes[1] == "$KezEnCurso")
                    enCurso = QChar(u'a' + partes[0].toInt());
            }
        for (const char* sub : {"new", "cur"}) {
            QDir d(base + QString::fromLatin1(sub));
            for (const QString& f : d.entryList(QDir::Files, QDir::Name)) {
                QFile a(d.filePath(f));
                if (!a.open(QIODevice::ReadOnly))
                    continue;
                const qsizetype i = f.indexOf(QStringLiteral(":2,"));
                const QString banderas = i >= 0 ? f.mid(i + 3) : QString();
                r.append({a.readAll(), banderas.contains(u'S') && (enCurso.isNull() || !banderas.contains(enCurso))});
            }
        }
        return r;
    }

    static QMap<int, Pedido> pedidos(const QString& archivo)
    {
        QMap<int, Pedido> r;
        const QString nombre = QStringLiteral("caida_lectura");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
            db.setDatabaseName(archivo);
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT C_PED, C_EST, N_EXPE, M_CONTESTA, F_CON FROM ped"));
                while (q.next())
                    r.insert(q.value(0).toInt(), {q.value(1).toString(), q.value(2).toLongLong(),
                                                  q.value(3).toBool(), !q.value(4).isNull()});
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(nombre);
        return r;
    }

    // Every answer gone from the inbox, or marked read there, has its
    // effect in the store. Empty when it holds.
    QString comprobar(const QList<EnBuzon>& buzon, const QMap<int, Pedido>& ped) const
    {
        for (int p = 1; p <= kPedidos; ++p)
            for (bool contestacion : {false, true}) {
                const QByteArray marca = datos(p, contestacion).toBase64();
                bool pendiente = false;
                for (const EnBuzon& m : buzon)
                    if (m.crudo.contains(marca) && !m.leido)
                        pendiente = true;
                if (pendiente)
                    continue;
                const Pedido e = ped.value(p);
                const bool bien = contestacion ? e.estado == QLatin1String("C") && e.expediente == 1000 + p
                                               : e.estado == QLatin1String("C") || e.estado == QLatin1String("T");
                if (!bien)
                    return QStringLiteral("%1 del pedido %2 ya no espera en el buzón y el pedido está en \"%3\" "
                                          "con expediente %4")
                        .arg(contestacion ? QStringLiteral("La contestación") : QStringLiteral("El CONFIRMO"))
                        .arg(p)
                        .arg(e.estado)
                        .arg(e.expediente);
            }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        srv = std::make_unique<ServidoresCorreo>(false);
        QVERIFY2(srv->listo(), qPrintable(srv->error()));
    }
    void cleanupTestCase() { srv.reset(); }

    void muerteEnMitadDeLaPasada_data()
    {
        QTest::addColumn<QString>("usaOutlook");
        QTest::newRow("cuenta propia") << "N";
        QTest::newRow("buzón del escritorio") << "S";
    }
    void muerteEnMitadDeLaPasada()
    {
        QFETCH(QString, usaOutlook);
        srv->vaciar(QStringLiteral("oficina"));
        Oficina of;
        QVERIFY(of.crear());
        // Nothing is sent on this path; the check of the account wants an
        // SMTP port all the same.
        of.configurar(*srv, {{"usaOutlook", usaOutlook}, {"smtpPort", "25"}, {"max_contes", "100"}});
        Tdm& dm = of.dm();
        for (int p = 1; p <= kPedidos; ++p) {
            QVERIFY(of.almacen.insertarPedidoCompleto());
            dm.PostAutorizado = true;
            QVERIFY(dm.ped->post());
            dm.PostAutorizado = false;
        }
        QVERIFY(ejecutarSql(dm, QStringLiteral("UPDATE ped SET C_REG = 12, M_ENVIADO = 1, C_EST = 'E'")));
        of.almacen.cerrarTdm();
        const QString base = of.almacen.ruta(QStringLiteral("kez.sqlite"));
        QMap<int, Pedido> ped = pedidos(base);
        QCOMPARE(ped.size(), kPedidos);
        QCOMPARE(ped.firstKey(), 1);
        QCOMPARE(ped.lastKey(), kPedidos);

        for (int p = 1; p <= kPedidos; ++p) {
            QVERIFY(srv->entregar(QStringLiteral("oficina"),
                                  mensajeConAdjuntos(QStringLiteral("CONFIRMO"), {{QStringLiteral("resp.dat"), datos(p, false)}})));
            QVERIFY(srv->entregar(QStringLiteral("oficina"),
                                  mensajeConAdjuntos(QStringLiteral("CONTESTACION"),
                                                     {{QStringLiteral("resp.dat"), datos(p, true)},
                                                      {QStringLiteral("resp.tif"), imagen(p)}})));
        }
        QCOMPARE(bandeja().size(), 2 * kPedidos);

        const quint32 semilla = qEnvironmentVariableIsSet("KEZ_SEMILLA")
                                    ? qEnvironmentVariableIntValue("KEZ_SEMILLA")
                                    : QRandomGenerator::global()->generate();
        qInfo("semilla %u (KEZ_SEMILLA la repite)", semilla);
        QRandomGenerator azar(semilla);
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        // Three deaths in four come when the pass has taken a random number
        // of answers, up to 15 ms later (between a post and its
        // deletion, within a transfer, within a post); the fourth at a
        // random moment from the start (within the data module's creation).
        const auto pendientes = [this] {
            const QList<EnBuzon> b = bandeja();
            return static_cast<int>(std::count_if(b.begin(), b.end(), [](const EnBuzon& m) { return !m.leido; }));
        };
        int muertes = 0, conAvance = 0, completas = 0;
        for (int ronda = 0; ronda < kMuertes + 10 && (pendientes() > 0 || completas == 0); ++ronda) {
            const int antes = pendientes();
            QProcess pasada;
            pasada.setProcessEnvironment(entorno);
            pasada.start(QStringLiteral(KEZ_PASADA), {of.almacen.carpeta()});
            QVERIFY(pasada.waitForStarted());
            const bool matar = muertes < kMuertes;
            const bool alAzar = muertes % 4 == 3;
            const int meta = std::max(0, antes - 1 - static_cast<int>(azar.bounded(6)));
            const int instante = static_cast<int>(azar.bounded(500));
            QElapsedTimer reloj;
            reloj.start();
            bool muerta = false;
            while (!pasada.waitForFinished(5)) {
                if (reloj.elapsed() > 120000)
                    QFAIL("la pasada no termina");
                if (matar && (alAzar ? reloj.elapsed() >= instante : pendientes() <= meta)) {
                    if (!alAzar)
                        QThread::msleep(azar.bounded(15));
                    pasada.kill();
                    QVERIFY(pasada.waitForFinished(10000));
                    muerta = true;
                    break;
                }
            }
            if (muerta) {
                ++muertes;
                if (pendientes() < antes)
                    ++conAvance;
            } else {
                const QByteArray salida = pasada.readAllStandardError();
                QVERIFY2(pasada.exitStatus() == QProcess::NormalExit && pasada.exitCode() == 0, salida.constData());
                // A whole pass takes every answer waiting.
                QVERIFY2(pendientes() == 0, salida.constData());
                ++completas;
            }
            ped = pedidos(base);
            const QString falla = comprobar(bandeja(), ped);
            QVERIFY2(falla.isEmpty(), qPrintable(QStringLiteral("ronda %1: ").arg(ronda) + falla));
        }
        QCOMPARE(pendientes(), 0);
        QVERIFY(completas > 0);
        // Deaths in the middle of the work, not only at the start.
        QVERIFY2(conAvance >= 3, qPrintable(QStringLiteral("%1 de %2").arg(conAvance).arg(muertes)));

        // Once each in effect: the answer is the last word on every request.
        for (int p = 1; p <= kPedidos; ++p) {
            const Pedido& e = ped[p];
            QCOMPARE(e.estado, QStringLiteral("C"));
            QCOMPARE(e.expediente, 1000 + p);
            QVERIFY(e.contestado);
            QVERIFY(e.conFecha);
            QCOMPARE(leerArchivo(of.almacen.ruta(QStringLiteral("c%1.12").arg(p))), imagen(p));
        }
        if (usaOutlook == QLatin1String("N"))
            QVERIFY(bandeja().isEmpty());
    }
};

QTEST_MAIN(TestRecepcionCaida)
#include "test_recepcion_caida.moc"

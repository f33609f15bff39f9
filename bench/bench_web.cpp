// Figures of the central unit's web services and state listings:
//   kez-bench-web [requests in the store, default 1000000]
#include "bench/instalacion_bench.h"
#include "bench/metas.h"
#include "common/dialogos.h"
#include "exchange/consultas_central.h"
#include "exchange/estado_central.h"
#include "services/servicios_kez.h"
#include "store/tdm.h"
#include "tests/support/doble_central.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace kez;
using kez::prueba::DobleCentral;
using namespace kez::bench;

namespace {

// The double in a thread of its own, as a real server would be.
class HiloDoble : public QThread {
public:
    // Set by the double thread once it listens; main polls it across threads, and zero means not
    // ready.
    std::atomic<int> puerto{0};
    void run() override
    {
        // Built on the double's own thread, so its sockets are served by that thread's exec loop.
        DobleCentral d;
        d.escuchar();
        const QString base = d.base();
        // A 200-character reason, so each answer carries a body of some size.
        const QString motivo(200, u'x');
        d.soap(QStringLiteral("ObtenerMotivoRechazoOficial"),
               DobleCentral::respuestaSoap(base, QStringLiteral("ObtenerMotivoRechazoOficial"),
                                           {{QStringLiteral("ObtenerMotivoRechazoOficialResult"), motivo}}));
        // The failover test accepts a body only if it contains NO_HAY.
        d.pagina(QStringLiteral("/x.asp"), "NO_HAY_PEDIDOS");
        puerto = d.puerto();
        exec();
    }
};

// Lets the timers run while a report works, as the windows do.
class DialogosBench : public DialogosGuion {
public:
    // Lets the 10 ms timer in listado fire while the report runs, which is what makes the gap
    // figure meaningful.
    void procesarPintado() override { QCoreApplication::processEvents(); }
};

void soap(Metas& m, const QString& base)
{
    AjustesHttp http;
    const ConfigServicios cfg = ConfigServicios::deRaiz(base, http);
    std::vector<double> ida;
    // The first 20 calls are not recorded, which leaves 300 figures for the median.
    for (int i = 0; i < 320; ++i) {
        QElapsedTimer t;
        t.start();
        const auto r = GetKEZServiceSoap(cfg)->ObtenerMotivoRechazoOficial(1234, 12);
        if (!r.ok()) {
            m.exigir("SOAP: la llamada al doble responde", false);
            std::printf("SOAP: %s\n", qPrintable(r.error));
            return;
        }
        if (i >= 20)
            ida.push_back(t.nsecsElapsed() / 1e6);
    }
    // Built once outside the loop, so the loop measures only building a request envelope and
    // parsing this answer.
    const QByteArray respuesta = DobleCentral::respuestaSoap(
        base, QStringLiteral("ObtenerMotivoRechazoOficial"),
        {{QStringLiteral("ObtenerMotivoRechazoOficialResult"), QString(200, u'x')}});
    std::vector<double> propio;
    for (int i = 0; i < 5000; ++i) {
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        const QByteArray e = EscribirEnvoltura(base, QStringLiteral("ObtenerMotivoRechazoOficial"),
                                               {{QStringLiteral("c_ped"), QStringLiteral("1234")},
                                                {QStringLiteral("c_reg"), QStringLiteral("12")}});
        const LecturaSoap l = LeerRespuestaSoap(respuesta, base, QStringLiteral("ObtenerMotivoRechazoOficial"));
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        // The seconds difference is scaled to ms and added to the nanosecond difference; that
        // difference may be negative when a second boundary is crossed, and the sum is still
        // correct.
        propio.push_back((b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6);
        // Any failed build or parse stops the program, so no figure comes from work that failed.
        if (e.isEmpty() || l.falla != FallaSoap::Ninguna)
            std::abort();
    }
    m.menor("SOAP ObtenerMotivoRechazoOficial al doble en loopback, ida y vuelta, mediana de 300", mediana(ida), 20, "ms");
    m.menor("SOAP: armar y leer el sobre, mediana de 5000", mediana(propio), 1, "ms", Reloj::Cpu);
}

// The first base address refuses the connection, or accepts it and never
// answers (the worst case: its whole wait); the second one answers.
void failover(Metas& m, Tdm& dm, const QString& base)
{
    // Listening on port 0 takes a free port; closing it right away leaves a port where connections
    // are refused.
    QTcpServer cerrado;
    cerrado.listen(QHostAddress::LocalHost, 0);
    const quint16 puerto = cerrado.serverPort();
    cerrado.close();
    QTcpServer mudo;  // takes connections, never reads nor answers
    mudo.listen(QHostAddress::LocalHost, 0);
    constexpr int kEsperaS = 2;
    // The stored HTTP wait of 2 s bounds how long the silent address can stall each call.
    dm.GuardarConfig(QString::fromLatin1(kClaveEsperaHttp), QString::number(kEsperaS));
    auto medir = [&](quint16 primero, int veces, std::vector<double>* v) {
        QSqlQuery q(dm.db());
        // The url table is rewritten on every run: priority 1 is the failing address and priority
        // 2 is the double.
        q.exec(QStringLiteral("DELETE FROM url"));
        q.exec(QStringLiteral("INSERT INTO url (N_PRIOR, X_URL) VALUES (1, 'http://127.0.0.1:%1/'), (2, '%2')")
                   .arg(primero)
                   .arg(base));
        dm.url->cerrar();
        ConsultasCentral c(dm);
        for (int i = 0; i < veces; ++i) {
            QString cuerpo, error;
            QElapsedTimer t;
            t.start();
            const bool bien = c.ObtenerUrl(QStringLiteral("x.asp"), &cuerpo, &error);
            if (!bien || !cuerpo.contains(QLatin1String("NO_HAY"))) {
                m.exigir("fail-over: la segunda dirección responde", false);
                std::printf("fail-over: %s\n", qPrintable(error));
                return;
            }
            // The first sixth of the calls is not recorded: 60 calls keep the last 50, while 3
            // calls keep all 3, since 3 / 6 = 0.
            if (i >= veces / 6)
                v->push_back(t.nsecsElapsed() / 1e6);
        }
    };
    std::vector<double> rechaza, calla;
    medir(puerto, 60, &rechaza);
    m.menor("fail-over, la primera dirección rechaza la conexión: mediana", mediana(rechaza), 100, "ms");
    m.menor("fail-over, la primera dirección rechaza la conexión: peor", peor(rechaza), 100, "ms");
    medir(mudo.serverPort(), 3, &calla);
    // The goal is the 2 s wait plus 500 ms, that is 2,500 ms.
    m.menor("fail-over, la primera dirección nunca responde (espera de 2 s): peor", peor(calla),
            kEsperaS * 1000 + 500, "ms");
}

void listado(Metas& m, Tdm& dm, int n)
{
    const int enLista = 2000;
    // For example, n = 1,000,000 gives a step of 500, so every 500th request (2,000 in all) gets
    // state E and the rest get C.
    const int paso = std::max(1, n / enLista);
    QSqlDatabase db = dm.db();
    QElapsedTimer llenado;
    llenado.start();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO ped (C_PED, C_REG, C_EST, M_ENVIADO, C_ORG, X_DOM, X_LOC, C_PROV, C_NAC, C_SEXO, C_CODPOS, "
        "F_PED, X_APE1, X_NOM1, C_PRIOR, C_TDEL, C_CARPED) VALUES (?,12,?,1,1,'CALLE 1','CIUDAD',1,1,'M',1900,"
        "'2026-01-02','PEREZ','JUAN',1,101,'S')"));
    for (int i = 1; i <= n; ++i) {
        q.addBindValue(i);
        q.addBindValue(i % paso == 0 ? QStringLiteral("E") : QStringLiteral("C"));
        q.exec();
    }
    db.commit();
    dm.FlushBuffers(dm.ped);
    m.dato("almacén de pedidos oficiales llenado (s)", llenado.elapsed() / 1000.0, "s");

    QStringList lineas;
    // One line per E request, up to 2,000, each marked T. The check after the report expects
    // exactly that many requests in state T.
    for (int i = paso; i <= n && lineas.size() < enLista; i += paso)
        lineas << QStringLiteral("%1;T|%2").arg(i).arg(i + 7);
    std::vector<double> tiempos, cpu, huecos;
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        // Turns the previous round's T rows back to E, so each of the 3 rounds changes the same
        // rows again.
        QSqlQuery(db).exec(QStringLiteral("UPDATE ped SET C_EST = 'E' WHERE C_EST = 'T'"));
        dm.FlushBuffers(dm.ped);
        AreaEstadoCentral::de(dm).limpiar();
        qint64 mayor = 0;
        QElapsedTimer tic, total;
        QTimer timer;
        timer.setInterval(10);
        // Each tick records the time since the last one; a report that holds the event loop shows
        // up as a long gap.
        QObject::connect(&timer, &QTimer::timeout, [&] { mayor = std::max(mayor, tic.restart()); });
        timer.start();
        tic.start();
        total.start();
        cpu.push_back(medirMs(Reloj::Cpu, [&] { InformeEstadoOficial(dm, lineas); }));
        const double ms = total.nsecsElapsed() / 1e6;
        // The gap after the last tick up to the end of the report is included too.
        mayor = std::max(mayor, tic.elapsed());
        timer.stop();
        QSqlQuery c(db);
        c.exec(QStringLiteral("SELECT COUNT(*) FROM ped WHERE C_EST = 'T'"));
        c.next();
        m.exigir("informe de estado: cada pedido de la lista cambió", c.value(0).toInt() == lineas.size());
        tiempos.push_back(ms);
        huecos.push_back(double(mayor));
    }
    char que[160];
    std::snprintf(que, sizeof que, "informe de estado oficial de %lld líneas, almacén de %d: peor de 3",
                  qlonglong(lineas.size()), n);
    // The work is the program's own (a few commits a report): the goal is
    // on its CPU time; the wall-clock time, which a loaded machine
    // stretches, is shown beside it.
    m.menor(que, peor(cpu), 300, "ms", Reloj::Cpu);
    // Wall-clock time is only shown and has no goal, because a loaded machine stretches it.
    m.dato("  ... el mismo informe en tiempo de pared, peor de 3 (ms)", peor(tiempos), "ms");
    m.menor("  ... hueco más largo de un reloj de 10 ms mientras tanto", peor(huecos), 250, "ms");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The default store has a million requests.
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    DialogosBench dialogos;
    Dialogos::instalar(&dialogos);

    HiloDoble hilo;
    hilo.start();
    // Polls every 5 ms until the double thread publishes its port.
    while (hilo.puerto == 0)
        QThread::msleep(5);
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(hilo.puerto.load());

    QTemporaryDir dir;
    Tdm dm(prepararCarpetaBench(dir));
    if (!dm.dmCreate()) {
        std::printf("the data module could not be created\n");
        return 1;
    }
    dm.VersionPrograma = QStringLiteral("2.18b");
    Metas m;
    soap(m, base);
    failover(m, dm, base);
    listado(m, dm, n);
    dm.cerrarAlmacen(false);
    // quit ends the double's exec loop, and wait joins its thread before hilo is destroyed.
    hilo.quit();
    hilo.wait();
    // Uninstalled before the local dialogos object is destroyed at the end of main.
    Dialogos::instalar(nullptr);
    return m.salida();
}

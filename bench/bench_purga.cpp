// Purges P old answered official requests, each with its card and answer
// files, out of a store of N:  kez-bench-purga [N] [P...]
// Every figure is printed with its goal (wall-clock: it deletes files); the
// exit code is 1 when one is missed.
#include "bench/instalacion_bench.h"
#include "bench/metas.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/purga.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace kez;
using namespace kez::bench;

namespace {

struct SinVentana : Progreso {
    void avanzar(int) override {}
};

void medir(Metas& m, int n, int purgados)
{
    QTemporaryDir dir;
    const QString carpeta = prepararCarpetaBench(dir);
    fijarCarpetaPrograma(carpeta);
    Tdm dm(carpeta);
    dm.dmCreate();
    QSqlDatabase db = dm.db();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO ped (C_PED, C_REG, X_APE1, M_CONTESTA, F_CON, C_EST) VALUES (?,?,?,?,?,?)"));
    for (int i = 1; i <= n; ++i) {
        const bool viejo = i <= purgados;
        q.addBindValue(i);
        q.addBindValue(12);
        q.addBindValue(QStringLiteral("APELLIDO"));
        q.addBindValue(1);
        q.addBindValue(viejo ? QStringLiteral("2020-01-01") : QStringLiteral("2099-01-01"));
        q.addBindValue(QStringLiteral("C"));
        q.exec();
    }
    db.commit();
    for (int i = 1; i <= purgados; ++i)
        for (const char* p : {"h", "c"}) {
            QFile f(carpeta + QStringLiteral("%1%2.12").arg(QLatin1String(p)).arg(i));
            f.open(QIODevice::WriteOnly);
            f.write("II*\0", 4);
        }
    SinVentana progreso;
    QElapsedTimer t;
    t.start();
    QString error;
    const bool bien = Purgar(dm, progreso, &error);
    const double ms = t.nsecsElapsed() / 1e6;
    char que[140];
    std::snprintf(que, sizeof que, "purga de %d de %d pedidos (%d archivos): sin error", purgados, n, purgados * 2);
    if (!m.exigir(que, bien))
        std::printf("  %s\n", qPrintable(error));
    // What a purge costs follows what it purges, not the store's size.
    std::snprintf(que, sizeof que, "purga de %d de %d pedidos", purgados, n);
    m.menor(que, ms, 0.5 * purgados + 500, "ms");
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    DialogosGuion dialogos;
    Dialogos::instalar(&dialogos);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QList<int> tandas;
    for (int i = 2; i < argc; ++i)
        tandas << QByteArray(argv[i]).toInt();
    if (tandas.isEmpty())
        tandas = {10000, 100000};
    Metas m;
    for (int p : tandas)
        medir(m, n, p);
    medir(m, n / 10, tandas.first());
    return m.salida();
}

// Purges P old answered official requests, each with its card and answer
// files, out of a store of N:  kez-bench-purga [N] [P...]
#include "bench/instalacion_bench.h"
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

namespace {

struct SinVentana : Progreso {
    void avanzar(int) override {}
};

void medir(int n, int purgados)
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
    std::printf("  %d de %d pedidos purgados (%d archivos): %.0f ms%s\n", purgados, n, purgados * 2,
                t.nsecsElapsed() / 1e6, bien ? "" : qPrintable(QStringLiteral(" ERROR ") + error));
    std::fflush(stdout);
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
    for (int p : tandas)
        medir(n, p);
    medir(n / 10, tandas.first());
    return 0;
}

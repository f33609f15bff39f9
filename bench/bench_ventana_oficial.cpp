// The official request window on a store of N requests:
//   kez-bench-ventana-oficial [N]
#include "bench/instalacion_bench.h"
#include "bench/llenado.h"
#include "bench/metas.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/tdm.h"
#include "windows/oficial/tfped.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kez;
using namespace kez::bench;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    DialogosGuion dialogos;
    Dialogos::instalar(&dialogos);
    // QByteArray::toInt yields 0 for text it cannot read, which gives an empty store.
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    const QString carpeta = prepararCarpetaBench(dir);
    fijarCarpetaPrograma(carpeta);
    Tdm dm(carpeta);
    dm.dmCreate();
    llenarAlmacen(dm, n);
    // A realistic offence table: 2,000 rows under 20 categories.
    {
        QSqlDatabase db = dm.db();
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO tdel (C_TDEL, N_LEY, N_ART, X_TDEL, C_TDEL_P) VALUES (?,?,?,?,?)"));
        for (int i = 0; i < 2000; ++i) {
            q.addBindValue(1000 + i);
            q.addBindValue(QStringLiteral("11179"));
            q.addBindValue(QString::number(i % 300));
            q.addBindValue(QStringLiteral("Delito de prueba número %1 con descripción larga").arg(i));
            // Every hundredth row (i % 100 == 0) has parent 0; every other row points to its
            // block's first code. For example, i = 250 gives 1000 + 200 = 1200, the code of i =
            // 200. That makes 20 top rows with 99 rows under each.
            q.addBindValue(i % 100 == 0 ? 0 : 1000 + (i / 100) * 100);
            q.exec();
        }
        db.commit();
    }
    // Both datasets are reopened after the raw SQL inserts and before any timing, so the window
    // starts from freshly opened tables.
    dm.ped->cerrar();
    dm.ped->abrir();
    dm.tdel->cerrar();
    dm.tdel->abrir();

    std::vector<double> aperturas;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        // The window is built inside the timed span, so its creation is measured; it is destroyed
        // at the end of each round.
        TFped ventana(dm);
        ventana.show();
        QCoreApplication::processEvents();
        dm.ped->ultimo();
        QCoreApplication::processEvents();
        aperturas.push_back(t.nsecsElapsed() / 1e6);
    }
    Metas m;
    std::printf("Almacén con %d pedidos de cada clase:\n", n);
    m.menor("ventana de pedidos oficiales creada, mostrada y en el último, mediana de 5", mediana(aperturas), 500, "ms");
    m.menor("ventana de pedidos oficiales, peor de 5", peor(aperturas), 1000, "ms");

    // The last text matches nothing, so the filter's cost on a miss is measured too.
    for (const char* texto : {"número 1", "DESCRIPCIÓN", "1999", "nada parecido"}) {
        int filas = 0;
        const Serie s = medirVeces(11, Reloj::Cpu, [&] {
            dm.filtrarDelitos(QString(), {}, QString::fromUtf8(texto));
            filas = dm.tdel->contarRegistros();
        });
        char que[120];
        std::snprintf(que, sizeof que, "filtro de delitos \"%s\" (%d filas), peor de 11", texto, filas);
        m.menor(que, s.peor, 20, "ms", Reloj::Cpu);
    }
    // Clears the text filter once the figures are taken.
    dm.filtrarDelitos(QString(), {}, QString());
    return m.salida();
}

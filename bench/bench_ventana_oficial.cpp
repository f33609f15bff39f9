// The official request window on a store of N requests:
//   kez-bench-ventana-oficial [N]
#include "bench/instalacion_bench.h"
#include "bench/llenado.h"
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

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    DialogosGuion dialogos;
    Dialogos::instalar(&dialogos);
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
            q.addBindValue(i % 100 == 0 ? 0 : 1000 + (i / 100) * 100);
            q.exec();
        }
        db.commit();
    }
    dm.ped->cerrar();
    dm.ped->abrir();
    dm.tdel->cerrar();
    dm.tdel->abrir();

    std::vector<double> aperturas;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        TFped ventana(dm);
        ventana.show();
        QCoreApplication::processEvents();
        dm.ped->ultimo();
        QCoreApplication::processEvents();
        aperturas.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(aperturas.begin(), aperturas.end());
    std::printf("ventana de pedidos oficiales con %d pedidos, creada, mostrada y en el último: mediana %.1f ms\n", n,
                aperturas[aperturas.size() / 2]);

    std::vector<double> filtros;
    for (const char* texto : {"número 1", "DESCRIPCIÓN", "1999", "nada parecido"}) {
        QElapsedTimer t;
        t.start();
        dm.filtrarDelitos(QString(), {}, QString::fromUtf8(texto));
        const int filas = dm.tdel->contarRegistros();
        filtros.push_back(t.nsecsElapsed() / 1e6);
        std::printf("  filtro de delitos \"%s\": %d filas, %.2f ms\n", texto, filas, filtros.back());
    }
    dm.filtrarDelitos(QString(), {}, QString());
    return 0;
}

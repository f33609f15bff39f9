// Fills stores of growing size and measures the start-up to the main window,
// a post with its sequence number, and the searches of the windows.
//   kez-bench-almacen [N]   (default 1000000 official and N personal requests)
#include "bench/instalacion_bench.h"
#include "bench/llenado.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <cstdio>

using namespace kez;

namespace {

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Arranque {
    double ms;
    QByteArray rss;
};

Arranque arrancar(const QString& carpeta)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KEZ_BENCH_ARRANQUE), {carpeta});
    QByteArray salida;
    double ms = -1;
    while (p.waitForReadyRead(120000)) {
        salida += p.readAllStandardOutput();
        if (salida.contains("mostrado")) {
            ms = t.nsecsElapsed() / 1e6;
            break;
        }
    }
    p.waitForFinished(600000);
    salida += p.readAllStandardOutput();
    const int i = salida.indexOf("mostrado ");
    return {ms, i < 0 ? QByteArray() : salida.mid(i + 9).trimmed()};
}

void medir(int n)
{
    QTemporaryDir dir;
    const QString carpeta = prepararCarpetaBench(dir);
    fijarCarpetaPrograma(carpeta);
    {
        Tdm dm(carpeta);
        dm.dmCreate();
        if (n > 0) {
            QElapsedTimer t;
            t.start();
            llenarAlmacen(dm, n);
            std::printf("  llenado de %d pedidos oficiales y %d personales: %.1f s\n", n, n,
                        t.elapsed() / 1000.0);
        }
    }
    std::printf("  archivo: %.1f MB\n", QFileInfo(carpeta + QStringLiteral("kez.sqlite")).size() / 1e6);

    std::vector<double> arranques;
    QByteArray rss;
    arrancar(carpeta);  // warm the page cache
    for (int i = 0; i < 5; ++i) {
        const Arranque a = arrancar(carpeta);
        arranques.push_back(a.ms);
        rss = a.rss;
    }
    std::printf("  arranque hasta la ventana principal: mediana %.1f ms; memoria residente %s\n",
                mediana(arranques), rss.constData());

    auto dmPtr = std::make_unique<Tdm>(carpeta);
    Tdm& dm = *dmPtr;
    dm.dmCreate();
    std::vector<double> posts, apellido, documento;
    QElapsedTimer t;
    // The number is taken before the post, as the record rules do.
    dm.ped->antesPost = [&](Dataset& d) { return dm.AsignarNumero(&d, QStringLiteral("C_PED")); };
    for (int i = 0; i < 200; ++i) {
        t.start();
        dm.ped->insertar();
        dm.ped->setValor(QStringLiteral("X_APE1"), QStringLiteral("NUEVO"));
        dm.ped->setValor(QStringLiteral("C_ORG"), 1);
        dm.ped->post();
        posts.push_back(t.nsecsElapsed() / 1e6);
    }
    for (int i = 0; i < 200; ++i) {
        t.start();
        dm.ped->localizar(QStringLiteral("X_APE1"), QStringLiteral("lopez%1").arg(i), true, true);
        apellido.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        dm.ped->localizar(QStringLiteral("N_DOC"), 20000000 + (i * 4999) % (n > 0 ? n : 1));
        documento.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("  post con número de secuencia: mediana %.2f ms\n", mediana(posts));
    std::printf("  búsqueda por primer apellido: mediana %.2f ms\n", mediana(apellido));
    std::printf("  búsqueda por documento: mediana %.2f ms\n", mediana(documento));
    // A clean close copies the store to its backup.
    t.start();
    dmPtr.reset();
    std::printf("  cierre con copia de seguridad: %.0f ms\n", t.nsecsElapsed() / 1e6);
    // Nothing written since: the backup of the last close still holds it.
    dmPtr = std::make_unique<Tdm>(carpeta);
    dmPtr->dmCreate();
    t.start();
    dmPtr.reset();
    std::printf("  cierre sin cambios: %.0f ms\n", t.nsecsElapsed() / 1e6);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    DialogosGuion dialogos;
    Dialogos::instalar(&dialogos);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    std::printf("Almacén vacío:\n");
    medir(0);
    std::printf("Almacén con %d pedidos de cada clase:\n", n);
    medir(n);
    return 0;
}

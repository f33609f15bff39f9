// Fills stores of growing size and measures the start-up to the main window,
// a post with its sequence number, the quick search of the request windows
// (hits and misses) and the close with its backup.
//   kez-bench-almacen [N]   (default 1000000 official and N personal requests)
// Every figure is printed with its goal; the exit code is 1 when one is missed.
#include "bench/instalacion_bench.h"
#include "bench/llenado.h"
#include "bench/metas.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace kez;
using namespace kez::bench;

namespace {

struct Arranque {
    double ms = -1;
    QByteArray rss;
    double oculto = -1, terminado = -1;
    bool visible = true;
};

// The program's start (and with `cambiar` its close) in a child process.
Arranque arrancar(const QString& carpeta, bool cambiar = false)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    QStringList args{carpeta};
    if (cambiar)
        args << QStringLiteral("cambiar");
    p.start(QStringLiteral(KEZ_BENCH_ARRANQUE), args);
    QByteArray salida;
    Arranque a;
    while (p.waitForReadyRead(120000)) {
        salida += p.readAllStandardOutput();
        if (a.ms < 0 && salida.contains("mostrado")) {
            a.ms = t.nsecsElapsed() / 1e6;
            if (!cambiar)
                break;
        }
    }
    p.waitForFinished(600000);
    salida += p.readAllStandardOutput();
    for (const QByteArray& l : salida.split('\n')) {
        const QList<QByteArray> partes = l.trimmed().split(' ');
        if (partes.value(0) == "mostrado")
            a.rss = l.mid(9).trimmed();
        else if (partes.value(0) == "oculto") {
            a.oculto = partes.value(1).toDouble();
            a.visible = partes.value(2) != "0";
        } else if (partes.value(0) == "terminado")
            a.terminado = partes.value(1).toDouble();
    }
    return a;
}

void medir(Metas& m, int n)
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
            m.dato("llenado (s)", t.elapsed() / 1000.0, "s");
        }
    }
    m.dato("archivo", QFileInfo(carpeta + QStringLiteral("kez.sqlite")).size() / 1e6, "MB");

    std::vector<double> arranques;
    QByteArray rss;
    arrancar(carpeta);  // warm the page cache (and build what a first start builds)
    for (int i = 0; i < 5; ++i) {
        const Arranque a = arrancar(carpeta);
        arranques.push_back(a.ms);
        rss = a.rss;
    }
    m.menor("arranque hasta la ventana principal, mediana", mediana(arranques), 500, "ms");
    m.menor("arranque hasta la ventana principal, peor de 5", peor(arranques), 1000, "ms");
    m.menorSinReloj("memoria residente con la ventana principal", rss.split(' ').value(0).toDouble() / 1024, 64, "MB");

    {
        auto dmPtr = std::make_unique<Tdm>(carpeta);
        Tdm& dm = *dmPtr;
        dm.dmCreate();
        std::vector<double> posts;
        // The number is taken before the post, as the record rules do.
        dm.ped->antesPost = [&](Dataset& d) { return dm.AsignarNumero(&d, QStringLiteral("C_PED")); };
        for (int i = 0; i < 200; ++i)
            posts.push_back(medirMs(Reloj::Pared, [&] {
                dm.ped->insertar();
                dm.ped->setValor(QStringLiteral("X_APE1"), QStringLiteral("NUEVO"));
                dm.ped->setValor(QStringLiteral("C_ORG"), 1);
                dm.ped->post();
            }));
        m.menor("post con número de secuencia (sincronizado a disco), mediana", mediana(posts), 30, "ms");

        // The quick search of the request windows ("Buscar Pedido"): the
        // first request by number whose field is the text, letter case aside.
        struct Busqueda {
            const char* que;
            Dataset* tabla;
            const char* campo;
            QVariant valor;
            bool sinMayusculas;
            bool halla;
        };
        const int k = n > 0 ? n : 1;
        // The filling names request i after apellidos[i % 12] and i % 997.
        const int i0 = std::max(12, k / 2 / 12 * 12);
        const QString ape = QStringLiteral("GARCIA%1").arg(i0 % 997);
        const Busqueda busquedas[] = {
            {"pedido por código, hallado", dm.ped, "C_PED", k / 2, false, n > 0},
            {"pedido por código, inexistente", dm.ped, "C_PED", 99999998, false, false},
            {"pedido por apellido, hallado", dm.ped, "X_APE1", ape, true, n > 0},
            {"pedido por apellido en minúsculas, hallado", dm.ped, "X_APE1", ape.toLower(), true, n > 0},
            {"pedido por apellido, inexistente", dm.ped, "X_APE1", QStringLiteral("NOEXISTE"), true, false},
            {"pedido por causa, hallado", dm.ped, "N_CAUSA", QStringLiteral("causa-%1").arg(k / 3), true, n > 0},
            {"pedido por causa, inexistente", dm.ped, "N_CAUSA", QStringLiteral("NOEXISTE"), true, false},
            {"personal por apellido, hallado", dm.pedp, "X_APE1", ape, true, n > 0},
            {"personal por apellido, inexistente", dm.pedp, "X_APE1", QStringLiteral("NOEXISTE"), true, false},
            {"pedido por documento, hallado", dm.ped, "N_DOC", 20000000 + k / 2, false, n > 0},
            {"pedido por documento, inexistente", dm.ped, "N_DOC", 1, false, false},
        };
        for (const Busqueda& b : busquedas) {
            bool hallado = false;
            const Serie s = medirVeces(21, Reloj::Cpu, [&] {
                hallado = b.tabla->localizar(QString::fromLatin1(b.campo), b.valor, b.sinMayusculas);
            });
            char texto[120];
            std::snprintf(texto, sizeof texto, "Buscar Pedido: %s, peor de 21", b.que);
            m.menor(texto, s.peor, 5, "ms", Reloj::Cpu);
            std::snprintf(texto, sizeof texto, "Buscar Pedido: %s, %s", b.que, b.halla ? "lo halla" : "no halla nada");
            m.exigir(texto, hallado == b.halla);
        }

        // A clean close after changes: the program's own, in a child.
        dmPtr.reset();
    }
    for (int i = 0; i < 3; ++i) {
        const Arranque a = arrancar(carpeta, true);
        char texto[120];
        std::snprintf(texto, sizeof texto, "cierre con cambios %d: la ventana se fue", i + 1);
        m.menor(texto, a.oculto, 200, "ms");
        m.exigir("  ... y ya no se ve", a.oculto >= 0 && !a.visible);
        std::snprintf(texto, sizeof texto, "cierre con cambios %d: copia hecha y verificada, proceso terminado", i + 1);
        m.dato(texto, a.terminado, "ms (pared, después de irse la ventana)");
        // The backup is the one of this close: the next start finds it so.
        Tdm dm(carpeta);
        dm.dmCreate();
        m.exigir("  ... la copia es la del último cierre", dm.almacen().copiaVigente());
    }
    // Nothing written since: the backup of the last close still holds it.
    auto dmPtr = std::make_unique<Tdm>(carpeta);
    dmPtr->dmCreate();
    m.menor("cierre sin cambios (nada que copiar)", medirMs(Reloj::Pared, [&] { dmPtr.reset(); }), 200, "ms");
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    DialogosGuion dialogos;
    Dialogos::instalar(&dialogos);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    Metas m;
    std::printf("Almacén vacío:\n");
    medir(m, 0);
    std::printf("Almacén con %d pedidos de cada clase:\n", n);
    medir(m, n);
    return m.salida();
}

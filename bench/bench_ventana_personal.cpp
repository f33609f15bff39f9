// The personal request window and the request searches on a store of N
// requests of each kind:
//   kez-bench-ventana-personal [N]
#include "bench/instalacion_bench.h"
#include "bench/llenado.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/tdm.h"
#include "store/ui/grilla_datos.h"
#include "windows/consultas/tfconsped.h"
#include "windows/consultas/tfconsulta.h"
#include "windows/personal/tfpedp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kez;

namespace {

double medianaMs(int veces, const std::function<void()>& f)
{
    std::vector<double> t;
    for (int i = 0; i < veces; ++i) {
        QElapsedTimer r;
        r.start();
        f();
        t.push_back(r.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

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
    dm.VersionPrograma = QStringLiteral("bench");
    for (Dataset* d : {dm.ped, dm.pedp}) {
        d->cerrar();
        d->abrir();
    }

    const double apertura = medianaMs(5, [&] {
        TFPedP ventana(dm);
        ventana.show();
        QCoreApplication::processEvents();
        dm.pedp->ultimo();
        QCoreApplication::processEvents();
    });
    std::printf("ventana de pedidos personales con %d pedidos, creada, mostrada y en el último: mediana %.1f ms\n", n,
                apertura);

    int rechazos = 0;
    // The window repaints after each post (outside the figure).
    auto grabar = [&] {
        dm.pedp->insertar();
        dm.pedp->setValor(QStringLiteral("X_APE1"), QStringLiteral("  NUEVO  APELLIDO "));
        dm.pedp->setValor(QStringLiteral("X_NOM1"), QStringLiteral("NOMBRE"));
        dm.pedp->setValor(QStringLiteral("C_TRAM"), QStringLiteral("1"));
        dm.pedp->setValor(QStringLiteral("N_DOC"), 40000000);
        dm.PostAutorizado = true;
        if (!dm.pedp->post()) {
            ++rechazos;
            dm.pedp->cancelar();
        }
    };
    // Timed: insert, fields, post (rules, number, code, commit, reopen).
    auto medirGrabado = [&] {
        std::vector<double> t;
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents();
            QElapsedTimer r;
            r.start();
            grabar();
            t.push_back(r.nsecsElapsed() / 1e6);
        }
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    const double sinVentana = medirGrabado();
    TFPedP ventana(dm);
    ventana.show();
    QCoreApplication::processEvents();
    const double grabado = medirGrabado();
    std::printf("  grabar un pedido nuevo (número y código de seguridad): mediana %.2f ms sin ventana, %.2f ms con la "
                "ventana abierta (%d rechazados)\n",
                sinVentana, grabado, rechazos);
    ventana.close();

    TFConsulta consulta(dm);
    consulta.show();
    consulta.rbPersonales->setChecked(true);
    QCoreApplication::processEvents();
    auto buscar = [&](int pagina, QLineEdit* caja, const QString& texto) {
        return medianaMs(21, [&] {
            consulta.pbusq->setCurrentIndex(pagina);
            caja->setText(texto);
            consulta.btBusClick();
            QCoreApplication::processEvents();
        });
    };
    const double porApellido = buscar(1, consulta.ape1, QStringLiteral("GARCIA120"));
    const int filasApellido = consulta.dbgV_tram->cantidadFilas();
    const double porDocumento = buscar(2, consulta.n_doc, QString::number(30000000 + n / 2));
    const int filasDocumento = consulta.dbgV_tram->cantidadFilas();
    std::printf("  búsqueda de personales por apellido: %d filas, mediana %.2f ms\n", filasApellido, porApellido);
    std::printf("  búsqueda de personales por documento: %d filas, mediana %.2f ms\n", filasDocumento, porDocumento);
    consulta.close();

    TFConsPed lista(dm);
    lista.show();
    QCoreApplication::processEvents();
    const double ultimaPagina = medianaMs(5, [&] {
        lista.grillaActual()->primero();
        QCoreApplication::processEvents();
        lista.grillaActual()->ultimo();
        QCoreApplication::processEvents();
    });
    std::printf("  lista de pedidos (%d filas): de la primera a la última página, mediana %.1f ms\n",
                lista.grillaActual()->cantidadFilas(), ultimaPagina);
    return 0;
}

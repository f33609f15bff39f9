// The personal request window and the request searches on a store of N
// requests of each kind:
//   kez-bench-ventana-personal [N]
#include "bench/instalacion_bench.h"
#include "bench/llenado.h"
#include "bench/metas.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/tdm.h"
#include "store/ui/grilla_datos.h"
#include "store/ui/modelo_consulta.h"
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
using namespace kez::bench;

namespace {

// Wall-clock median of a run of f, repeated veces times.
double medianaMs(int veces, const std::function<void()>& f) { return medirVeces(veces, Reloj::Pared, f).mediana; }

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    DialogosGuion dialogos;
    Dialogos::instalar(&dialogos);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    Metas m;
    QTemporaryDir dir;
    const QString carpeta = prepararCarpetaBench(dir);
    fijarCarpetaPrograma(carpeta);
    Tdm dm(carpeta);
    dm.dmCreate();
    llenarAlmacen(dm, n);
    dm.VersionPrograma = QStringLiteral("bench");
    // Reopened after the bulk fill, so the timings start from open datasets.
    for (Dataset* d : {dm.ped, dm.pedp}) {
        d->cerrar();
        d->abrir();
    }

    // Each of the 5 runs builds, shows and destroys its own window, so creation is inside every
    // figure.
    const double apertura = medianaMs(5, [&] {
        TFPedP ventana(dm);
        ventana.show();
        QCoreApplication::processEvents();
        dm.pedp->ultimo();
        QCoreApplication::processEvents();
    });
    std::printf("Almacén con %d pedidos de cada clase:\n", n);
    m.menor("ventana de pedidos personales creada, mostrada y en el último, mediana", apertura, 500, "ms");

    // Counts posts that fail; it is checked to be zero after both series.
    int rechazos = 0;
    // The window repaints after each post (outside the figure).
    auto grabar = [&] {
        // Each call adds one personal request, so the two series of 200 add 400 rows to the store.
        dm.pedp->insertar();
        dm.pedp->setValor(QStringLiteral("X_APE1"), QStringLiteral("  NUEVO  APELLIDO "));
        dm.pedp->setValor(QStringLiteral("X_NOM1"), QStringLiteral("NOMBRE"));
        dm.pedp->setValor(QStringLiteral("C_TRAM"), QStringLiteral("1"));
        dm.pedp->setValor(QStringLiteral("N_DOC"), 40000000);
        dm.PostAutorizado = true;
        // A failed post is cancelled, so the dataset leaves insert mode before the next insertar.
        if (!dm.pedp->post()) {
            ++rechazos;
            dm.pedp->cancelar();
        }
    };
    // Timed: insert, fields, post (rules, number, code, commit, reopen).
    auto medirGrabado = [&] {
        std::vector<double> t;
        for (int i = 0; i < 200; ++i) {
            // Pending events, including repaints after the previous post, are handled outside the
            // timer.
            QCoreApplication::processEvents();
            QElapsedTimer r;
            r.start();
            grabar();
            t.push_back(r.nsecsElapsed() / 1e6);
        }
        std::sort(t.begin(), t.end());
        // The median of 200 sorted figures is the element at index 100.
        return t[t.size() / 2];
    };
    // First measured with no window open, then again with the window shown, to compare the two.
    const double sinVentana = medirGrabado();
    TFPedP ventana(dm);
    ventana.show();
    QCoreApplication::processEvents();
    const double grabado = medirGrabado();
    m.menor("grabar un pedido nuevo (número, código de seguridad) sin ventana, mediana", sinVentana, 30, "ms");
    m.menor("grabar un pedido nuevo con la ventana abierta, mediana", grabado, 30, "ms");
    m.exigir("ningún pedido rechazado", rechazos == 0);
    ventana.close();

    // "Búsqueda": every page of the window on each kind, hits and misses.
    // Timed: the search and the grid's first row (the count and the first
    // page), in the window thread's CPU time; the repaint is outside.
    TFConsulta consulta(dm);
    consulta.setVentanas({[] {}, [] {}});
    consulta.show();
    QCoreApplication::processEvents();
    // Takes a multiple of 12, at least 12, near the middle of the store. For example, n =
    // 1,000,000 gives 499,992, and 499992 % 997 = 495, so the surname is GARCIA495.
    const int i0 = std::max(12, n / 2 / 12 * 12);  // apellidos[i % 12] + i % 997: GARCIA
    const QString ape = QStringLiteral("GARCIA%1").arg(i0 % 997);
    struct Busqueda {
        const char* que;
        QRadioButton* tabla;
        int pagina;
        QStringList texto;  // the boxes of the page, in order
        bool halla;
    };
    // With an empty store, every search is expected to find nothing.
    const bool hay = n > 0;
    // Code n / 2, at least 1: 500,000 for the default store.
    const QString codigo = QString::number(std::max(1, n / 2));
    // Empty entries in texto leave the boxes in between blank, so a search can use only its second
    // or third name box.
    const Busqueda busquedas[] = {
        {"oficiales por código, hallado", consulta.rbOficiales, 0, {codigo}, hay},
        {"oficiales por código, inexistente", consulta.rbOficiales, 0, {QStringLiteral("99999998")}, false},
        {"oficiales por apellido, hallado", consulta.rbOficiales, 1, {ape}, hay},
        {"oficiales por apellido, inexistente", consulta.rbOficiales, 1, {QStringLiteral("NOEXISTE")}, false},
        {"oficiales por apellido en minúsculas (no halla)", consulta.rbOficiales, 1, {ape.toLower()}, false},
        {"oficiales por apellido y nombre, hallado", consulta.rbOficiales, 1, {ape, {}, QStringLiteral("NOMBRE")}, hay},
        {"oficiales por segundo nombre, inexistente", consulta.rbOficiales, 1, {{}, {}, {}, QStringLiteral("NOEXISTE")}, false},
        {"oficiales por tercer nombre, inexistente", consulta.rbOficiales, 1, {{}, {}, {}, {}, QStringLiteral("NOEXISTE")}, false},
        {"oficiales por documento, hallado", consulta.rbOficiales, 2, {QString::number(20000000 + n / 2)}, hay},
        {"oficiales por documento, inexistente", consulta.rbOficiales, 2, {QStringLiteral("11")}, false},
        {"personales por código, hallado", consulta.rbPersonales, 0, {codigo}, hay},
        {"personales por código, inexistente", consulta.rbPersonales, 0, {QStringLiteral("99999998")}, false},
        {"personales por apellido, hallado", consulta.rbPersonales, 1, {ape}, hay},
        {"personales por apellido, inexistente", consulta.rbPersonales, 1, {QStringLiteral("NOEXISTE")}, false},
        {"personales por segundo apellido, inexistente", consulta.rbPersonales, 1, {{}, QStringLiteral("NOEXISTE")}, false},
        {"personales por documento, hallado", consulta.rbPersonales, 2, {QString::number(30000000 + n / 2)}, hay},
        {"personales por documento, inexistente", consulta.rbPersonales, 2, {QStringLiteral("11")}, false},
        {"supuestos por código, hallado", consulta.rbSupuestos, 0, {codigo}, hay},
        {"supuestos por apellido, inexistente", consulta.rbSupuestos, 1, {QStringLiteral("NOEXISTE")}, false},
        {"supuestos por nombre, inexistente", consulta.rbSupuestos, 1, {{}, {}, QStringLiteral("NOEXISTE")}, false},
    };
    for (const Busqueda& b : busquedas) {
        b.tabla->setChecked(true);
        consulta.pbusq->setCurrentIndex(b.pagina);
        // Page 0 has the code box, page 1 the five surname and name boxes, and page 2 the document
        // box.
        const QList<QLineEdit*> cajas =
            b.pagina == 0   ? QList<QLineEdit*>{consulta.c_tram}
            : b.pagina == 1 ? QList<QLineEdit*>{consulta.ape1, consulta.ape2, consulta.nom1, consulta.nom2, consulta.nom3}
                            : QList<QLineEdit*>{consulta.n_doc};
        for (int i = 0; i < cajas.size(); ++i)
            cajas[i]->setText(b.texto.value(i));
        std::vector<double> t;
        int filas = 0;
        for (int i = 0; i < 21; ++i) {
            // Cleared each round, so scripted messages do not pile up across the 21 runs.
            dialogos.mensajes.clear();
            t.push_back(medirMs(Reloj::Cpu, [&] {
                consulta.btBusClick();
                // Reading C_PED of row 0 forces the first page to be fetched inside the timed
                // span.
                filas = consulta.dbgV_tram->cantidadFilas();
                if (filas > 0)
                    consulta.dbgV_tram->modelo()->valor(0, QStringLiteral("C_PED"));
            }));
            // Repaint work goes outside the figure.
            QCoreApplication::processEvents();
        }
        char texto[140];
        std::snprintf(texto, sizeof texto, "Búsqueda: %s, peor de 21", b.que);
        m.menor(texto, peor(t), 5, "ms", Reloj::Cpu);
        std::snprintf(texto, sizeof texto, "Búsqueda: %s, %s", b.que, b.halla ? "halla filas" : "no halla nada");
        // Only the last round's row count is checked against the expected hit or miss.
        m.exigir(texto, (filas > 0) == b.halla);
    }
    consulta.close();

    // The list of official requests, on each of its criteria: the list as
    // it opens (count and first page) and its last page.
    TFConsPed lista(dm);
    lista.show();
    QCoreApplication::processEvents();
    for (QRadioButton* criterio : {lista.rbTod, lista.rbSin, lista.rbEnv, lista.rbCon}) {
        criterio->setChecked(true);
        std::vector<double> abrir, ultima;
        for (int i = 0; i < 5; ++i) {
            abrir.push_back(medirMs(Reloj::Cpu, [&] {
                // Switching the criterion and going to the first row are timed together, as the
                // list opening.
                lista.CambiarCriterio(criterio);
                lista.grillaActual()->primero();
            }));
            QCoreApplication::processEvents();
            // The last row read, not only chosen: its page is fetched here.
            ultima.push_back(medirMs(Reloj::Cpu, [&] {
                lista.grillaActual()->ultimo();
                lista.grillaActual()->valor(QStringLiteral("C_PED"));
            }));
            QCoreApplication::processEvents();
        }
        char texto[140];
        // Removes the & marks from the button's label before printing it.
        const QString nombre = criterio->text().remove(u'&');
        std::snprintf(texto, sizeof texto, "lista \"%s\" (%d filas): abrir, peor de 5", qPrintable(nombre),
                      lista.grillaActual()->cantidadFilas());
        m.menor(texto, peor(abrir), 5, "ms", Reloj::Cpu);
        std::snprintf(texto, sizeof texto, "lista \"%s\": a la última página, peor de 5", qPrintable(nombre));
        m.menor(texto, peor(ultima), 5, "ms", Reloj::Cpu);
    }
    return m.salida();
}

// Scanning figures: what each page acquired costs (deskew, rotation, both
// page files) on an A4 page at 300 DPI grey; appending to and deleting from
// 50-page documents, with the peak resident memory.
// Every figure is printed with its goal (CPU time of this thread unless it
// says "pared"); the exit code is 1 when one is missed.
#include "bench/metas.h"
#include "common/carpeta.h"
#include "imaging/escaner/archivos_pagina.h"
#include "imaging/escaner/documento_tiff.h"
#include "imaging/escaner/enderezar.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <time.h>

using namespace kez;

namespace {

bench::Metas metas;

double ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);  // the machine is shared: CPU time of this thread
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double msPared()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double medianaDe(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

double mediana(int veces, const std::function<void()>& trabajo)
{
    trabajo();
    std::vector<double> t;
    for (int i = 0; i < veces; ++i) {
        const double c = ms();
        trabajo();
        t.push_back(ms() - c);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

long picoMemoriaKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// A4 at 300 DPI: lines of word-like blocks, turned by `grados`.
QImage pagina(double grados, int semilla)
{
    const int ancho = 2480, alto = 3508;
    QImage texto(ancho, alto, QImage::Format_RGB32);
    texto.fill(Qt::white);
    {
        QPainter p(&texto);
        QRandomGenerator azar(semilla);
        for (int y = 250; y < alto - 250; y += 54)
            for (int x = 250; x < ancho - 250;) {
                const int palabra = azar.bounded(30, 180);
                p.fillRect(x, y, qMin(palabra, ancho - 250 - x), 21, QColor(30, 30, 30));
                x += palabra + azar.bounded(18, 33);
            }
    }
    QImage girada(ancho, alto, QImage::Format_RGB32);
    girada.fill(Qt::white);
    {
        QPainter p(&girada);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(ancho / 2.0, alto / 2.0);
        p.rotate(grados);
        p.translate(-ancho / 2.0, -alto / 2.0);
        p.drawImage(0, 0, texto);
    }
    QImage g = girada.convertToFormat(QImage::Format_Grayscale8);
    fijarDpi(g, 300, 300);
    return g;
}

void documentos(CodificacionPagina cod, const char* nombre)
{
    const QString doc = QStringLiteral("doc.tif");
    EscritorDocumento e;
    e.abrir(doc);
    for (int i = 0; i < 50; ++i)
        e.agregar(pagina(0, i), cod);
    e.terminar();
    const QImage nueva = pagina(0, 99);
    const qint64 tam = QFile(enCarpeta(doc)).size();
    const auto todas = [&](int n) {
        QList<PiezaDocumento> p;
        for (int i = 1; i <= n; ++i)
            p << PiezaDocumento::de(doc, i);
        return p;
    };
    // Append one page, then delete page 25 (as the document window does).
    double agregar = 0, borrar = 0;
    for (int r = 0; r < 5; ++r) {
        auto p = todas(50);
        PiezaDocumento n;
        n.imagen = nueva;
        n.codificacion = cod;
        p << n;
        double t = ms();
        componerDocumento(doc, p);
        agregar += ms() - t;
        p = todas(51);
        p.removeAt(24);
        t = ms();
        componerDocumento(doc, p);
        borrar += ms() - t;
    }
    // What re-encoding every page would cost instead.
    auto p = todas(50);
    p[0].giro = 0;
    const double unaPagina = mediana(3, [&] {
        EscritorDocumento w;
        w.abrir(QStringLiteral("una.tif"));
        w.agregar(nueva, cod);
        w.terminar();
    });
    char que[140];
    std::snprintf(que, sizeof que, "%s, 50 páginas A4 300 DPI (%.1f MB): agregar una página", nombre, tam / 1048576.0);
    // Appending or deleting must not re-encode the other pages.
    metas.menor(que, agregar / 5, std::max(200.0, unaPagina * 10), "ms", bench::Reloj::Cpu);
    std::snprintf(que, sizeof que, "%s: borrar la página 25", nombre);
    metas.menor(que, borrar / 5, std::max(200.0, unaPagina * 10), "ms", bench::Reloj::Cpu);
    std::snprintf(que, sizeof que, "%s: codificar una página sola", nombre);
    metas.dato(que, unaPagina, "ms (CPU)");
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    fijarCarpetaPrograma(dir.path());

    // The steps of one acquired page, each timed alone (CPU time of the
    // thread and wall), medians of 11 runs after one to warm up.
    const QImage original = pagina(3.7, 1);
    std::vector<double> medir, rotar, archivos, total, pared;
    double angulo = 0;
    for (int r = 0; r < 12; ++r) {
        const double p0 = msPared();
        const double t0 = ms();
        angulo = medirInclinacion(original).value_or(0);
        const double t1 = ms();
        const QImage derecha = rotarPagina(original, -angulo, false);
        const double t2 = ms();
        const QImage a = aProfundidad(derecha, 8, false);
        escribirBmp(a, QStringLiteral("out.bmp"));
        escribirTiffSinCompresion(a, QStringLiteral("out.tif"));
        const double t3 = ms();
        if (r == 0)
            continue;
        medir.push_back(t1 - t0);
        rotar.push_back(t2 - t1);
        archivos.push_back(t3 - t2);
        total.push_back(t3 - t0);
        pared.push_back(msPared() - p0);
    }
    metas.exigir("página A4 300 DPI girada 3,7 grados: inclinación medida", std::abs(std::abs(angulo) - 3.7) < 0.3);
    metas.menor("enderezar + girar + out.bmp + out.tif, mediana de 11", medianaDe(total), 1500, "ms", bench::Reloj::Cpu);
    metas.dato("  ... medir la inclinación", medianaDe(medir), "ms (CPU)");
    metas.dato("  ... girar", medianaDe(rotar), "ms (CPU)");
    metas.dato("  ... archivos", medianaDe(archivos), "ms (CPU)");
    metas.menor("enderezar + girar + archivos, mediana de pared", medianaDe(pared), 3000, "ms");
    if (argc > 1 && QByteArray(argv[1]) == "pagina")
        return metas.salida();

    documentos(CodificacionPagina::Grupo4, "Group 4");
    documentos(CodificacionPagina::JpegGris, "Grey JPEG");
    metas.menorSinReloj("memoria residente máxima de toda la corrida", picoMemoriaKb() / 1024.0, 400, "MB");
    return metas.salida();
}

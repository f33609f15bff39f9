/*
 * Helpers for the scanner tests. configurarSane writes a dll.conf and points SANE_CONFIG_DIR at
 * its folder. paginaTexto draws a reproducible page of black bars laid out in rows like lines of
 * words and turns it about its centre. tiffinfo runs the tiffinfo tool and collects size, bits,
 * compression and photometric interpretation for each TIFF directory it reports.
 */
#include "tests/imaging/escaner/ayudas_escaner.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace kez::prueba {

void configurarSane(QTemporaryDir& carpeta, bool conDispositivo)
{
    QFile f(carpeta.filePath(QStringLiteral("dll.conf")));
    // A failed QVERIFY returns from this function at once, so the environment variable is then
    // left unset.
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Only the test backend: no network backend searches anything.
    f.write(conDispositivo ? "test\n" : "");
    f.close();
    // Only the environment is changed, so it must be set before SANE is first used in the process.
    qputenv("SANE_CONFIG_DIR", carpeta.path().toLocal8Bit());
}

QImage paginaTexto(double grados, int ancho, int alto, int dpi)
{
    QImage texto(ancho, alto, QImage::Format_RGB32);
    texto.fill(Qt::white);
    {
        QPainter p(&texto);
        // Seed 7 makes every call draw the same bars.
        QRandomGenerator azar(7);
        const int margen = ancho / 10;
        // Rows are 36 px apart, and bars are 14 px high, within a top and bottom margin of
        // alto/12. For 1654 px wide, margen is 165, so bars run from x 165 up to 1489.
        for (int y = alto / 12; y < alto - alto / 12; y += 36) {
            for (int x = margen; x < ancho - margen;) {
                const int palabra = azar.bounded(20, 120);
                // qMin cuts the last bar of a row at the right margin.
                p.fillRect(x, y, qMin(palabra, ancho - margen - x), 14, Qt::black);
                x += palabra + azar.bounded(12, 22);
            }
        }
    }
    QImage girada(ancho, alto, QImage::Format_RGB32);
    girada.fill(Qt::white);
    {
        QPainter p(&girada);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Rotation is about the page centre. Corners uncovered by the turn stay white from the
        // fill.
        p.translate(ancho / 2.0, alto / 2.0);
        p.rotate(grados);  // clockwise on the page
        p.translate(-ancho / 2.0, -alto / 2.0);
        p.drawImage(0, 0, texto);
    }
    QImage gris = girada.convertToFormat(QImage::Format_Grayscale8);
    // Converts dots per inch to dots per metre: 200 / 0.0254 rounds to 7874.
    gris.setDotsPerMeterX(qRound(dpi / 0.0254));
    gris.setDotsPerMeterY(qRound(dpi / 0.0254));
    return gris;
}

QList<PaginaInfo> tiffinfo(const QString& archivo)
{
    QProcess p;
    p.start(QStringLiteral("tiffinfo"), {archivo});
    // A run over 30 s returns an empty list.
    if (!p.waitForFinished(30000))
        return {};
    const QString salida = QString::fromLocal8Bit(p.readAllStandardOutput());
    QList<PaginaInfo> paginas;
    static const QRegularExpression tam(QStringLiteral("Image Width: (\\d+) Image Length: (\\d+)"));
    static const QRegularExpression bits(QStringLiteral("Bits/Sample: (\\d+)"));
    static const QRegularExpression comp(QStringLiteral("Compression Scheme: (.+)"));
    static const QRegularExpression foto(QStringLiteral("Photometric Interpretation: (.+)"));
    for (const QString& linea : salida.split(QLatin1Char('\n'))) {
        // Each "TIFF Directory" line opens a new page, lines before the first one are skipped, and
        // fields never matched stay 0 or empty.
        if (linea.startsWith(QLatin1String("TIFF Directory")))
            paginas.append(PaginaInfo{});
        if (paginas.isEmpty())
            continue;
        PaginaInfo& pi = paginas.last();
        if (auto m = tam.match(linea); m.hasMatch()) {
            pi.ancho = m.captured(1).toInt();
            pi.alto = m.captured(2).toInt();
        }
        if (auto m = bits.match(linea); m.hasMatch())
            pi.bits = m.captured(1).toInt();
        if (auto m = comp.match(linea); m.hasMatch())
            pi.compresion = m.captured(1).trimmed();
        if (auto m = foto.match(linea); m.hasMatch())
            pi.fotometria = m.captured(1).trimmed();
    }
    return paginas;
}

}  // namespace kez::prueba

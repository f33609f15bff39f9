/*
 * Helpers shared by the WSQ tests find and read sample fingerprints in the fixtures folder, hand
 * byte arrays to the codec as spans, measure how far two images differ, and build a synthetic
 * ridge picture. Every function is inline and keeps no state, so the helpers can be called in any
 * order.
 */
#pragma once
// Helpers of the WSQ tests: sample files, synthetic pictures, PSNR.
#include "biometrics/imagen_gris.h"
#include "biometrics/wsq/wsq.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace kez::prueba {

inline QString muestra(const QString& nombre)
{
    // KEZ_FIXTURES_DIR is a string literal joined at compile time, so "finger-a.pgm" becomes that
    // folder plus "/fingerprints/finger-a.pgm".
    return QStringLiteral(KEZ_FIXTURES_DIR "/fingerprints/") + nombre;
}

inline QByteArray leerTodo(const QString& ruta)
{
    QFile f(ruta);
    // A file that cannot be opened yields an empty array, not an error, so the failure only shows
    // later, for instance as an empty image.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline wsq::Image leerMuestraPgm(const QString& nombre)
{
    wsq::Image img;
    // The result of leerPgm is ignored; a sample that fails to parse comes back as whatever
    // leerPgm left in img.
    leerPgm(leerTodo(muestra(nombre)), img);
    return img;
}

inline std::span<const std::uint8_t> bytes(const QByteArray& b)
{
    return {reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size())};
}

inline double psnr(const wsq::Image& a, const wsq::Image& b)
{
    // Images of different pixel counts, or empty ones, score 0, so any check of the form "psnr >
    // threshold" fails on them.
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 0.0;
    double se = 0.0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = double(a.pixels[i]) - b.pixels[i];
        se += d * d;
    }
    // Identical images give se == 0, where the formula below would divide by zero, so a fixed 99
    // is returned.
    if (se == 0.0)
        return 99.0;
    // PSNR = 10·log10(255²·N / SE); for 100 pixels each off by 5, SE is 2500 and the result is
    // 10·log10(2601), about 34.1 dB.
    return 10.0 * std::log10(255.0 * 255.0 * double(a.pixels.size()) / se);
}

inline int mayorDiferencia(const wsq::Image& a, const wsq::Image& b)
{
    int peor = 0;
    // Only the common prefix is compared when the sizes differ; the result is always between 0 and
    // 255.
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        peor = std::max(peor, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return peor;
}

// Rings round a core, like the ridges of a finger, over a soft slope:
// deterministic for any size, and no finer than real ridges.
inline wsq::Image crestas(int ancho, int alto)
{
    wsq::Image img;
    img.width = ancho;
    img.height = alto;
    img.pixels.resize(std::size_t(ancho) * alto);
    const double cx = 0.45 * ancho, cy = 0.4 * alto;
    for (int y = 0; y < alto; ++y)
        for (int x = 0; x < ancho; ++x) {
            // Scaling y by 1.2 turns the rings into ellipses; r grows by about 11.4 per ridge
            // period, since sin(0.55·r) repeats every 2π/0.55.
            const double r = std::hypot(x - cx, 1.2 * (y - cy));
            const double v = 120 + 70 * std::sin(0.55 * r) + 0.05 * x - 0.04 * y;
            // The clamp keeps v within 0..255 before the narrowing cast to a byte.
            img.pixels[std::size_t(y) * ancho + x] = std::uint8_t(std::clamp(v, 0.0, 255.0));
        }
    return img;
}

}  // namespace kez::prueba

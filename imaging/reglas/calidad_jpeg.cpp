#include "imaging/reglas/calidad_jpeg.h"

#include "imaging/reglas/reglas_imagen.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kez {

namespace jpeg {

namespace {

// Natural position of each zigzag index: the diagonals of the 8x8 block,
// walked alternately up and down.
constexpr std::array<std::uint8_t, 64> zigzag()
{
    std::array<std::uint8_t, 64> z{};
    int k = 0;
    for (int s = 0; s < 15; ++s) {
        const int desde = s < 8 ? 0 : s - 7;
        const int hasta = s < 8 ? s : 7;
        for (int i = 0; i <= hasta - desde; ++i) {
            const int fila = (s % 2) ? desde + i : hasta - i;
            z[k++] = std::uint8_t(fila * 8 + (s - fila));
        }
    }
    return z;
}
}  // namespace

constexpr std::array<std::uint8_t, 64> kZigzag = zigzag();
static_assert(kZigzag[2] == 8 && kZigzag[5] == 2 && kZigzag[35] == 56 && kZigzag[63] == 63);

namespace {

// A few hundred segments is far more than any encoder writes before a scan.
constexpr int kMaxSegmentos = 512;

std::uint8_t byte(const QByteArray& b, qsizetype i) { return std::uint8_t(b[i]); }

bool esSof(std::uint8_t m)
{
    // C4 (DHT), C8 (reserved) and CC (DAC) share the range.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}  // namespace

void Tablas::recorrer(const Lector& leer)
{
    const QByteArray soi = leer(0, 2);
    if (soi.size() < 2 || byte(soi, 0) != 0xFF || byte(soi, 1) != 0xD8)
        return;
    qint64 pos = 2;
    for (int n = 0; n < kMaxSegmentos; ++n) {
        const QByteArray cab = leer(pos, 4);
        if (cab.size() < 2 || byte(cab, 0) != 0xFF)
            return;
        const std::uint8_t m = byte(cab, 1);
        if (m == 0xFF) {  // fill byte before a marker
            ++pos;
            continue;
        }
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // no length
            pos += 2;
            continue;
        }
        if (m == 0xDA || m == 0xD9 || m == 0x00 || cab.size() < 4)
            return;
        const int largo = (byte(cab, 2) << 8) | byte(cab, 3);
        if (largo < 2)
            return;
        if (m == 0xDB)
            leerDqt(leer(pos + 4, largo - 2));
        else if (esSof(m))
            leerSof(leer(pos + 4, largo - 2));
        pos += 2 + largo;
    }
}

void Tablas::leerDqt(const QByteArray& carga)
{
    qsizetype i = 0;
    while (i < carga.size()) {
        const int precision = byte(carga, i) >> 4;
        const int id = byte(carga, i) & 0x0F;
        ++i;
        if (precision > 1 || id > 3 || carga.size() - i < 64 * (precision + 1))
            return;
        Tabla t{};
        for (int k = 0; k < 64; ++k) {
            t[kZigzag[k]] = precision ? std::uint16_t((byte(carga, i + 2 * k) << 8)
                                                      | byte(carga, i + 2 * k + 1))
                                      : byte(carga, i + k);
        }
        tablas_[id] = t;
        i += 64 * (precision + 1);
    }
}

void Tablas::leerSof(const QByteArray& carga)
{
    // P, Y, X, Nf, then C, H/V, Tq per component.
    if (carga.size() >= 9 && byte(carga, 5) >= 1 && byte(carga, 8) <= 3)
        idLuminancia_ = byte(carga, 8);
    const int componentes = carga.size() >= 6 ? byte(carga, 5) : 0;
    if (componentes >= 1 && carga.size() >= 6 + 3 * componentes) {
        muestreo_.clear();
        for (int i = 0; i < componentes; ++i) {
            const int hv = byte(carga, 7 + 3 * i);
            muestreo_.emplace_back(hv >> 4, hv & 0x0F);
        }
    }
}

void Tablas::fijar(int id, const QByteArray& zigzag)
{
    if (id < 0 || id > 3 || zigzag.size() < 64)
        return;
    Tabla t{};
    for (int k = 0; k < 64; ++k)
        t[kZigzag[k]] = byte(zigzag, k);
    tablas_[id] = t;
}

const Tabla* Tablas::luminancia() const
{
    if (idLuminancia_ >= 0 && tablas_[idLuminancia_])
        return &*tablas_[idLuminancia_];
    for (const auto& t : tablas_)
        if (t)
            return &*t;
    return nullptr;
}

}  // namespace jpeg

namespace {

// The example luminance table of the JPEG standard (ITU-T T.81, Annex K),
// natural order: IJG quality 50 uses it as it is.
constexpr std::array<int, 64> kLuminanciaBase = {
    16, 11, 10, 16, 24,  40,  51,  61,
    12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,
    14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,
    24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99,
};

// The first six diagonals in zigzag order.
constexpr int kBajasFrecuencias = 21;

}  // namespace

int estimarCalidadJpeg(std::span<const std::uint16_t, 64> tabla)
{
    int mayor = 0;
    for (const std::uint16_t v : tabla)
        mayor = std::max<int>(mayor, v);
    if (mayor == 0)
        return 0;
    // Baseline tables stop at 255; 16-bit ones keep what the scaling gave.
    const int tope = mayor > 255 ? 32767 : 255;

    // The quality whose IJG scaling comes closest, by relative difference
    // entry by entry, first over the six lowest diagonals (where ridges
    // about six pixels apart at 300 DPI lie, and where encoders keep the
    // standard's shape while each flattens the rest its own way), then over
    // the whole table to part ties. Zero for IJG's own tables.
    int mejor = 0;
    double menorBaja = std::numeric_limits<double>::infinity();
    double menorTotal = menorBaja;
    for (int calidad = 1; calidad <= 100; ++calidad) {
        const int escala = calidad < 50 ? 5000 / calidad : 200 - 2 * calidad;
        double baja = 0.0, total = 0.0;
        for (int k = 0; k < 64; ++k) {
            const int i = jpeg::kZigzag[k];
            const int ijg = std::clamp((kLuminanciaBase[i] * escala + 50) / 100, 1, tope);
            const int v = std::max<int>(tabla[i], 1);
            const double d = double(std::abs(v - ijg)) / double(v + ijg);
            total += d;
            if (k < kBajasFrecuencias)
                baja += d;
        }
        if (baja < menorBaja || (baja == menorBaja && total < menorTotal)) {
            menorBaja = baja;
            menorTotal = total;
            mejor = calidad;
        }
    }
    return mejor;
}

}  // namespace kez

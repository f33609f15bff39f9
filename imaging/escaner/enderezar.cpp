#include "imaging/escaner/enderezar.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kez {

namespace {

// The width a page is reduced to (at least) before its skew is measured.
constexpr int kAnchoMedida = 700;

// Beyond this turn shears distort visibly; larger turns are sampled.
constexpr double kMaxGradosCizalla = 20.0;

struct LiberarPix {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using Pix = std::unique_ptr<PIX, LiberarPix>;

void callarLeptonica()
{
    static const bool hecho = [] {
        setMsgSeverity(L_SEVERITY_NONE);
        return true;
    }();
    (void)hecho;
}

bool esBlancoNegro(const QImage& img) { return img.format() == QImage::Format_Mono || img.format() == QImage::Format_MonoLSB; }
bool esGris(const QImage& img)
{
    return img.format() == QImage::Format_Grayscale8 || (img.format() == QImage::Format_Indexed8 && img.allGray());
}

// 8-bit grey into Leptonica (bytes in words, big-endian order).
Pix aPixGris(const QImage& origen)
{
    const QImage g = origen.format() == QImage::Format_Grayscale8 ? origen
                                                                  : origen.convertToFormat(QImage::Format_Grayscale8);
    Pix p(pixCreate(g.width(), g.height(), 8));
    if (!p)
        return p;
    l_uint32* datos = pixGetData(p.get());
    const int wpl = pixGetWpl(p.get());
    for (int y = 0; y < g.height(); ++y)
        std::memcpy(datos + std::size_t(y) * wpl, g.constScanLine(y), std::size_t(g.width()));
    pixEndianByteSwap(p.get());
    return p;
}

// Takes the rows out of `p`, leaving its bytes swapped.
QImage dePixGris(PIX* p)
{
    QImage img(pixGetWidth(p), pixGetHeight(p), QImage::Format_Grayscale8);
    if (img.isNull())
        return img;
    pixEndianByteSwap(p);
    const l_uint32* datos = pixGetData(p);
    const int wpl = pixGetWpl(p);
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(img.scanLine(y), datos + std::size_t(y) * wpl, std::size_t(img.width()));
    return img;
}

Pix aPixColor(const QImage& origen)
{
    const QImage c = origen.convertToFormat(QImage::Format_RGB32);
    Pix p(pixCreate(c.width(), c.height(), 32));
    if (!p)
        return p;
    l_uint32* datos = pixGetData(p.get());
    const int wpl = pixGetWpl(p.get());
    for (int y = 0; y < c.height(); ++y) {
        const QRgb* fila = reinterpret_cast<const QRgb*>(c.constScanLine(y));
        l_uint32* destino = datos + std::size_t(y) * wpl;
        for (int x = 0; x < c.width(); ++x)
            destino[x] = (l_uint32(qRed(fila[x])) << 24) | (l_uint32(qGreen(fila[x])) << 16)
                         | (l_uint32(qBlue(fila[x])) << 8) | 0xff;
    }
    return p;
}

QImage dePixColor(PIX* p)
{
    QImage img(pixGetWidth(p), pixGetHeight(p), QImage::Format_RGB32);
    if (img.isNull())
        return img;
    const l_uint32* datos = pixGetData(p);
    const int wpl = pixGetWpl(p);
    for (int y = 0; y < img.height(); ++y) {
        QRgb* fila = reinterpret_cast<QRgb*>(img.scanLine(y));
        const l_uint32* origen = datos + std::size_t(y) * wpl;
        for (int x = 0; x < img.width(); ++x)
            fila[x] = qRgb(int(origen[x] >> 24), int((origen[x] >> 16) & 0xff), int((origen[x] >> 8) & 0xff));
    }
    return img;
}

QImage copiarResolucion(QImage destino, const QImage& origen, bool cruzar)
{
    destino.setDotsPerMeterX(cruzar ? origen.dotsPerMeterY() : origen.dotsPerMeterX());
    destino.setDotsPerMeterY(cruzar ? origen.dotsPerMeterX() : origen.dotsPerMeterY());
    return destino;
}

// Grey rows as a 1-bit Leptonica page (1 = black, the leftmost pixel in a
// word's high bit), reduced by `factor` on both axes: each block's average
// below mid grey is black. One pass, no full-size copy of the page.
Pix binariaReducida(const QImage& gris, int factor)
{
    const int ancho = gris.width() / factor, alto = gris.height() / factor;
    Pix p(pixCreate(ancho, alto, 1));
    if (!p)
        return p;
    l_uint32* datos = pixGetData(p.get());
    const int wpl = pixGetWpl(p.get());
    const int limite = 128 * factor * factor;
    std::vector<int> sumas(std::size_t(ancho) + 1);
    for (int y = 0; y < alto; ++y) {
        std::fill(sumas.begin(), sumas.end(), 0);
        for (int k = 0; k < factor; ++k) {
            const uchar* fila = gris.constScanLine(y * factor + k);
            for (int x = 0; x < ancho; ++x) {
                int s = 0;
                for (int j = 0; j < factor; ++j)
                    s += fila[x * factor + j];
                sumas[std::size_t(x)] += s;
            }
        }
        l_uint32* destino = datos + std::size_t(y) * wpl;
        for (int x = 0; x < ancho; ++x)
            if (sumas[std::size_t(x)] < limite)
                destino[x >> 5] |= 0x80000000u >> (x & 31);
    }
    return p;
}

// A Leptonica view of an 8-bit grey QImage's own rows (QImage rows are
// word-aligned, as Leptonica's are). The bytes are swapped into Leptonica's
// order while the view lives and back when it goes; the rows are never freed
// by Leptonica.
class VistaGris {
public:
    explicit VistaGris(QImage& img)
        : pix_(pixCreateHeader(img.width(), img.height(), 8))
    {
        if (!pix_ || pixGetWpl(pix_) * 4 != img.bytesPerLine()) {
            pixDestroy(&pix_);
            return;
        }
        pixSetData(pix_, reinterpret_cast<l_uint32*>(img.bits()));
        pixEndianByteSwap(pix_);
    }
    ~VistaGris()
    {
        if (!pix_)
            return;
        pixEndianByteSwap(pix_);
        pixSetData(pix_, nullptr);
        pixDestroy(&pix_);
    }
    VistaGris(const VistaGris&) = delete;
    VistaGris& operator=(const VistaGris&) = delete;
    PIX* get() const { return pix_; }

private:
    PIX* pix_ = nullptr;
};

}  // namespace

std::optional<double> medirInclinacion(const QImage& pagina)
{
    if (pagina.isNull() || pagina.width() < 16 || pagina.height() < 16)
        return std::nullopt;
    callarLeptonica();
    const QImage gris = pagina.format() == QImage::Format_Grayscale8 ? pagina
                                                                     : pagina.convertToFormat(QImage::Format_Grayscale8);
    // Large pages are measured reduced (area average, then mid grey): text
    // lines stay lines and the work falls with the square of the factor.
    int factor = 1;
    while (gris.width() / (factor * 2) >= kAnchoMedida)
        factor *= 2;
    Pix binaria = binariaReducida(gris, factor);
    if (!binaria)
        return std::nullopt;
    // Coarse sweep over the whole +-45 on a reduced page, then a binary
    // search down to well under the 0.1 degree shown.
    l_float32 angulo = 0, confianza = 0;
    const int barrido = pixGetWidth(binaria.get()) > 600 ? 2 : 1;
    if (pixFindSkewSweepAndSearch(binaria.get(), &angulo, &confianza, barrido, 1, 45.0f, 0.5f, 0.05f) != 0)
        return std::nullopt;
    if (confianza <= 0)
        return std::nullopt;
    // Leptonica gives the clockwise turn that straightens the page.
    return std::round(-double(angulo) * 10.0) / 10.0;
}

QImage rotarPagina(const QImage& pagina, double grados, bool agrandar)
{
    if (pagina.isNull())
        return pagina;
    callarLeptonica();
    grados = std::fmod(grados, 360.0);
    if (grados < 0)
        grados += 360.0;
    if (std::abs(grados) < 1e-6 || std::abs(grados - 360.0) < 1e-6)
        return pagina;
    const double cuartos = grados / 90.0;
    const bool ortogonal = std::abs(cuartos - std::round(cuartos)) < 1e-9;
    const bool cruzar = ortogonal && (int(std::round(cuartos)) % 2 == 1);

    if (ortogonal && agrandar) {
        // Exact quarter turns: no resampling.
        QTransform t;
        t.rotate(grados);
        return copiarResolucion(pagina.transformed(t), pagina, cruzar);  // a new image: no copy
    }

    const bool bn = esBlancoNegro(pagina);
    const bool gris = bn || esGris(pagina);
    // The same turn as a signed angle, for the shears.
    const double firmado = grados > 180.0 ? grados - 360.0 : grados;
    if (gris && !bn && !agrandar && std::abs(firmado) <= kMaxGradosCizalla) {
        // Grey, same size (deskew): three shears in place on one copy of the
        // rows; nothing else is allocated or copied.
        QImage r = pagina.format() == QImage::Format_Grayscale8 ? pagina.copy()
                                                                : pagina.convertToFormat(QImage::Format_Grayscale8);
        if (r.isNull())
            return {};
        {
            VistaGris vista(r);
            if (!vista.get()
                || pixRotateShearCenterIP(vista.get(), float(firmado * M_PI / 180.0), L_BRING_IN_WHITE) != 0)
                return {};
        }
        return copiarResolucion(std::move(r), pagina, false);
    }
    Pix origen = gris ? aPixGris(pagina) : aPixColor(pagina);
    if (!origen)
        return {};
    // Small turns are sheared (every pixel keeps its value, no blur of fine
    // ridges); Leptonica samples larger ones. Enlarged pages are area-mapped.
    const float radianes = float(firmado * M_PI / 180.0);
    Pix girada(pixRotate(origen.get(), radianes, agrandar ? L_ROTATE_AREA_MAP : L_ROTATE_SHEAR, L_BRING_IN_WHITE,
                         agrandar ? pagina.width() : 0, agrandar ? pagina.height() : 0));
    if (!girada)
        return {};
    QImage r = gris ? dePixGris(girada.get()) : dePixColor(girada.get());
    if (bn)
        r = r.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    return copiarResolucion(std::move(r), pagina, false);
}

}  // namespace kez

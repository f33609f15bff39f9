/*
 * Applies a stored profile to an open SANE device option by option, in order: source, mode and
 * depth, resolution, area, then brightness and contrast. Settings the device has no adjustable
 * option for are named in `ignorados` instead of failing the call. The resolution read back from
 * the device converts the area when the device counts in pixels.
 */
#include "imaging/escaner/ajustes_sane.h"

#include "imaging/escaner/sane_escaner.h"

#include <sane/sane.h>

#include <QRegularExpression>

#include <cmath>

namespace kez {

// Clamps to -1000..1000, then maps linearly: 0 lands on the midpoint, and 500 on a 0..100 range
// gives 1500 / 2000 * 100 = 75.
double reescalar(int valor, double minimo, double maximo)
{
    return minimo + (qBound(-1000, valor, 1000) + 1000) / 2000.0 * (maximo - minimo);
}

namespace {

// Candidates are tried in their order, so the first candidate the device lists wins; the device's
// own spelling comes back, or empty when none matches.
QString buscarTexto(const QStringList& lista, const QStringList& candidatos)
{
    for (const QString& c : candidatos)
        for (const QString& t : lista)
            if (t.compare(c, Qt::CaseInsensitive) == 0)
                return t;
    return {};
}

}  // namespace

ResultadoAjustes aplicarAjustes(DispositivoSane& d, const AjustesEscaner& a, bool alimentador)
{
    ResultadoAjustes r;
    r.dpi = a.dpi;

    // The feeder first: some devices offer other modes and areas per source.
    if (const auto o = d.opcion(QStringLiteral("source")); o && o->ajustable() && !o->textos.isEmpty()) {
        static const QRegularExpression alim(QStringLiteral("adf|feeder|alimentador|automatic document|duplex"),
                                             QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression plano(QStringLiteral("flatbed|plano|platen|normal"),
                                              QRegularExpression::CaseInsensitiveOption);
        QString elegido;
        // The first listed source matching the pattern is taken. No match is reported only when
        // the feeder was asked for; otherwise the source is left untouched.
        for (const QString& t : o->textos)
            if ((alimentador ? alim : plano).match(t).hasMatch()) {
                elegido = t;
                break;
            }
        if (!elegido.isEmpty())
            d.fijar(*o, elegido);
        else if (alimentador)
            r.ignorados << QStringLiteral("alimentador");
    } else if (alimentador) {
        r.ignorados << QStringLiteral("alimentador");
    }

    // Mode and depth.
    const auto modo = d.opcion(QStringLiteral("mode"));
    // Sets the depth only when the device has an adjustable depth option and, if it lists allowed
    // values, `bits` is among them; true only when the device took it.
    const auto profundidad = [&](int bits) {
        const auto o = d.opcion(QStringLiteral("depth"));
        if (!o || !o->ajustable())
            return false;
        if (o->restriccion == OpcionSane::ListaPalabras && !o->palabras.contains(bits))
            return false;
        return d.fijar(*o, bits);
    };
    if (modo && modo->ajustable()) {
        QString elegido;
        if (a.tipoImagen == AjustesEscaner::GRAY)
            elegido = buscarTexto(modo->textos, {QStringLiteral("Gray"), QStringLiteral("Grayscale"),
                                                 QStringLiteral("Gris")});
        else if (a.tipoImagen == AjustesEscaner::COLOR8 || a.tipoImagen == AjustesEscaner::COLOR24)
            elegido = buscarTexto(modo->textos, {QStringLiteral("Color"), QStringLiteral("Colour")});
        else
            elegido = buscarTexto(modo->textos, {QStringLiteral("Lineart"), QStringLiteral("Binary"),
                                                 QStringLiteral("Black & White")});
        if (!elegido.isEmpty()) {
            d.fijar(*modo, elegido);
            // Grey and both colour types ask for 8 bits per sample; line art keeps the depth its
            // mode brings.
            if (a.tipoImagen != AjustesEscaner::BW)
                profundidad(8);
        } else if (a.tipoImagen == AjustesEscaner::BW) {
            // No line-art mode: grey at one bit is the same picture.
            const QString gris = buscarTexto(modo->textos, {QStringLiteral("Gray"), QStringLiteral("Grayscale")});
            if (gris.isEmpty() || !d.fijar(*modo, gris) || !profundidad(1))
                r.ignorados << QStringLiteral("blanco y negro");
        } else {
            r.ignorados << QStringLiteral("tipo de imagen");
        }
    } else {
        r.ignorados << QStringLiteral("tipo de imagen");
    }

    // Resolution, then read back what the device took.
    bool resolucion = false;
    // All three names are tried. Only a value read back from resolution or x-resolution updates
    // r.dpi, so the area below uses the horizontal resolution the device actually took.
    for (const QString& nombre : {QStringLiteral("resolution"), QStringLiteral("x-resolution"),
                                  QStringLiteral("y-resolution")}) {
        if (const auto o = d.opcion(nombre); o && o->ajustable() && d.fijar(*o, a.dpi)) {
            resolucion = true;
            if (const auto leida = d.opcion(nombre)) {
                const double v = d.valor(*leida).toDouble();
                if (v > 0 && nombre != QLatin1String("y-resolution"))
                    r.dpi = int(std::lround(v));
            }
        }
    }
    if (!resolucion)
        r.ignorados << QStringLiteral("resolución");

    // Area: millimetres as they are, pixels converted.
    bool areaCompleta = true, areaRecortada = false;
    const struct {
        const char* nombre;
        int mm;
    } area[] = {{"tl-x", a.izquierda}, {"tl-y", a.arriba}, {"br-x", a.derecha}, {"br-y", a.abajo}};
    for (const auto& e : area) {
        const auto o = d.opcion(QLatin1String(e.nombre));
        if (!o || !o->ajustable()) {
            areaCompleta = false;
            continue;
        }
        double v = e.mm;
        // Example: 210 mm at 300 dpi gives 210 / 25.4 * 300 ≈ 2480.3 pixels.
        if (o->unidad == SANE_UNIT_PIXEL)
            v = e.mm / 25.4 * r.dpi;
        // The 1e-6 margin keeps rounding noise from counting as out of range; the value is still
        // sent as it is.
        if (o->restriccion == OpcionSane::Rango && (v > o->maximo + 1e-6 || v < o->minimo - 1e-6))
            areaRecortada = true;
        d.fijar(*o, v);
    }
    // A missing corner is reported instead of clipping.
    if (!areaCompleta)
        r.ignorados << QStringLiteral("área");
    else if (areaRecortada)
        r.ignorados << QStringLiteral("área fuera del vidrio (recortada)");

    for (const auto& [nombre, valor, texto] :
         {std::tuple{QStringLiteral("brightness"), a.brillo, QStringLiteral("brillo")},
          std::tuple{QStringLiteral("contrast"), a.contraste, QStringLiteral("contraste")}}) {
        const auto o = d.opcion(nombre);
        if (!o || !o->ajustable()) {
            r.ignorados << texto;
            continue;
        }
        // Example: brillo 250 gives 25 without a range; on a -100..100 range, reescalar gives -100
        // + 1250 / 2000 * 200 = 25 as well.
        double v = valor / 10.0;  // without a range: per cent
        if (o->restriccion == OpcionSane::Rango)
            v = reescalar(valor, o->minimo, o->maximo);
        d.fijar(*o, v);
    }
    return r;
}

}  // namespace kez

#include "imaging/reglas/tiff_dispositivo.h"

#include "common/archivos.h"

#include <QFileDevice>

#include <cstdio>
#include <limits>

namespace kez::tiff {

namespace {

// Far above the tables and offset arrays of any page we accept, far below
// what a forged count would make libtiff ask for.
constexpr tmsize_t kMayorReserva = tmsize_t(64) << 20;

Canal& canalDe(thandle_t h) { return *static_cast<Canal*>(h); }

tmsize_t leer(thandle_t h, void* buf, tmsize_t n)
{
    Canal& c = canalDe(h);
    if (n <= 0)
        return 0;
    // Never seek a device past its end: QBuffer complains on stderr.
    if (c.posicion >= c.dispositivo->size())
        return 0;
    if (!c.dispositivo->seek(c.posicion))
        return -1;
    const qint64 r = c.dispositivo->read(static_cast<char*>(buf), n);
    if (r > 0)
        c.posicion += r;
    return tmsize_t(r);
}

void anotarFallo(Canal& c)
{
    if (!c.fallo.isEmpty())
        return;
    if (const auto* f = qobject_cast<const QFileDevice*>(c.dispositivo))
        c.fallo = motivoEscritura(*f);
    else
        c.fallo = c.dispositivo->errorString();
}

tmsize_t escribir(thandle_t h, void* buf, tmsize_t n)
{
    Canal& c = canalDe(h);
    if (n <= 0)
        return 0;
    if (!c.dispositivo->isWritable() || !c.dispositivo->seek(c.posicion)) {
        anotarFallo(c);
        return -1;
    }
    const qint64 r = c.dispositivo->write(static_cast<const char*>(buf), n);
    if (r > 0)
        c.posicion += r;
    if (r != n)
        anotarFallo(c);
    return tmsize_t(r);
}

toff_t buscar(thandle_t h, toff_t desplazamiento, int desde)
{
    constexpr toff_t kFallo = toff_t(-1);
    Canal& c = canalDe(h);
    qint64 nueva = 0;
    switch (desde) {
    case SEEK_SET:
        if (desplazamiento > toff_t(std::numeric_limits<qint64>::max()))
            return kFallo;
        nueva = qint64(desplazamiento);
        break;
    case SEEK_CUR:
    case SEEK_END: {
        // Relative moves come as two's complement in the unsigned type.
        const qint64 base = desde == SEEK_CUR ? c.posicion : c.dispositivo->size();
        if (__builtin_add_overflow(base, qint64(desplazamiento), &nueva))
            return kFallo;
        break;
    }
    default:
        return kFallo;
    }
    if (nueva < 0)
        return kFallo;
    c.posicion = nueva;
    return toff_t(nueva);
}

int cerrar(thandle_t) { return 0; }  // the caller owns the device

toff_t tamano(thandle_t h) { return toff_t(canalDe(h).dispositivo->size()); }

int mapear(thandle_t, void**, toff_t*) { return 0; }
void desmapear(thandle_t, void*, toff_t) {}

// A damaged file is an answer, not a fault: libtiff must neither print nor
// stop; the caller learns of the failure from the call that failed.
int callar(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

Tiff abrir(Canal& canal, const char* modo)
{
    TIFFOpenOptions* opciones = TIFFOpenOptionsAlloc();
    if (!opciones)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opciones, callar, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opciones, callar, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opciones, kMayorReserva);
    TIFF* t = TIFFClientOpenExt("kez", modo, &canal, leer, escribir, buscar, cerrar, tamano,
                                mapear, desmapear, opciones);
    TIFFOpenOptionsFree(opciones);
    return Tiff(t);
}

}  // namespace kez::tiff

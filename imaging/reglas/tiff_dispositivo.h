#pragma once
// libtiff over a Qt device, with its errors and warnings kept to itself.
#include <QIODevice>
#include <QString>

#include <tiffio.h>

#include <memory>

namespace kez::tiff {

// What libtiff reads and writes through: the device and libtiff's own
// position in it. It must outlive the TIFF handle opened over it.
struct Canal {
    explicit Canal(QIODevice* d = nullptr) : dispositivo(d) {}
    QIODevice* dispositivo = nullptr;
    qint64 posicion = 0;
    // Why the first write that failed did (a full disk named as such):
    // a later seek of the file clears its error, this stays.
    QString fallo;
};

struct CerrarTiff {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using Tiff = std::unique_ptr<TIFF, CerrarTiff>;

// Opens the device (already open, random access) with libtiff; modo is "r"
// or "w". Nothing reaches stderr, and no single allocation of libtiff may
// exceed a size no acceptable image needs. Null when libtiff refuses.
Tiff abrir(Canal& canal, const char* modo);

}  // namespace kez::tiff

#pragma once
// What the scanner tests share: SANE's test backend enabled for this process
// only, text-like synthetic pages, and reading documents back with tiffinfo.
#include <QImage>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace kez::prueba {

// Points SANE at a folder whose dll.conf names the test backend alone (or
// nothing). Call before the first use of SANE in the process.
void configurarSane(QTemporaryDir& carpeta, bool conDispositivo = true);

// An 8-bit grey page of text-like lines (`dpi` dots per inch, A4 when the
// size is not given), turned clockwise by `grados` on white.
QImage paginaTexto(double grados, int ancho = 1654, int alto = 2339, int dpi = 200);

// What tiffinfo says of each page of a TIFF.
struct PaginaInfo {
    int ancho = 0, alto = 0, bits = 0;
    QString compresion;  // "CCITT Group 4", "JPEG", "None"...
    QString fotometria;
};
QList<PaginaInfo> tiffinfo(const QString& archivo);

}  // namespace kez::prueba

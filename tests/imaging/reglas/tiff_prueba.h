#pragma once
// Test TIFFs: pages written by libtiff with the properties a case needs,
// and files built tag by tag for what libtiff would never write.
#include <QByteArray>
#include <QList>

#include <tiffio.h>

#include <cstdint>

namespace kez::prueba {

// A flat grey (or white) page written by libtiff: cheap to compress at any
// size.
struct Pagina {
    int ancho = 1200;
    int alto = 600;
    int bits = 8;
    int muestras = 1;
    int fotometrica = PHOTOMETRIC_MINISBLACK;
    int compresion = COMPRESSION_JPEG;
    int calidad = 75;
    float resX = 300.0f;  // negative: no tag
    float resY = 300.0f;
    int unidad = RESUNIT_INCH;  // 0: no tag
    bool tablasEnTrozo = false;  // JPEG tables in each strip, no JPEGTables tag
    bool mosaicos = false;
    bool bigTiff = false;
};
QByteArray pagina(const Pagina& p);

// A new-style JPEG page taken apart: its JPEGTables stream and its one
// strip (abbreviated: no tables).
struct PiezasJpeg {
    QByteArray tablas;
    QByteArray trozo;
    // Both joined into the complete stream an old-style file points to.
    QByteArray flujo() const;
    // The first DQT's 64 entries as written (zigzag order, 8-bit).
    QByteArray dqt() const;
};
PiezasJpeg piezasJpeg(int ancho, int alto, int calidad);

// A classic little-endian TIFF built entry by entry: header, one
// directory, out-of-line values, then the data blocks.
class TiffAMano {
public:
    int bloque(const QByteArray& datos);  // its index
    TiffAMano& corto(std::uint16_t tag, std::uint32_t valor);
    TiffAMano& largo(std::uint16_t tag, std::uint32_t valor);
    TiffAMano& racional(std::uint16_t tag, std::uint32_t numerador, std::uint32_t denominador);
    TiffAMano& indefinido(std::uint16_t tag, const QByteArray& bytes);
    // LONG offsets of blocks, plus `mas` bytes.
    TiffAMano& aBloques(std::uint16_t tag, const QList<int>& bloques, std::uint32_t mas = 0);
    TiffAMano& quitar(std::uint16_t tag);
    QByteArray bytes() const;

private:
    struct Entrada {
        std::uint16_t tag;
        std::uint16_t tipo;
        QList<std::uint32_t> valores;  // SHORT, LONG, RATIONAL pairs
        QByteArray crudo;              // UNDEFINED
        QList<int> bloques;            // LONG offsets, resolved at the end
        std::uint32_t mas = 0;
    };
    TiffAMano& poner(Entrada e);
    QList<Entrada> entradas_;
    QList<QByteArray> bloques_;
};

// The usual tags of a one-strip 8-bit grey page at 300 DPI, data in block
// `datos`.
TiffAMano paginaGrisAMano(std::uint32_t ancho, std::uint32_t alto, int compresion,
                          const QByteArray& datos);

// A small Windows bitmap, 8-bit grey.
QByteArray bmp(int ancho, int alto);

}  // namespace kez::prueba

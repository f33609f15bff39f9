/*
 * Builds multi-page TIFF documents page by page into a temporary file beside the target, then
 * renames it over the target. EscritorDocumento keeps one write handle plus a cache of opened
 * source files. A page that comes from an existing file, is not turned and keeps its stored
 * encoding is copied as raw compressed strips. Any other page is decoded, turned if asked, and
 * re-encoded as Group 4 or grey JPEG through escribirPagina. Calls must run abrir, then agregar
 * any number of times, then terminar or descartar.
 */
#include "imaging/escaner/documento_tiff.h"

#include "common/archivos.h"
#include "common/carpeta.h"
#include "imaging/escaner/archivos_pagina.h"
#include "imaging/escaner/enderezar.h"
#include "imaging/reglas/reglas_imagen.h"
#include "imaging/reglas/tiff_dispositivo.h"
#include "imaging/visor/lector_tiff.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QDir>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

#include <vector>

namespace kez {

CodificacionPagina codificacionPara(int tipoImagen)
{
    // Only image type 1 maps to grey JPEG; every other value, including unknown ones, gets Group
    // 4.
    return tipoImagen == 1 ? CodificacionPagina::JpegGris : CodificacionPagina::Grupo4;
}

namespace {

// A source file open for reading, both as libtiff handle (stored pages) and
// as page reader (decoded pages).
struct Fuente {
    QFile archivo;
    tiff::Canal canal;
    tiff::Tiff tiff;
    LectorTiff lector;
    bool lectorAbierto = false;
};

// Recognises only pages with one sample per pixel, stored in strips with contiguous planes, that
// are either 1-bit CCITT G4 or 8-bit JPEG. Anything else gives nullopt, which makes the caller
// decode and re-encode the page.
std::optional<CodificacionPagina> codificacionGuardada(TIFF* t)
{
    std::uint16_t compresion = 0, bits = 0, muestras = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compresion);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &muestras);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    if (muestras != 1 || TIFFIsTiled(t) || planar != PLANARCONFIG_CONTIG)
        return std::nullopt;
    if (compresion == COMPRESSION_CCITTFAX4 && bits == 1)
        return CodificacionPagina::Grupo4;
    if (compresion == COMPRESSION_JPEG && bits == 8)
        return CodificacionPagina::JpegGris;
    return std::nullopt;
}

// Copies the page the handle is on as stored: its tags and compressed strips.
bool copiarPaginaGuardada(TIFF* origen, TIFF* destino)
{
    std::uint32_t ancho = 0, alto = 0, filas = 0;
    std::uint16_t bits = 0, muestras = 1, foto = 0, compresion = 0, orden = FILLORDER_MSB2LSB,
                  orientacion = ORIENTATION_TOPLEFT, unidad = RESUNIT_INCH;
    float rx = 0, ry = 0;
    TIFFGetField(origen, TIFFTAG_IMAGEWIDTH, &ancho);
    TIFFGetField(origen, TIFFTAG_IMAGELENGTH, &alto);
    TIFFGetFieldDefaulted(origen, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(origen, TIFFTAG_SAMPLESPERPIXEL, &muestras);
    TIFFGetField(origen, TIFFTAG_PHOTOMETRIC, &foto);
    TIFFGetFieldDefaulted(origen, TIFFTAG_COMPRESSION, &compresion);
    TIFFGetFieldDefaulted(origen, TIFFTAG_ROWSPERSTRIP, &filas);
    TIFFGetFieldDefaulted(origen, TIFFTAG_FILLORDER, &orden);
    TIFFGetFieldDefaulted(origen, TIFFTAG_ORIENTATION, &orientacion);
    TIFFGetFieldDefaulted(origen, TIFFTAG_RESOLUTIONUNIT, &unidad);
    // Planar configuration is written as contiguous without being read, which matches what
    // codificacionGuardada accepts before a copy is attempted.
    bool ok = TIFFSetField(destino, TIFFTAG_IMAGEWIDTH, ancho) && TIFFSetField(destino, TIFFTAG_IMAGELENGTH, alto)
              && TIFFSetField(destino, TIFFTAG_BITSPERSAMPLE, bits)
              && TIFFSetField(destino, TIFFTAG_SAMPLESPERPIXEL, muestras)
              && TIFFSetField(destino, TIFFTAG_PHOTOMETRIC, foto)
              && TIFFSetField(destino, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
              && TIFFSetField(destino, TIFFTAG_COMPRESSION, compresion)
              && TIFFSetField(destino, TIFFTAG_ROWSPERSTRIP, filas) && TIFFSetField(destino, TIFFTAG_FILLORDER, orden)
              && TIFFSetField(destino, TIFFTAG_ORIENTATION, orientacion);
    // Resolution and its unit are carried over only when the source has both X and Y; otherwise
    // the page is written without them.
    if (ok && TIFFGetField(origen, TIFFTAG_XRESOLUTION, &rx) && TIFFGetField(origen, TIFFTAG_YRESOLUTION, &ry))
        ok = TIFFSetField(destino, TIFFTAG_XRESOLUTION, rx) && TIFFSetField(destino, TIFFTAG_YRESOLUTION, ry)
             && TIFFSetField(destino, TIFFTAG_RESOLUTIONUNIT, unidad);
    if (ok && compresion == COMPRESSION_CCITTFAX4) {
        std::uint32_t opciones = 0;
        if (TIFFGetField(origen, TIFFTAG_GROUP4OPTIONS, &opciones))
            ok = TIFFSetField(destino, TIFFTAG_GROUP4OPTIONS, opciones);
    }
    if (ok && compresion == COMPRESSION_JPEG) {
        std::uint32_t n = 0;
        void* tablas = nullptr;
        // JPEG strips in TIFF usually share their quantisation and Huffman tables through this
        // tag, so the raw strips copied below need it to stay decodable.
        if (TIFFGetField(origen, TIFFTAG_JPEGTABLES, &n, &tablas) && n > 0)
            ok = TIFFSetField(destino, TIFFTAG_JPEGTABLES, n, tablas);
    }
    // Strips are moved byte for byte without decoding. A strip whose size comes back as zero or
    // negative aborts the copy at once.
    const tstrile_t tiras = TIFFNumberOfStrips(origen);
    std::vector<std::uint8_t> buffer;
    for (tstrile_t i = 0; ok && i < tiras; ++i) {
        const tmsize_t largo = TIFFRawStripSize(origen, i);
        if (largo <= 0)
            return false;
        buffer.resize(std::size_t(largo));
        ok = TIFFReadRawStrip(origen, i, buffer.data(), largo) == largo
             && TIFFWriteRawStrip(destino, i, buffer.data(), largo) == largo;
    }
    // Writing the directory closes this page, so the next page written to the handle starts a new
    // directory.
    return ok && TIFFWriteDirectory(destino);
}

// Bits of a row of a 1-bit page, 1 for black.
void filaNegroUno(const QImage& mono, int y, bool invertir, std::uint8_t* destino)
{
    // Copies whole packed bytes, inverted when the source's set bits mean white. The last byte is
    // masked: for width 10, bytes is 2, 10 % 8 is 2, the mask is 0xff << 6, which keeps the top 2
    // bits as 0xC0; the 6 padding bits become 0, which is white under MINISWHITE.
    const uchar* o = mono.constScanLine(y);
    const int bytes = (mono.width() + 7) / 8;
    for (int i = 0; i < bytes; ++i)
        destino[i] = invertir ? std::uint8_t(~o[i]) : o[i];
    // Padding bits past the width stay white.
    if (mono.width() % 8)
        destino[bytes - 1] &= std::uint8_t(0xff << (8 - mono.width() % 8));
}

bool escribirPagina(TIFF* t, const QImage& origen, CodificacionPagina codificacion)
{
    if (origen.isNull())
        return false;
    // The page is brought to 1 bit for Group 4 or 8 bits for JPEG before any tag is set; a null
    // source fails before anything is written to the handle.
    const QImage img = aProfundidad(origen, codificacion == CodificacionPagina::Grupo4 ? 1 : 8, false);
    const bool g4 = codificacion == CodificacionPagina::Grupo4;
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(img.width()))
              && TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(img.height()))
              && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, g4 ? 1 : 8) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1)
              && TIFFSetField(t, TIFFTAG_PHOTOMETRIC, g4 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)
              && TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
              && TIFFSetField(t, TIFFTAG_COMPRESSION, g4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_JPEG);
    if (ok && !g4)
        ok = TIFFSetField(t, TIFFTAG_JPEGQUALITY, kCalidadJpegTarjeta);
    // A Group 4 page is one strip holding every row; a JPEG page takes libtiff's default strip
    // height.
    ok = ok && TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, g4 ? std::uint32_t(img.height()) : TIFFDefaultStripSize(t, 0));
    int dx = dpiDe(img), dy = dpiDe(img, true);
    // If either axis has no usable resolution, both are written as 300.
    if (dx <= 0 || dy <= 0)
        dx = dy = 300;
    ok = ok && TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dx)) && TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dy))
         && TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    bool invertir = false;
    if (g4) {
        const auto tabla = img.colorTable();
        // With two or more colour entries, inversion happens when entry 1 is at least as light as
        // entry 0, so that a 1 bit always ends as black under MINISWHITE; with fewer entries the
        // bits pass unchanged.
        invertir = !(tabla.size() < 2 || qGray(tabla[1]) < qGray(tabla[0]));
    }
    // The row buffer holds packed bits for Group 4 ((width + 7) / 8 bytes) or one byte per pixel
    // for grey.
    std::vector<std::uint8_t> fila(std::size_t(g4 ? (img.width() + 7) / 8 : img.width()));
    for (int y = 0; ok && y < img.height(); ++y) {
        if (g4)
            filaNegroUno(img, y, invertir, fila.data());
        else
            std::copy(img.constScanLine(y), img.constScanLine(y) + img.width(), fila.begin());
        // libtiff returns 1 for a written row; any other result stops the loop, and the directory
        // is then not written.
        ok = TIFFWriteScanline(t, fila.data(), std::uint32_t(y), 0) == 1;
    }
    return ok && TIFFWriteDirectory(t);
}

}  // namespace

// Write state behind EscritorDocumento: the temporary file, its libtiff handle, the page count,
// the last error and the open sources.
struct EscritorDocumento::Estado {
    // libtiff reads back what it wrote when it links a page: a temporary
    // file beside the target, renamed over it once complete and synced.
    std::unique_ptr<QTemporaryFile> archivo;
    // Absolute path the temporary file is renamed to in terminar.
    QString destino;
    tiff::Canal canal;
    tiff::Tiff tiff;
    // Pages written successfully since abrir; terminar refuses to commit when it is zero.
    int paginas = 0;
    QString error;
    // Sources keyed by absolute path, so each file is opened once per document and stays open
    // until terminar or descartar clears the map.
    QHash<QString, std::shared_ptr<Fuente>> fuentes;

    // What the file says of a failed write (a full disk), if anything.
    QString motivo() const
    {
        // A failure recorded on the channel takes precedence over the temporary file's own error
        // state.
        if (!canal.fallo.isEmpty())
            return QStringLiteral(": ") + canal.fallo;
        if (!archivo || archivo->error() == QFileDevice::NoError)
            return {};
        return QStringLiteral(": ") + motivoEscritura(*archivo);
    }

    Fuente* fuente(const QString& nombre)
    {
        // The key is resolved through enCarpeta to an absolute path, so different spellings of the
        // same file share one entry.
        const QString ruta = QFileInfo(enCarpeta(nombre)).absoluteFilePath();
        auto it = fuentes.find(ruta);
        if (it != fuentes.end())
            return it->get();
        auto f = std::make_shared<Fuente>();
        f->archivo.setFileName(ruta);
        // A file that fails to open or parse is not cached, so a later request tries it again.
        if (!f->archivo.open(QIODevice::ReadOnly))
            return nullptr;
        f->canal.dispositivo = &f->archivo;
        f->tiff = tiff::abrir(f->canal, "r");
        if (!f->tiff)
            return nullptr;
        return fuentes.insert(ruta, f)->get();
    }
};

EscritorDocumento::EscritorDocumento() : d_(std::make_unique<Estado>()) {}
// Destroying the writer discards any document not committed by terminar, which removes its
// temporary file.
EscritorDocumento::~EscritorDocumento() { descartar(); }

bool EscritorDocumento::abrir(const QString& archivo)
{
    // Any previous unfinished document is discarded first.
    descartar();
    d_->destino = QFileInfo(enCarpeta(archivo)).absoluteFilePath();
    // The temporary file is created next to the target, named from the target's path plus
    // ".nuevo-" and a unique suffix, so the final rename stays within one directory.
    d_->archivo = std::make_unique<QTemporaryFile>(d_->destino + QStringLiteral(".nuevo-XXXXXX"));
    if (!d_->archivo->open()) {
        d_->error = QStringLiteral("No se puede escribir %1: %2").arg(archivo, motivoEscritura(*d_->archivo));
        // Resetting the file here leaves d_->tiff empty, so later agregar calls fail at once.
        d_->archivo.reset();
        return false;
    }
    d_->canal = tiff::Canal{d_->archivo.get()};
    d_->tiff = tiff::abrir(d_->canal, "w");
    if (!d_->tiff) {
        d_->error = QStringLiteral("No se puede escribir %1").arg(archivo);
        descartar();
        return false;
    }
    d_->paginas = 0;
    return true;
}

bool EscritorDocumento::agregar(const QImage& pagina, CodificacionPagina codificacion)
{
    if (!d_->tiff)
        return false;
    if (!escribirPagina(d_->tiff.get(), pagina, codificacion)) {
        // The page number in the message is 1-based: the page that failed after d_->paginas
        // successful ones.
        d_->error = QStringLiteral("No se pudo escribir la página %1").arg(d_->paginas + 1) + d_->motivo();
        return false;
    }
    ++d_->paginas;
    return true;
}

bool EscritorDocumento::agregar(const PiezaDocumento& p)
{
    if (!d_->tiff)
        return false;
    if (p.archivo.isEmpty()) {
        // A new image is turned by giro quarter turns with enlargement; when no encoding was asked
        // for, 1-bit images become Group 4 and all others grey JPEG.
        QImage img = p.giro ? rotarPagina(p.imagen, 90.0 * p.giro, true) : p.imagen;
        const bool bn = img.depth() == 1;
        return agregar(img, p.codificacion.value_or(bn ? CodificacionPagina::Grupo4 : CodificacionPagina::JpegGris));
    }
    Fuente* f = d_->fuente(p.archivo);
    // The page number counts from 1, so page 1 is directory 0; page 0 or below, or a page past the
    // end, fails.
    if (!f || p.pagina < 1 || !TIFFSetDirectory(f->tiff.get(), tdir_t(p.pagina - 1))) {
        d_->error = QStringLiteral("No se puede leer la página %1 de %2").arg(p.pagina).arg(p.archivo);
        return false;
    }
    const auto guardada = codificacionGuardada(f->tiff.get());
    const auto destino = p.codificacion ? p.codificacion : guardada;
    // The raw copy is used only when the turn is a whole number of full turns (giro 0, 4 or -4),
    // the stored encoding is recognised, and the requested encoding matches it. For example, giro
    // 1 or a switch from Group 4 to JPEG forces decoding.
    if (p.giro % 4 == 0 && guardada && destino == guardada) {
        if (!copiarPaginaGuardada(f->tiff.get(), d_->tiff.get())) {
            d_->error = QStringLiteral("No se pudo copiar la página %1 de %2").arg(p.pagina).arg(p.archivo)
                        + d_->motivo();
            return false;
        }
        ++d_->paginas;
        return true;
    }
    // The page reader is opened lazily, only when some page of this source needs decoding, and is
    // then reused for its other pages.
    if (!f->lectorAbierto) {
        f->lectorAbierto = f->lector.abrir(f->archivo.fileName());
        if (!f->lectorAbierto) {
            d_->error = f->lector.error();
            return false;
        }
    }
    QImage img = f->lector.leerPagina(p.pagina);
    if (img.isNull()) {
        d_->error = f->lector.error();
        return false;
    }
    // Only the remainder of giro modulo 4 is applied. A negative remainder such as -1 gives -90
    // degrees, which rotarPagina normalises.
    if (p.giro % 4)
        img = rotarPagina(img, 90.0 * (p.giro % 4), true);
    const bool bn = img.depth() == 1;
    // destino is empty only when the stored encoding was not recognised and none was requested;
    // the bit depth of the decoded page then decides.
    return agregar(img, destino.value_or(bn ? CodificacionPagina::Grupo4 : CodificacionPagina::JpegGris));
}

bool EscritorDocumento::terminar()
{
    if (!d_->tiff)
        return false;
    // Closing the handle lets libtiff finish writing before the file is flushed and synced.
    d_->tiff.reset();  // closed before the file is committed
    // Sources are closed before the rename, which matters when the target is also one of the
    // sources.
    d_->fuentes.clear();
    QTemporaryFile& f = *d_->archivo;
    // fsync runs before the rename, so the file put in place already has its contents on disk.
    bool ok = d_->paginas > 0 && f.flush() && ::fsync(f.handle()) == 0;
    const QString nuevo = f.fileName();
    // QTemporaryFile creates its file readable only by the owner; the document is opened up for
    // reading by group and others.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                     | QFileDevice::ReadOther);
    // Auto-removal is switched off so that closing does not delete the file before the rename; on
    // failure it is removed explicitly below.
    f.setAutoRemove(false);
    f.close();
    ok = ok && std::rename(QFile::encodeName(nuevo).constData(), QFile::encodeName(d_->destino).constData()) == 0;
    if (!ok) {
        // An earlier, more specific error from agregar is kept rather than overwritten.
        if (d_->error.isEmpty())
            d_->error = QStringLiteral("No se pudo guardar %1").arg(d_->destino) + d_->motivo();
        QFile::remove(nuevo);
    }
    d_->archivo.reset();
    return ok;
}

void EscritorDocumento::descartar()
{
    // The handle is closed before the temporary file is reset; the reset deletes the file while
    // auto-removal is still on.
    d_->tiff.reset();
    d_->fuentes.clear();
    d_->archivo.reset();  // removes the unfinished file
}

int EscritorDocumento::paginas() const { return d_->paginas; }
QString EscritorDocumento::error() const { return d_->error; }

// Stops at the first failing piece. On any failure the error is reported and the writer discarded,
// so the target keeps its old contents.
bool componerDocumento(const QString& destino, const QList<PiezaDocumento>& piezas, QString* error)
{
    EscritorDocumento e;
    bool ok = e.abrir(destino);
    for (const PiezaDocumento& p : piezas) {
        if (!ok)
            break;
        ok = e.agregar(p);
    }
    ok = ok && e.terminar();
    if (!ok) {
        if (error)
            *error = e.error();
        e.descartar();
    }
    return ok;
}

int contarPaginas(const QString& archivo)
{
    // Returns 0 both for a file that cannot be opened and for one libtiff cannot read.
    QFile f(enCarpeta(archivo));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    tiff::Canal canal{&f};
    const tiff::Tiff t = tiff::abrir(canal, "r");
    if (!t)
        return 0;
    return int(TIFFNumberOfDirectories(t.get()));
}

std::optional<CodificacionPagina> codificacionDe(const QString& archivo, int pagina)
{
    QFile f(enCarpeta(archivo));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    tiff::Canal canal{&f};
    const tiff::Tiff t = tiff::abrir(canal, "r");
    // The page counts from 1; a missing file, an unreadable file or a page out of range gives
    // nullopt.
    if (!t || pagina < 1 || !TIFFSetDirectory(t.get(), tdir_t(pagina - 1)))
        return std::nullopt;
    return codificacionGuardada(t.get());
}

}  // namespace kez

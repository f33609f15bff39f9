#pragma once
// Multi-page TIFF documents: every page Group 4 (black and white) or JPEG
// (8-bit grey). A new document is always written whole beside the old one
// and renamed over it, so a crash leaves one or the other.
#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kez {

enum class CodificacionPagina { Grupo4, JpegGris };

// The encoding a new page takes for a scanner image type: GRAY gives grey
// JPEG, the rest Group 4.
CodificacionPagina codificacionPara(int tipoImagen);

// One page of a document to be written: a page of an existing file (copied
// as stored when nothing changes it), or a new image.
struct PiezaDocumento {
    QString archivo;  // source file, with `pagina` counted from 1
    int pagina = 0;
    QImage imagen;    // or a new image
    int giro = 0;     // quarter turns clockwise
    // The encoding the page must end in; nothing keeps the source's, or
    // gives a new image the encoding of its kind (1-bit: Group 4).
    std::optional<CodificacionPagina> codificacion;

    static PiezaDocumento de(const QString& archivo, int pagina)
    {
        PiezaDocumento p;
        p.archivo = archivo;
        p.pagina = pagina;
        return p;
    }
};

// Pages written into a new TIFF, one after another.
class EscritorDocumento {
public:
    EscritorDocumento();
    ~EscritorDocumento();
    EscritorDocumento(const EscritorDocumento&) = delete;
    EscritorDocumento& operator=(const EscritorDocumento&) = delete;

    bool abrir(const QString& archivo);
    bool agregar(const QImage& pagina, CodificacionPagina codificacion);
    bool agregar(const PiezaDocumento& pieza);
    // Renames the new file over the old one; false leaves the old one.
    bool terminar();
    void descartar();
    int paginas() const;
    QString error() const;

private:
    struct Estado;
    std::unique_ptr<Estado> d_;
};

// Writes `piezas` as the document `destino` (which may be one of the
// sources). False with `error` set leaves `destino` as it was.
bool componerDocumento(const QString& destino, const QList<PiezaDocumento>& piezas, QString* error = nullptr);

// Pages of a TIFF (0 when unreadable).
int contarPaginas(const QString& archivo);
// The encoding of a page as stored; nothing for other compressions.
std::optional<CodificacionPagina> codificacionDe(const QString& archivo, int pagina);

}  // namespace kez

/*
 * Moves the ten finger WSQ files between the program folder and one ZIP archive, using libzip.
 * empaquetarDedos builds the whole archive in a memory source, copies the finished bytes out and
 * writes them with QSaveFile, so the target on disk only changes by a rename. extraerDedos checks
 * the archive's entire entry table against the names dedo1.wsq to dedo10.wsq and the kMaxBytesDedo
 * bound. It then reads every accepted entry into memory under a hard cap, and only after that
 * writes any file. The private helpers resolve paths, turn entry names into finger numbers, clean
 * names for messages and let std::unique_ptr release libzip handles.
 */
#include "biometrics/captura/archivo_dedos.h"

#include "common/carpeta.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <zip.h>

#include <array>
#include <deque>
#include <memory>

namespace kez {

namespace {

// Absolute paths are used as given; any other name is taken as a file inside the program folder
// through enCarpeta.
QString ruta(const QString& nombre) { return QFileInfo(nombre).isAbsolute() ? nombre : enCarpeta(nombre); }

// An entry name as the message shows it: no control characters, not endless.
QString mostrable(const char* nombre)
{
    QString s = QString::fromUtf8(nombre);
    // Control characters below 0x20 and DEL become '?', so an entry name cannot break or reflow
    // the operator's message.
    for (QChar& c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    // A 100-character name becomes its first 77 characters plus "...", 80 in all; a name of 80 or
    // fewer characters passes unchanged.
    if (s.size() > 80)
        s = s.left(77) + QStringLiteral("...");
    return s;
}

// The finger an entry name stands for, 0 for any other name. Letter case
// is not significant (the archives come from Windows workstations too).
int dedoDeEntrada(const QString& nombre)
{
    // Anchored at both ends, so "dir/dedo1.wsq", "dedo0.wsq" and "dedo11.wsq" give 0, while
    // "DEDO10.WSQ" gives 10. Being static, the pattern is compiled once.
    static const QRegularExpression patron(QStringLiteral("^dedo([1-9]|10)\\.wsq$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = patron.match(nombre);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// zip_discard closes without writing, so an archive still held by a unique_ptr on an error path
// leaves nothing behind.
struct CerrarZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct CerrarArchivoZip {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

// For example, 3 gives "dedo3.wsq"; n is not range-checked here.
QString nombreWsqDedo(int n) { return QStringLiteral("dedo%1.wsq").arg(n); }

bool empaquetarDedos(const QString& zip, const QStringList& wsq, QString& razon)
{
    const QString destino = ruta(zip);
    // The archive is built in memory, then written beside the old one and
    // renamed over it: a failure never leaves half an archive.
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable buffer source that libzip writes the finished archive into, in place of a
    // file.
    zip_source_t* memoria = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!memoria) {
        razon = QStringLiteral("ERROR: No se pudieron comprimir los archivos");
        return false;
    }
    // The extra reference keeps the buffer alive after zip_close releases the archive's hold on
    // it, so its bytes can be read back below; fuente drops this reference on every return.
    zip_source_keep(memoria);
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> fuente(memoria, &zip_source_free);
    // ZIP_TRUNCATE starts a new, empty archive instead of parsing the buffer as an existing one.
    std::unique_ptr<zip_t, CerrarZip> archivo(zip_open_from_source(memoria, ZIP_TRUNCATE, &error));
    if (!archivo) {
        razon = QStringLiteral("ERROR: No se pudieron comprimir los archivos");
        return false;
    }
    // A deque, because emplace_back never moves earlier elements: the pointers handed to
    // zip_source_buffer stay valid, which a reallocating vector would not guarantee.
    std::deque<QByteArray> contenidos;
    for (const QString& listado : wsq) {
        // Listed names are trimmed and looked up in the program folder. An empty list still yields
        // a valid archive with no entries.
        const QString nombre = listado.trimmed();
        QFile f(enCarpeta(nombre));
        if (!f.exists()) {
            razon = QStringLiteral("ERROR: No existe archivo origen ") + nombre;
            return false;
        }
        if (!f.open(QIODevice::ReadOnly)) {
            razon = QStringLiteral("ERROR: No se pudieron comprimir los archivos");
            return false;
        }
        // Kept alive until the archive closes: libzip reads them then.
        const QByteArray& datos = contenidos.emplace_back(f.readAll());
        zip_source_t* entrada = zip_source_buffer(archivo.get(), datos.constData(), zip_uint64_t(datos.size()), 0);
        // Directory names dropped: the entry is the file's own name.
        const QByteArray entradaNombre = QFileInfo(nombre).fileName().toUtf8();
        // When zip_file_add fails, libzip leaves the source with the caller, so it is freed here.
        // Two listed files with the same base name collide, and zip_file_add without
        // ZIP_FL_OVERWRITE refuses the second.
        if (!entrada || zip_file_add(archivo.get(), entradaNombre.constData(), entrada, ZIP_FL_ENC_UTF_8) < 0) {
            if (entrada)
                zip_source_free(entrada);
            razon = QStringLiteral("ERROR: No se pudieron comprimir los archivos");
            return false;
        }
    }
    // zip_close writes the archive into the memory buffer and frees the archive only on success,
    // hence release() below instead of letting the deleter run.
    if (zip_close(archivo.get()) != 0) {
        razon = QStringLiteral("ERROR: No se pudieron comprimir los archivos");
        return false;
    }
    archivo.release();

    QByteArray contenido;
    zip_stat_t st;
    // The reopened buffer source now holds the complete archive; its size must be known so that
    // contenido can be sized.
    if (zip_source_open(memoria) != 0 || zip_source_stat(memoria, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        razon = QStringLiteral("ERROR: No se pudieron comprimir los archivos");
        return false;
    }
    contenido.resize(qsizetype(st.size));
    const zip_int64_t leido = zip_source_read(memoria, contenido.data(), st.size);
    zip_source_close(memoria);
    if (leido != zip_int64_t(st.size)) {
        razon = QStringLiteral("ERROR: No se pudieron comprimir los archivos");
        return false;
    }
    QSaveFile salida(destino);
    // QSaveFile writes a temporary file and renames it over destino on commit; cancelWriting drops
    // the temporary and leaves any earlier archive untouched.
    if (!salida.open(QIODevice::WriteOnly) || salida.write(contenido) != contenido.size() || !salida.commit()) {
        salida.cancelWriting();
        razon = QStringLiteral("ERROR: No se puede generar el archivo zip ") + destino;
        return false;
    }
    return true;
}

bool extraerDedos(const QString& zip, QString& razon)
{
    int codigo = 0;
    const QByteArray camino = QFile::encodeName(ruta(zip));
    std::unique_ptr<zip_t, CerrarZip> archivo(zip_open(camino.constData(), ZIP_RDONLY, &codigo));
    if (!archivo) {
        razon = QStringLiteral("El archivo %1 no es un zip legible.").arg(QFileInfo(zip).fileName());
        return false;
    }
    // A negative count means libzip could not count the entries. More than ten cannot be a card,
    // since each finger may appear at most once.
    const zip_int64_t cantidad = zip_get_num_entries(archivo.get(), 0);
    if (cantidad < 0 || cantidad > 10) {
        razon = QStringLiteral("El archivo zip tiene %1 entradas; una ficha tiene como máximo las diez huellas.")
                    .arg(cantidad);
        return false;
    }
    // The whole table is checked before anything is written.
    std::array<zip_int64_t, 11> indice;
    // indice[n] holds the archive index of finger n, or -1 when that finger is absent. Slot 0
    // stays unused, because a name that gives 0 is refused.
    indice.fill(-1);
    for (zip_int64_t i = 0; i < cantidad; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archivo.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            razon = QStringLiteral("El archivo zip tiene una entrada ilegible.");
            return false;
        }
        const int n = dedoDeEntrada(QString::fromUtf8(st.name));
        if (n == 0) {
            razon = QStringLiteral("El archivo zip contiene \"%1\", que no es una huella de la ficha "
                                   "(se esperan dedo1.wsq a dedo10.wsq).")
                        .arg(mostrable(st.name));
            return false;
        }
        // "dedo2.wsq" and "DEDO2.WSQ" count as the same finger, because the pattern ignores case.
        if (indice[n] >= 0) {
            razon = QStringLiteral("El archivo zip contiene dos veces la huella \"%1\".").arg(mostrable(st.name));
            return false;
        }
        // The declared size is checked here only to refuse early; the read below enforces the
        // bound on its own.
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(kMaxBytesDedo)) {
            razon = QStringLiteral("La huella \"%1\" del archivo zip declara %2 bytes; una huella no pasa de %3.")
                        .arg(mostrable(st.name))
                        .arg(st.size)
                        .arg(kMaxBytesDedo);
            return false;
        }
        indice[n] = i;
    }
    // Read into memory, at most what a finger can be whatever the header
    // declared; written under the finger's own name only.
    std::array<QByteArray, 11> datos;
    for (int n = 1; n <= 10; ++n) {
        if (indice[n] < 0)
            continue;
        std::unique_ptr<zip_file_t, CerrarArchivoZip> f(zip_fopen_index(archivo.get(), zip_uint64_t(indice[n]), 0));
        if (!f) {
            razon = QStringLiteral("No se pudo leer la huella %1 del archivo zip: %2")
                        .arg(nombreWsqDedo(n), QString::fromUtf8(zip_strerror(archivo.get())));
            return false;
        }
        QByteArray& d = datos[n];
        // One byte more than the limit: an entry whose real data exceeds kMaxBytesDedo fills the
        // buffer and is caught by total > kMaxBytesDedo, whatever its header declared.
        d.resize(qsizetype(kMaxBytesDedo) + 1);
        qint64 total = 0;
        zip_int64_t r = 0;
        // The loop ends when the buffer is full, at the end of the data (r == 0) or on an error (r
        // < 0).
        while (total < d.size() && (r = zip_fread(f.get(), d.data() + total, zip_uint64_t(d.size() - total))) > 0)
            total += r;
        if (r < 0) {
            razon = QStringLiteral("No se pudo leer la huella %1 del archivo zip: %2")
                        .arg(nombreWsqDedo(n), QString::fromUtf8(zip_file_strerror(f.get())));
            return false;
        }
        if (total > kMaxBytesDedo) {
            razon = QStringLiteral("La huella %1 del archivo zip es mayor de lo que puede ser una huella.")
                        .arg(nombreWsqDedo(n));
            return false;
        }
        d.resize(qsizetype(total));
    }
    // Writing starts only after every entry was read, so a read error leaves the folder unchanged.
    for (int n = 1; n <= 10; ++n) {
        if (indice[n] < 0)
            continue;
        QSaveFile salida(enCarpeta(nombreWsqDedo(n)));
        if (!salida.open(QIODevice::WriteOnly) || salida.write(datos[n]) != datos[n].size() || !salida.commit()) {
            salida.cancelWriting();
            // After a write failure every dedo<n>.wsq is deleted, including those written earlier
            // in this loop, so no partial set is left for decoding.
            for (int k = 1; k <= 10; ++k)
                borrarArchivo(nombreWsqDedo(k));
            razon = QStringLiteral("No se pudo escribir %1: %2").arg(nombreWsqDedo(n), salida.errorString());
            return false;
        }
    }
    return true;
}

}  // namespace kez

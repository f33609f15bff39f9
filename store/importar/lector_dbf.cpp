/*
 * Reads one dBASE table record by record for the importer. abrir checks the header against the
 * file's size and record length and picks the code page. Only then does it hand the file to
 * shapelib, through I/O hooks that serve it from a QFile the reader owns. For dBASE 7 files those
 * hooks show a rebuilt dBASE III header in front of the real records, so shapelib never sees the
 * 48-byte descriptors. leer takes each raw record from shapelib and converts every field itself
 * into a value ready to bind, opening the memo file at the first non-zero memo pointer. The hooks
 * get their file through a thread-local pointer that abrir sets only around DBFOpenLL.
 */
#include "store/importar/lector_dbf.h"

#include "store/importar/cantidad.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <shapefil.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace kez::importar {

namespace {

// The table file as shapelib sees it: a dBASE 7 header (48-byte field
// descriptors, which shapelib does not know) is shown as the dBASE III
// layout of the same fields; the records are the file's own.
struct ArchivoShp {
    // The table file, opened by abrir and kept open for the reader's lifetime; the hooks only read
    // and seek it.
    QFile archivo;
    QByteArray cabecera;  // the header shown in place of the file's; empty: the file's own
    qint64 cabeceraReal = 0;  // bytes of the file that `cabecera` replaces
    // Offset in the stream shapelib sees (the shown header followed by the file past its real
    // header), not an offset in the file.
    qint64 posicion = 0;

    // Example: a two-field dBASE 7 header of 68 + 2 * 48 + 1 = 165 bytes is shown as 32 + 2 * 32 +
    // 1 = 97 bytes, so a 1000-byte file looks 1000 - 165 + 97 = 932 bytes long.
    qint64 tamanio() const
    {
        return cabecera.isEmpty() ? archivo.size() : cabecera.size() + archivo.size() - cabeceraReal;
    }
    // Serves the part of the request that lies in the shown header from memory, then maps the rest
    // onto the file and reads it there; returns the bytes delivered, fewer at the end of the file
    // or when the seek fails.
    qint64 leer(char* destino, qint64 n)
    {
        qint64 leidos = 0;
        if (posicion < cabecera.size()) {
            const qint64 k = qMin(n, cabecera.size() - posicion);
            std::memcpy(destino, cabecera.constData() + posicion, size_t(k));
            leidos = k;
            posicion += k;
        }
        if (leidos < n) {
            // With the header above, shown offset 97 maps to 97 - 97 + 165 = 165 in the file,
            // where the first record's deletion flag is.
            const qint64 real = cabecera.isEmpty() ? posicion : posicion - cabecera.size() + cabeceraReal;
            if (!archivo.seek(real))
                return leidos;
            const qint64 r = archivo.read(destino + leidos, n - leidos);
            if (r > 0) {
                leidos += r;
                posicion += r;
            }
        }
        return leidos;
    }
};

// shapelib's hooks carry no context: the file being opened and the last
// error pass through these, on the one thread that imports.
thread_local ArchivoShp* tlAbriendo = nullptr;
thread_local QString tlErrorShp;

// Hands over the prepared file at most once: std::exchange clears tlAbriendo, so any later open,
// and any name not ending in .dbf or any mode other than "rb", gets nullptr. The position is reset
// so reading starts at the shown header.
SAFile abrirShp(const char* nombre, const char* acceso)
{
    // shapelib also asks for a .cpg beside the table: there is none to give.
    const QByteArray n = QByteArray(nombre).toLower();
    if (!tlAbriendo || !n.endsWith(".dbf") || qstrcmp(acceso, "rb") != 0)
        return nullptr;
    ArchivoShp* a = std::exchange(tlAbriendo, nullptr);
    a->posicion = 0;
    return reinterpret_cast<SAFile>(a);
}
ArchivoShp* de(SAFile f)
{
    return reinterpret_cast<ArchivoShp*>(f);
}
// Behaves like fread: it returns whole items, so 10 bytes read as items of 4 report 2.
SAOffset leerShp(void* p, SAOffset tam, SAOffset n, SAFile f)
{
    if (tam == 0 || n == 0)
        return 0;
    return SAOffset(de(f)->leer(static_cast<char*>(p), qint64(tam * n))) / tam;
}
// Writes report 0 items; the table is only ever read.
SAOffset escribirShp(void*, SAOffset, SAOffset, SAFile)
{
    return 0;
}
// SEEK_END counts from the shown size, so the difference between the shown and the real header is
// taken into account; only a negative target fails, with -1.
SAOffset buscarShp(SAFile f, SAOffset desplazamiento, int desde)
{
    ArchivoShp* a = de(f);
    qint64 destino = qint64(desplazamiento);
    if (desde == SEEK_CUR)
        destino += a->posicion;
    else if (desde == SEEK_END)
        destino += a->tamanio();
    if (destino < 0)
        return SAOffset(-1);
    a->posicion = destino;
    return 0;
}
SAOffset posicionShp(SAFile f)
{
    return SAOffset(de(f)->posicion);
}
int vaciarShp(SAFile)
{
    return 0;
}
int cerrarShp(SAFile)
{
    return 0;
}  // the reader owns the file
int borrarShp(const char*)
{
    return -1;
}
// Appends rather than replaces, so several messages from one shapelib call reach the error text
// joined by "; ". Callers clear tlErrorShp before each call they report on.
void errorShp(const char* mensaje)
{
    if (!tlErrorShp.isEmpty())
        tlErrorShp += QStringLiteral("; ");
    tlErrorShp += QString::fromLocal8Bit(mensaje).trimmed();
}

// The code page of a language driver id (byte 29 of the header).
const char* paginaDeIdioma(quint8 id)
{
    // Any id not listed gives nullptr; abrir then tries the dBASE 7 driver name and finally falls
    // back to windows-1252 with a note.
    switch (id) {
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59: return "windows-1252";
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B: return "IBM437";
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37: return "IBM850";
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64: return "IBM852";
    case 0x26:
    case 0x65: return "IBM866";
    case 0x66: return "IBM865";
    case 0xC8: return "windows-1250";
    case 0xC9: return "windows-1251";
    case 0xCA: return "windows-1254";
    case 0xCB: return "windows-1253";
    default: return nullptr;
    }
}

// dBASE 7 also names its driver in the header ("DBWINUS0", "DB850ES0"...).
const char* paginaDeDriver(const QByteArray& nombre)
{
    // Only the prefix is compared, without case; any other driver name gives nullptr.
    const QByteArray n = nombre.toUpper();
    if (n.startsWith("DBWIN"))
        return "windows-1252";
    if (n.startsWith("DB437"))
        return "IBM437";
    if (n.startsWith("DB850"))
        return "IBM850";
    return nullptr;
}

// A field name must be non-empty and made only of letters, digits or underscores; abrir uses this
// to tell a real descriptor from damaged bytes.
bool nombreValido(const QByteArray& n)
{
    if (n.isEmpty())
        return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// A null QVariant of string type, so that an empty field binds as SQL NULL.
QVariant nulo()
{
    return QVariant(QMetaType(QMetaType::QString));
}

}  // namespace

// Decimals are left out of NUMERIC, so N(8,2) becomes NUMERIC(8). Memo types, and any letter not
// listed, map to BLOB.
QString CampoDbf::tipoSql() const
{
    switch (tipo) {
    case 'C': return QStringLiteral("CHAR(%1)").arg(ancho);
    case 'N':
    case 'F': return QStringLiteral("NUMERIC(%1)").arg(ancho);
    case 'D': return QStringLiteral("DATE");
    case 'L': return QStringLiteral("BOOLEAN");
    default: return QStringLiteral("BLOB");
    }
}

// The destructor body runs before the members are destroyed, so DBFClose is called while its
// ArchivoShp still exists.
struct LectorDbf::Interno {
    ArchivoShp archivo;
    DBFHandle dbf = nullptr;
    ~Interno()
    {
        if (dbf)
            DBFClose(dbf);
    }
};

LectorDbf::LectorDbf() = default;
LectorDbf::~LectorDbf() = default;

bool LectorDbf::abrir(const QString& ruta, QString* error)
{
    // State that depends on the table is reset first, so reopening does not mix two tables' fields
    // or memo readers. The names given to setBytesExactos are kept.
    d_ = std::make_unique<Interno>();
    dbt_.reset();
    campos_.clear();
    nombre_ = QFileInfo(ruta).fileName();
    QFile& f = d_->archivo.archivo;
    f.setFileName(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no se puede leer el archivo (%1)").arg(f.errorString());
        return false;
    }
    const qint64 tamanio = f.size();
    const QByteArray inicio = f.read(32);
    if (inicio.size() < 32) {
        *error = QStringLiteral("no es un archivo DBF (tiene solo %1 bytes)").arg(tamanio);
        return false;
    }
    const auto* b = reinterpret_cast<const uchar*>(inicio.constData());
    // Bits 0-2: 3 for dBASE III to 5, 4 for dBASE 7; the date must be one.
    const int nivel = b[0] & 0x07;
    if ((nivel != 3 && nivel != 4) || b[2] > 12 || b[3] > 31) {
        *error = QStringLiteral("no es un archivo DBF de dBASE");
        return false;
    }
    const bool dbase7 = nivel == 4;
    const quint32 declarados = qFromLittleEndian<quint32>(b + 4);
    const int largoCabecera = qFromLittleEndian<quint16>(b + 8);
    const int largoRegistro = qFromLittleEndian<quint16>(b + 10);
    // dBASE 7 has 36 more fixed header bytes (they include the driver name read at offset 32) and
    // 48-byte descriptors. Earlier levels start their 32-byte descriptors right after the first 32
    // bytes.
    const int primerCampo = dbase7 ? 68 : 32;
    const int largoDescriptor = dbase7 ? 48 : 32;
    // A header no longer than its fixed part has room for neither a descriptor nor the terminator.
    if (largoCabecera < primerCampo + 1) {
        *error = QStringLiteral("no es un archivo DBF (encabezado de %1 bytes)").arg(largoCabecera);
        return false;
    }
    if (tamanio < largoCabecera) {
        *error = QStringLiteral("el archivo está truncado (el encabezado declara %1 bytes y el archivo tiene %2)")
                     .arg(largoCabecera)
                     .arg(tamanio);
        return false;
    }
    f.seek(0);
    const QByteArray cab = f.read(largoCabecera);

    // The field descriptors, up to the 0D terminator.
    int desplazamiento = 1;
    // Stops at the 0D terminator or at the header's declared end. A descriptor that would cross
    // that end is an error rather than being read short.
    for (int pos = primerCampo; pos < largoCabecera && quint8(cab[pos]) != 0x0D; pos += largoDescriptor) {
        if (pos + largoDescriptor > largoCabecera) {
            *error = QStringLiteral("el encabezado está dañado (un descriptor de campo está incompleto)");
            return false;
        }
        const int largoNombre = dbase7 ? 32 : 11;
        QByteArray nombre = cab.mid(pos, largoNombre);
        if (const qsizetype fin = nombre.indexOf('\0'); fin >= 0)
            nombre.truncate(fin);
        nombre = nombre.trimmed();
        CampoDbf c;
        // Within a descriptor the type letter follows the name (offset 11, or 32 in dBASE 7).
        // Width and decimals follow at 16/17, or at 33/34 in dBASE 7.
        c.tipo = cab[pos + (dbase7 ? 32 : 11)];
        c.ancho = quint8(cab[pos + (dbase7 ? 33 : 16)]);
        c.decimales = quint8(cab[pos + (dbase7 ? 34 : 17)]);
        // A zero width would give the field no bytes and would leave the later offsets unchecked
        // against any data.
        if (!nombreValido(nombre) || c.ancho == 0) {
            *error = QStringLiteral("el encabezado está dañado (el descriptor del campo %1 es ilegible)")
                         .arg(campos_.size() + 1);
            return false;
        }
        c.nombre = QString::fromLatin1(nombre);
        // Types of fixed size must have their one valid width. Memo pointers are 10 ASCII digits
        // or a 4-byte binary number (see leerMemo). Any other letter is refused, so leer's default
        // case only sees M, B or G.
        const bool anchoBien = [&] {
            switch (c.tipo) {
            case 'C':
            case 'N':
            case 'F': return true;
            case 'D': return c.ancho == 8;
            case 'L': return c.ancho == 1;
            case 'M':
            case 'B':
            case 'G': return c.ancho == 10 || c.ancho == 4;
            default: return false;
            }
        }();
        if (!anchoBien) {
            const QString tipo = QString::fromLatin1(&c.tipo, 1);
            *error = QStringLiteral("el campo %1 es de un tipo que la importación no admite (%2, ancho %3)")
                         .arg(c.nombre, tipo.trimmed().isEmpty() ? QStringLiteral("?") : tipo)
                         .arg(c.ancho);
            return false;
        }
        // Names are compared without case, as they become the column names of the store table.
        for (const auto& otro : std::as_const(campos_))
            if (otro.nombre.compare(c.nombre, Qt::CaseInsensitive) == 0) {
                *error = QStringLiteral("el campo %1 aparece dos veces en el encabezado").arg(c.nombre);
                return false;
            }
        // Offsets start at 1 because byte 0 is the deletion flag. Fields C(10) and N(5) sit at 1
        // and 11, and their total of 16 must equal the header's record length.
        c.desplazamiento = desplazamiento;
        desplazamiento += c.ancho;
        campos_ << c;
    }
    if (campos_.isEmpty()) {
        *error = QStringLiteral("no es un archivo DBF (no declara campos)");
        return false;
    }
    if (desplazamiento != largoRegistro) {
        *error = QStringLiteral(
            "la longitud de registro del encabezado (%1 bytes) no coincide con la de sus campos (%2 bytes)")
                     .arg(largoRegistro)
                     .arg(desplazamiento);
        return false;
    }
    // Whole records after the header. A 97-byte header, 16-byte records and a 146-byte file give
    // (146 - 97) / 16 = 3; a trailing partial record is not counted.
    const qint64 completos = (tamanio - largoCabecera) / largoRegistro;
    if (completos < qint64(declarados)) {
        *error = QStringLiteral("el archivo está truncado (se esperaban %1 y hay %2)")
                     .arg(cantidad(declarados, "registro", "registros"))
                     .arg(completos);
        return false;
    }
    // More room than the declared records need is accepted only when the byte right after them is
    // 0x1A. With exactly as many records as declared, trailing bytes are not looked at.
    if (completos > qint64(declarados)) {
        // Past the last record only the end-of-file mark may follow.
        f.seek(largoCabecera + qint64(declarados) * largoRegistro);
        char marca = 0;
        if (!f.getChar(&marca) || marca != 0x1A) {
            *error = QStringLiteral("el encabezado declara %1 pero el archivo tiene %2")
                         .arg(cantidad(declarados, "registro", "registros"))
                         .arg(completos);
            return false;
        }
    }
    registros_ = int(declarados);

    // The code page.
    const quint8 idioma = b[29];
    const char* pagina = paginaDeIdioma(idioma);
    // The language id takes precedence; the dBASE 7 driver name at header offset 32 is only a
    // second guess.
    if (!pagina && dbase7)
        pagina = paginaDeDriver(cab.mid(32, 32));
    nota_.clear();
    if (!pagina) {
        pagina = "windows-1252";
        nota_ = QStringLiteral("código de idioma 0x%1 desconocido; el texto se leyó como windows-1252")
                    .arg(idioma, 2, 16, QLatin1Char('0'));
    }
    decodificador_ = QStringDecoder(pagina);
    pagina_ = QString::fromLatin1(pagina);
    // This fallback replaces any earlier note, so a note, when set, names the page the text was
    // really read with.
    if (!decodificador_.isValid()) {
        decodificador_ = QStringDecoder(QStringConverter::Latin1);
        nota_ = QStringLiteral("este sistema no tiene el conversor %1; el texto se leyó como Latin-1").arg(pagina_);
        pagina_ = QStringLiteral("ISO-8859-1");
    }

    // The shown header keeps the first 32 bytes, record count and record length included. It
    // rewrites the header length at bytes 8-9 and writes one 32-byte descriptor per field, with
    // the name cut to 10 bytes. For three fields it is 32 + 96 + 1 = 129 bytes, which the hooks
    // map onto the real header.
    if (dbase7) {
        QByteArray v(32 + 32 * campos_.size() + 1, '\0');
        std::memcpy(v.data(), cab.constData(), 32);
        qToLittleEndian<quint16>(quint16(v.size()), v.data() + 8);
        for (int i = 0; i < campos_.size(); ++i) {
            char* d = v.data() + 32 + 32 * i;
            const QByteArray n = campos_[i].nombre.toLatin1().left(10);
            std::memcpy(d, n.constData(), size_t(n.size()));
            d[11] = campos_[i].tipo;
            d[16] = char(campos_[i].ancho);
            d[17] = char(campos_[i].decimales);
        }
        v[v.size() - 1] = 0x0D;
        d_->archivo.cabecera = v;
        d_->archivo.cabeceraReal = largoCabecera;
    }

    SAHooks ganchos;
    SASetupDefaultHooks(&ganchos);
    ganchos.FOpen = abrirShp;
    ganchos.FRead = leerShp;
    ganchos.FWrite = escribirShp;
    ganchos.FSeek = buscarShp;
    ganchos.FTell = posicionShp;
    ganchos.FFlush = vaciarShp;
    ganchos.FClose = cerrarShp;
    ganchos.Remove = borrarShp;
    ganchos.Error = errorShp;
    // tlAbriendo is set only around DBFOpenLL and cleared afterwards, so a file shapelib did not
    // take cannot reach a later open. The name passed only has to end in .dbf for abrirShp.
    tlAbriendo = &d_->archivo;
    tlErrorShp.clear();
    d_->dbf = DBFOpenLL("tabla.dbf", "rb", &ganchos);
    tlAbriendo = nullptr;
    if (!d_->dbf) {
        *error = QStringLiteral("shapelib no puede leer su encabezado (%1)").arg(tlErrorShp);
        return false;
    }
    // shapelib must see the fields just as they were checked above.
    bool coincide = DBFGetFieldCount(d_->dbf) == campos_.size() && DBFGetRecordCount(d_->dbf) == registros_;
    for (int i = 0; coincide && i < campos_.size(); ++i) {
        int ancho = 0, decimales = 0;
        char nombre[XBASE_FLDNAME_LEN_READ + 1] = {};
        DBFGetFieldInfo(d_->dbf, i, nombre, &ancho, &decimales);
        // DBFGetFieldInfo calls memo fields strings: only the native letter tells them apart.
        coincide = DBFGetNativeFieldType(d_->dbf, i) == campos_[i].tipo && ancho == campos_[i].ancho;
    }
    if (!coincide) {
        *error = QStringLiteral("shapelib lee su encabezado de otro modo; el archivo no es un DBF corriente");
        return false;
    }

    // The memo file: same base name, any case.
    rutaDbt_.clear();
    const bool conMemos = std::any_of(campos_.cbegin(), campos_.cend(), [](const CampoDbf& c) { return c.esMemo(); });
    const QFileInfo fi(ruta);
    nombreDbtEsperado_ = fi.completeBaseName() + QStringLiteral(".DBT");
    // Bit 3 of the version byte, or any dBASE 7 table, selects the dBASE IV memo layout.
    formatoDbt_ = (b[0] & 0x08) || dbase7 ? LectorDbt::Formato::DbaseIV : LectorDbt::Formato::DbaseIII;
    // The folder is scanned instead of opening the name directly, so that ped.dbt or PED.DBT is
    // found where names are case-sensitive; two such names are ambiguous and refused. A missing
    // memo file is no error here, only once a record points into it.
    if (conMemos) {
        QStringList hallados;
        for (const auto& n : fi.dir().entryList(QDir::Files))
            if (n.compare(nombreDbtEsperado_, Qt::CaseInsensitive) == 0)
                hallados << n;
        if (hallados.size() > 1) {
            *error = QStringLiteral("hay más de un archivo de memos para la tabla (%1)")
                         .arg(hallados.join(QStringLiteral(", ")));
            return false;
        }
        if (!hallados.isEmpty())
            rutaDbt_ = fi.dir().filePath(hallados.first());
    }
    return true;
}

// Trailing blanks and NULs are padding; leading ones are data and are kept. A field of padding
// alone gives NULL. The decoder is reset so that no partial character from one field carries into
// the next.
QVariant LectorDbf::texto(const char* crudo, int ancho)
{
    int n = ancho;
    while (n > 0 && (crudo[n - 1] == ' ' || crudo[n - 1] == '\0'))
        --n;
    if (n == 0)
        return nulo();
    decodificador_.resetState();
    return QString(decodificador_.decode(QByteArrayView(crudo, n)));
}

// A 4-byte pointer is a little-endian block number. A 10-byte one is decimal digits padded with
// blanks, so "        12" is block 12. Blanks alone, or block 0, mean no memo and give NULL. A
// digit string too large for 32 bits fails toUInt and is reported as invalid.
bool LectorDbf::leerMemo(int registro, const CampoDbf& c, const char* crudo, QVariant* valor, QString* error)
{
    quint32 bloque = 0;
    if (c.ancho == 4) {
        bloque = qFromLittleEndian<quint32>(crudo);
    } else {
        const QByteArray s = QByteArray(crudo, c.ancho).trimmed();
        bool bien = true;
        for (char ch : s)
            bien = bien && ch >= '0' && ch <= '9';
        if (bien && !s.isEmpty())
            bloque = s.toUInt(&bien);
        if (!bien) {
            *error = QStringLiteral("el memo del registro %1 (campo %2) tiene un puntero inválido («%3»)")
                         .arg(registro)
                         .arg(c.nombre, QString::fromLatin1(s));
            return false;
        }
    }
    if (bloque == 0) {
        *valor = nulo();
        return true;
    }
    // The memo file is opened at the first non-zero pointer. On failure the reader is dropped, so
    // the next memo tries to open it again.
    if (!dbt_) {
        if (rutaDbt_.isEmpty()) {
            *error = QStringLiteral("falta el archivo de memos %1").arg(nombreDbtEsperado_);
            return false;
        }
        dbt_ = std::make_unique<LectorDbt>();
        if (!dbt_->abrir(rutaDbt_, formatoDbt_, error)) {
            dbt_.reset();
            return false;
        }
    }
    QByteArray datos;
    QString motivo;
    if (!dbt_->leer(bloque, &datos, &motivo)) {
        *error = QStringLiteral("el memo del registro %1 (campo %2) %3").arg(registro).arg(c.nombre, motivo);
        return false;
    }
    *valor = datos.isEmpty() ? nulo() : QVariant(datos);
    return true;
}

bool LectorDbf::leer(int i, QVariantList* valores, bool* borrado, QString* error)
{
    // Record numbers in messages count from 1.
    const int registro = i + 1;
    valores->clear();
    // Cleared so that a failure message holds only the shapelib errors of this read.
    tlErrorShp.clear();
    // The raw record: shapelib's string reader strips leading blanks too,
    // and those are data here.
    const char* crudo = DBFReadTuple(d_->dbf, i);
    if (!crudo) {
        *error = QStringLiteral("no se puede leer el registro %1 (%2)").arg(registro).arg(tlErrorShp);
        return false;
    }
    // Every record starts with its deletion flag; anything else means the
    // header's lengths do not describe the file.
    if (crudo[0] != ' ' && crudo[0] != '*') {
        *error = QStringLiteral("el registro %1 no empieza con su marca de borrado; las longitudes del encabezado no "
                                "corresponden al archivo")
                     .arg(registro);
        return false;
    }
    *borrado = DBFIsRecordDeleted(d_->dbf, i);
    if (*borrado)
        return true;

    // Fills the error and returns false, so each case can end with return invalido(...).
    auto invalido = [&](const char* que, const CampoDbf& c, const QByteArray& s) {
        *error = QStringLiteral("el registro %1 (campo %2) tiene %3 («%4»)")
                     .arg(registro)
                     .arg(c.nombre, QString::fromUtf8(que), QString::fromLatin1(s));
        return false;
    };
    for (const CampoDbf& c : std::as_const(campos_)) {
        const char* p = crudo + c.desplazamiento;
        switch (c.tipo) {
        case 'C':
            // Checked against the upper-cased names given to setBytesExactos, so case does not
            // matter.
            if (!bytesExactos_.isEmpty() && bytesExactos_.contains(c.nombre.toUpper())) {
                const QByteArray b(p, c.ancho);
                const bool vacio = std::all_of(b.cbegin(), b.cend(), [](char x) { return x == ' ' || x == '\0'; });
                *valores << (vacio ? nulo() : QVariant(b));
            } else {
                *valores << texto(p, c.ancho);
            }
            break;
        case 'D': {
            const QByteArray s = QByteArray(p, c.ancho).trimmed();
            // Blank or all-zero dates are NULL. Anything else must be exactly 8 characters forming
            // a real date (a month of 13 is refused) and is stored as yyyy-MM-dd.
            if (s.isEmpty() || s == "00000000") {
                *valores << nulo();
                break;
            }
            const QDate d = QDate::fromString(QString::fromLatin1(s), QStringLiteral("yyyyMMdd"));
            if (s.size() != 8 || !d.isValid())
                return invalido("una fecha inválida", c, s);
            *valores << d.toString(Qt::ISODate);
            break;
        }
        case 'L':
            // Only the field's one byte counts: T or Y is true, F or N false, in either case; ?,
            // blank or NUL is unknown; anything else is an error.
            switch (*p) {
            case 'T':
            case 't':
            case 'Y':
            case 'y': *valores << 1; break;
            case 'F':
            case 'f':
            case 'N':
            case 'n': *valores << 0; break;
            case '?':
            case ' ':
            case '\0': *valores << nulo(); break;
            default: return invalido("un valor lógico inválido", c, QByteArray(p, 1));
            }
            break;
        case 'N':
        case 'F': {
            const QByteArray s = QByteArray(p, c.ancho).trimmed();
            if (s.isEmpty()) {
                *valores << nulo();
                break;
            }
            bool bien = false;
            // N with no decimals becomes an integer when it fits in 64 bits. Otherwise, and for F
            // or any decimals, it is read as a double, so "12.50" gives 12.5 and an integer too
            // long for 64 bits still loads as a double. Text such as "inf" parses but is refused
            // as not finite.
            if (c.tipo == 'N' && c.decimales == 0) {
                const qlonglong v = s.toLongLong(&bien);
                if (bien) {
                    *valores << v;
                    break;
                }
            }
            const double v = s.toDouble(&bien);
            if (!bien || !qIsFinite(v))
                return invalido("un número inválido", c, s);
            *valores << v;
            break;
        }
        // Only M, B and G reach here, since abrir refused every other letter.
        default: {
            QVariant v;
            if (!leerMemo(registro, c, p, &v, error))
                return false;
            *valores << v;
        }
        }
    }
    return true;
}

}  // namespace kez::importar

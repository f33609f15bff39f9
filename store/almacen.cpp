/*
 * Keeps the program's SQLite store: opens it or builds it from installation files, backs it up on
 * a clean close and restores that backup. abrir reads the close note beside the store. The note
 * holds the size and modification time of the store and, when a backup was made, of the backup; a
 * match means no check is needed and the backup is current. The note is deleted once the store
 * opens and written again by cerrar(true), so a crash leaves none. New stores, backups and
 * restores are built under a temporary name, synced and renamed into place, with owner-only files.
 */
#include "store/almacen.h"

#include "store/disco.h"
#include "store/tablas.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringConverter>
#include <QSet>
#include <QTextStream>

#include <sqlite3.h>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kez {

namespace {

// The note sits beside the store, under the same name plus '.cierre'.
QString notaCierre(const QString& ruta) { return ruta + QStringLiteral(".cierre"); }

// What identifies the file as it was left at a clean close.
QString huella(const QString& ruta)
{
    const QFileInfo fi(ruta);
    // Size and last-modified time in milliseconds, joined by a space, e.g. '4096 1234'. Any write
    // that changes either value no longer matches a stored note.
    return QStringLiteral("%1 %2").arg(fi.size()).arg(fi.lastModified().toMSecsSinceEpoch());
}

// Runs one statement on its own query. The error text is written only on failure, and only when
// error is given.
bool ejecutar(QSqlDatabase db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

sqlite3* manejador(const QSqlDatabase& db)
{
    // The QSQLITE driver exposes its sqlite3 handle through a QVariant. Any other type name, or an
    // invalid handle, gives nullptr, and each caller tests for that.
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

// Lower case as the program means it: accented capitals too, which SQLite's
// own lower() leaves alone.
void minusculas(sqlite3_context* contexto, int, sqlite3_value** argumentos)
{
    // SQL NULL stays NULL rather than becoming empty text.
    if (sqlite3_value_type(argumentos[0]) == SQLITE_NULL) {
        sqlite3_result_null(contexto);
        return;
    }
    const auto* texto = reinterpret_cast<const char*>(sqlite3_value_text(argumentos[0]));
    // Lower-casing through QString handles non-ASCII letters, e.g. 'ÁRBOL' becomes 'árbol'.
    const QByteArray r = QString::fromUtf8(texto, sqlite3_value_bytes(argumentos[0])).toLower().toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because r is freed when the
    // function returns.
    sqlite3_result_text(contexto, r.constData(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

// What the check of a fresh copy found wrong; empty when it reads whole.
QString verificarCopia(sqlite3* copia)
{
    sqlite3_stmt* st = nullptr;
    QStringList problemas;
    // quick_check returns one row 'ok' on a sound file, or one row per problem; each row other
    // than 'ok' is kept.
    if (sqlite3_prepare_v2(copia, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(copia));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (qstrcmp(t, "ok") != 0)
            problemas << QString::fromUtf8(t);
    }
    // A step ending in anything but DONE adds the connection's error, so a read failure is
    // reported even without problem rows.
    if (rc != SQLITE_DONE)
        problemas << QString::fromUtf8(sqlite3_errmsg(copia));
    sqlite3_finalize(st);
    // Joined and cut to 300 characters to keep the message short.
    return problemas.join(QStringLiteral("; ")).left(300);
}

}  // namespace

QString identificadorSql(const QString& nombre)
{
    QString r = nombre;
    // Inner double quotes are doubled, so a"b becomes "a""b" and the name cannot close the
    // identifier early.
    r.replace(u'"', QStringLiteral("\"\""));
    return u'"' + r + u'"';
}

QSet<QString> columnasDeTabla(const QSqlDatabase& db, const QString& tabla)
{
    QSet<QString> r;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(identificadorSql(tabla))))
        while (q.next())
            r.insert(q.value(1).toString().toUpper());
    return r;
}

// Looks up the named connection without opening it; all members share this one connection.
QSqlDatabase Almacen::db() const { return QSqlDatabase::database(QString::fromLatin1(kConexion), false); }

bool Almacen::abierto() const { return db().isOpen(); }

bool Almacen::enTransaccion() const
{
    sqlite3* h = manejador(db());
    // SQLite reports autocommit 0 exactly while a transaction is open; a missing handle counts as
    // no transaction.
    return h && sqlite3_get_autocommit(h) == 0;
}

bool crearArchivoPrivado(const QString& ruta)
{
    const QByteArray r = QFile::encodeName(ruta);
    // Truncates any existing file to zero bytes. Callers then write the file whole, or hand it to
    // SQLite as an empty database.
    const int fd = ::open(r.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // An existing file keeps its mode through O_CREAT.
    const bool bien = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return bien;
}

void sincronizarCarpeta(const QString& carpeta)
{
    // Syncing the directory makes a rename or a new entry in it durable; failures to open or sync
    // are ignored.
    const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

namespace {

bool sincronizarArchivo(const QString& ruta)
{
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // False when the file cannot be opened or fsync fails; callers then skip the rename.
    const bool bien = ::fsync(fd) == 0;
    ::close(fd);
    return bien;
}

// Files of citizens' data are the owner's alone, also when an earlier
// release made them readable by everyone.
void restringir(const QString& ruta)
{
    struct stat st {};
    const QByteArray r = QFile::encodeName(ruta);
    // Only the group and other bits are dropped and the owner bits kept, so 0644 becomes 0600. A
    // file that is already private, or missing, is left untouched.
    if (::stat(r.constData(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(r.constData(), st.st_mode & 0700);
}

bool renombrar(const QString& origen, const QString& destino)
{
    // On POSIX, std::rename replaces an existing destination in one step, which is what swapping
    // whole files into place relies on.
    return std::rename(QFile::encodeName(origen).constData(), QFile::encodeName(destino).constData()) == 0;
}

}  // namespace

bool Almacen::abrirConexion(QString* error)
{
    {
        // Reuses the named connection when it already exists, so a second call does not register
        // it twice. The block ends this local copy before db() is used again.
        QSqlDatabase db = QSqlDatabase::contains(QString::fromLatin1(kConexion))
                              ? QSqlDatabase::database(QString::fromLatin1(kConexion), false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                          QString::fromLatin1(kConexion));
        db.setDatabaseName(ruta_);
        if (!db.open()) {
            // Kept so abrir can tell a full disk from other failures.
            codigoFallo_ = db.lastError().nativeErrorCode().toInt();
            if (error)
                *error = db.lastError().text();
            return false;
        }
    }
    QSqlDatabase d = db();
    QString e;
    // WAL with full syncs: a committed post survives a crash or a power cut.
    if (!ejecutar(d, QStringLiteral("PRAGMA journal_mode = WAL"), &e)
        || !ejecutar(d, QStringLiteral("PRAGMA synchronous = FULL"), &e)
        || !ejecutar(d, QStringLiteral("PRAGMA foreign_keys = OFF"), &e)
        || !ejecutar(d, QStringLiteral("SELECT count(*) FROM sqlite_master"), &e)) {
        if (error)
            *error = e;
        if (sqlite3* h = manejador(d)) {
            // On failure the extended code is kept and closing is told not to checkpoint, so the
            // file and its -wal stay as found.
            codigoFallo_ = sqlite3_extended_errcode(h);
            sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        d.close();
        return false;
    }
    // kez_minusculas is registered on each open, because SQL functions belong to the connection,
    // not to the file.
    if (sqlite3* h = manejador(d))
        sqlite3_create_function_v2(h, "kez_minusculas", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &minusculas, nullptr, nullptr, nullptr);
    // Also tightens the -wal and -shm files that opening in WAL mode creates.
    for (const char* sufijo : {"", "-wal", "-shm"})
        restringir(ruta_ + QLatin1String(sufijo));
    return true;
}

bool Almacen::crearNuevo(const QString& carpeta, QString* error)
{
    // Built aside and renamed into place whole: an interrupted first start
    // leaves no half-made store behind.
    const QString temporal = ruta_ + QStringLiteral(".nuevo");
    // Leftovers of an earlier interrupted build are removed first, the rollback journal included.
    for (const char* sufijo : {"", "-wal", "-shm", "-journal"})
        QFile::remove(temporal + QLatin1String(sufijo));
    if (!crearArchivoPrivado(temporal)) {
        if (error)
            *error = QStringLiteral("No se puede crear %1").arg(temporal);
        return false;
    }
    // A separate connection name keeps the build apart from the main connection.
    const QString conexion = QStringLiteral("kez_nuevo");
    bool bien = false;
    QString e;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexion);
        d.setDatabaseName(temporal);
        if (!d.open())
            e = d.lastError().text();
        else {
            // The page layout must be fixed before the first table exists.
            bien = ejecutar(d, QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"), &e)
                   && ejecutar(d, QStringLiteral("PRAGMA synchronous = FULL"), &e)
                   && crearEsquema(d, QDir(carpeta).filePath(QStringLiteral("instalacion")), &e);
            d.close();
        }
    }
    // removeDatabase comes after the block, so no QSqlDatabase copy is still alive.
    QSqlDatabase::removeDatabase(conexion);
    // Synced before the rename, so the store's name never points at content that is not yet on
    // disk.
    bien = bien && sincronizarArchivo(temporal);
    if (bien && !renombrar(temporal, ruta_)) {
        e = QStringLiteral("No se puede renombrar %1").arg(temporal);
        bien = false;
    }
    if (!bien) {
        // Any failure removes the temporary files and leaves no store; error then holds the text
        // of the step that failed.
        for (const char* sufijo : {"", "-wal", "-shm", "-journal"})
            QFile::remove(temporal + QLatin1String(sufijo));
        if (error)
            *error = e;
        return false;
    }
    // Makes the rename itself durable.
    sincronizarCarpeta(carpeta);
    return true;
}

Almacen::Apertura Almacen::abrir(const QString& carpeta, QString* error)
{
    // Each call resets the state left by the previous session; the cause stays Danio unless a disk
    // or installation cause is found.
    ruta_ = QDir(carpeta).filePath(QString::fromLatin1(kArchivo));
    copiaVigente_ = false;
    causa_ = Causa::Danio;
    codigoFallo_ = 0;
    const QString archivo = QString::fromLatin1(kArchivo);
    const QStringList delAlmacen = {archivo, archivo + QStringLiteral("-wal"), archivo + QStringLiteral("-shm")};
    // A folder this account cannot write is not a damaged store: said as
    // it is, before anything is touched.
    auto fallaElDisco = [&](bool lleno) {
        // Checks the folder against the three store files; lleno says whether SQLite reported a
        // full disk. Only a real disk fault replaces the error and sets the cause.
        const DiagnosticoDisco d = diagnosticarEscritura(carpeta, delAlmacen, lleno);
        if (d.fallo == FalloDisco::Ninguno)
            return false;
        causa_ = Causa::Disco;
        if (error)
            *error = d.texto + QStringLiteral(".\r") + d.consejo();
        return true;
    };
    if (fallaElDisco(false))
        return Apertura::Fallo;
    const QFileInfo info(ruta_);
    // A store of 0 bytes holds nothing: what an interrupted first start of an
    // earlier release left.
    const bool vacio = info.exists() && info.size() == 0 && !QFile::exists(ruta_ + QStringLiteral("-wal"));
    const bool existia = info.exists() && !vacio;
    // When the store is missing or empty but a backup exists, nothing is created; the call fails
    // and error names which case it was.
    if (!existia && QFile::exists(rutaCopia())) {
        // Never start afresh over a store that is only missing.
        if (error)
            *error = vacio ? QStringLiteral("El archivo de datos %1 está vacío").arg(QString::fromLatin1(kArchivo))
                           : QStringLiteral("No se encuentra el archivo de datos %1").arg(QString::fromLatin1(kArchivo));
        return Apertura::Fallo;
    }

    if (!existia) {
        // A store is made only from an installation: an empty one would
        // stay for good.
        const QString instalacion = QDir(carpeta).filePath(QStringLiteral("instalacion"));
        // Any file reported missing stops the creation with cause Instalacion.
        const QStringList faltan = archivosDeInstalacionFaltantes(instalacion);
        if (!faltan.isEmpty()) {
            causa_ = Causa::Instalacion;
            if (error)
                *error = QStringLiteral("No hay archivo de datos (%1) y no se puede crear: faltan los archivos de "
                                        "instalación %2 en la carpeta %3.\rCopie allí la carpeta «instalacion» "
                                        "de la instalación y vuelva a iniciar el programa.")
                             .arg(archivo, faltan.join(QStringLiteral(", ")), QDir(instalacion).absolutePath());
            return Apertura::Fallo;
        }
        if (!crearNuevo(carpeta, error) || !abrirConexion(error)) {
            // A failure after creation is re-examined against the disk. If the disk is fine, the
            // error from crearNuevo or abrirConexion stays.
            fallaElDisco(esDiscoLleno(codigoFallo_));
            return Apertura::Fallo;
        }
        // A store just built needs no check, and any note left from an older store no longer
        // describes it.
        requiereVerificacion_ = false;
        QFile::remove(notaCierre(ruta_));
        huellaAlAbrir_ = huella(ruta_);
        return Apertura::Nuevo;
    }

    QFile nota(notaCierre(ruta_));
    QStringList anotado;
    if (nota.open(QIODevice::ReadOnly))
        anotado = QString::fromLatin1(nota.readAll()).split(u' ', Qt::SkipEmptyParts);
    nota.close();
    // Verification is needed when the note is missing or short, or when its first two fields
    // differ from the store now. Example: the note '4096 1234 8192 5678' passes for a store of
    // 4096 bytes modified at 1234. The backup counts as current only if '8192 5678' also matches
    // it.
    requiereVerificacion_ = anotado.size() < 2 || anotado.mid(0, 2).join(u' ') != huella(ruta_);
    copiaVigente_ = !requiereVerificacion_ && anotado.size() >= 4 && QFile::exists(rutaCopia())
                    && anotado.mid(2, 2).join(u' ') == huella(rutaCopia());
    if (!abrirConexion(error)) {
        fallaElDisco(esDiscoLleno(codigoFallo_));
        return Apertura::Fallo;
    }
    // Until the next clean close, a start finds no note and checks the store.
    QFile::remove(notaCierre(ruta_));
    // The fingerprint taken at opening lets cerrar tell whether the file changed during the
    // session.
    huellaAlAbrir_ = huella(ruta_);
    return Apertura::Existente;
}

void Almacen::cerrar(bool limpio, QString* errorCopia)
{
    if (!QSqlDatabase::contains(QString::fromLatin1(kConexion)))
        return;
    bool copiaHecha = false;
    {
        QSqlDatabase d = db();
        if (d.isOpen()) {
            sqlite3* h = manejador(d);
            if (limpio) {
                QString e;
                // TRUNCATE moves all of the -wal into the main file and empties it, so the
                // fingerprint and the backup describe the whole store. Its error is ignored.
                ejecutar(d, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), &e);
                // The backup of the last clean close still holds this store
                // when nothing was written since.
                const bool cambiado = !copiaVigente_ || !h || sqlite3_total_changes(h) > 0
                                      || huella(ruta_) != huellaAlAbrir_ || !QFile::exists(rutaCopia());
                if (!cambiado) {
                    copiaHecha = true;
                } else {
                    const QString temporal = rutaCopia() + QStringLiteral(".tmp");
                    // Copy, sync and rename, in that order: the old backup is replaced only by a
                    // complete, checked and synced copy.
                    if (copiarA(temporal, &e) && sincronizarArchivo(temporal) && renombrar(temporal, rutaCopia())) {
                        sincronizarCarpeta(QFileInfo(ruta_).absolutePath());
                        copiaHecha = true;
                    } else {
                        QFile::remove(temporal);
                        if (errorCopia) {
                            // A disk diagnosis is preferred, then the SQLite error, then a generic
                            // text when there is none. The word 'full' in SQLite's message marks a
                            // full disk.
                            const DiagnosticoDisco dd = diagnosticarEscritura(
                                QFileInfo(ruta_).absolutePath(), {QFileInfo(rutaCopia()).fileName()},
                                e.contains(QLatin1String("full")));
                            *errorCopia = dd.fallo != FalloDisco::Ninguno ? dd.texto
                                          : e.isEmpty()                   ? QStringLiteral("error de disco")
                                                                          : e;
                        }
                    }
                }
            } else if (h) {
                // A store that failed to start is left exactly as it was.
                sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            }
            d.close();
        }
    }
    // The connection is removed after the block, so no handle outlives it.
    QSqlDatabase::removeDatabase(QString::fromLatin1(kConexion));
    copiaVigente_ = false;
    // Written after closing, so the note records the store as closed. The backup's fingerprint is
    // added only when a copy was made or kept; without it, abrir treats the backup as not current.
    if (limpio && QFile::exists(ruta_)) {
        const QString ruta = notaCierre(ruta_);
        QString texto = huella(ruta_);
        if (copiaHecha)
            texto += u' ' + huella(rutaCopia());
        QFile nota(ruta);
        if (crearArchivoPrivado(ruta) && nota.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            nota.write(texto.toLatin1());
            // flush and then fsync on the file's handle make the note durable before the program
            // exits.
            nota.flush();
            ::fsync(nota.handle());
        }
    }
}

bool Almacen::restaurarCopia(const QString& carpeta, QStringList* apartados, QString* error)
{
    const QString ruta = QDir(carpeta).filePath(QString::fromLatin1(kArchivo));
    const QString copia = ruta + QStringLiteral(".bak");
    // The suffix of the set-aside names. When that name is taken, a counter starting at 2 is
    // appended, as '-2', '-3' and so on, until the name is unused.
    QString marca = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Never over what an earlier restore kept aside.
    for (int n = 2; QFile::exists(ruta + QStringLiteral(".daniado-") + marca); ++n)
        marca = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral("-%1").arg(n);
    // The damaged store and whatever journal it had are kept, out of the way;
    // a restore that fails puts them back as they were.
    QList<std::pair<QString, QString>> movidos;
    // Moves back every file already set aside and empties the list reported to the caller.
    auto devolver = [&] {
        for (const auto& [actual, apartado] : std::as_const(movidos))
            renombrar(apartado, actual);
        if (apartados)
            apartados->clear();
    };
    // The store and its journals are renamed, not copied; a missing journal is skipped.
    for (const char* sufijo : {"", "-wal", "-shm"}) {
        const QString actual = ruta + QLatin1String(sufijo);
        if (!QFile::exists(actual))
            continue;
        const QString apartado = ruta + QStringLiteral(".daniado-") + marca + QLatin1String(sufijo);
        if (!renombrar(actual, apartado)) {
            devolver();
            if (error)
                *error = QStringLiteral("No se puede apartar %1").arg(QFileInfo(actual).fileName());
            return false;
        }
        movidos.append({actual, apartado});
        if (apartados)
            *apartados << QFileInfo(apartado).fileName();
    }
    const QString temporal = ruta + QStringLiteral(".restaurando");
    // Remains of an earlier interrupted restore, its rollback journal included, are removed first.
    for (const char* sufijo : {"", "-journal"})
        QFile::remove(temporal + QLatin1String(sufijo));
    sqlite3 *origen = nullptr, *destino = nullptr;
    // Each step runs only while rc is OK, so the first failure decides the error text.
    int rc = crearArchivoPrivado(temporal) ? SQLITE_OK : SQLITE_CANTOPEN;
    if (rc == SQLITE_OK)
        rc = sqlite3_open_v2(QFile::encodeName(copia).constData(), &origen, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_open_v2(QFile::encodeName(temporal).constData(), &destino, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(destino, "main", origen, "main");
        if (b) {
            // A step of -1 copies all pages at once. SQLITE_DONE means the copy is complete and is
            // mapped to OK.
            rc = sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        } else {
            rc = sqlite3_errcode(destino);
        }
    }
    // Taken before closing. sqlite3_close accepts a null handle, so it is harmless here if either
    // open failed.
    const QString motivo = QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close(origen);
    sqlite3_close(destino);
    // On failure the temporary file is removed, the store files go back, and the directory is
    // synced so that the return is durable.
    if (rc != SQLITE_OK || !sincronizarArchivo(temporal) || !renombrar(temporal, ruta)) {
        QFile::remove(temporal);
        devolver();
        sincronizarCarpeta(carpeta);
        if (error) {
            // No store files are passed to the disk check; only the folder's state and a full-disk
            // code count here.
            const DiagnosticoDisco d = diagnosticarEscritura(carpeta, {}, esDiscoLleno(rc));
            *error = QStringLiteral("No se puede recuperar la copia %1: %2.\rEl archivo de datos quedó como estaba.")
                         .arg(QFileInfo(copia).fileName(), d.fallo != FalloDisco::Ninguno ? d.texto
                                                           : rc != SQLITE_OK         ? motivo
                                                                                     : QStringLiteral("error de disco"));
        }
        return false;
    }
    sincronizarCarpeta(carpeta);
    return true;
}

bool Almacen::copiarA(const QString& destino, QString* error) const
{
    sqlite3* origen = manejador(db());
    // Without an open connection there is nothing to copy.
    if (!origen) {
        if (error)
            *error = QStringLiteral("El almacén no está abierto");
        return false;
    }
    // Any old file at destino is removed, and a fresh private one is created before SQLite opens
    // it.
    QFile::remove(destino);
    sqlite3* copia = nullptr;
    int rc = crearArchivoPrivado(destino) ? SQLITE_OK : SQLITE_CANTOPEN;
    if (rc == SQLITE_OK)
        rc = sqlite3_open_v2(QFile::encodeName(destino).constData(), &copia, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(copia, "main", origen, "main");
        if (b) {
            rc = sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        } else
            rc = sqlite3_errcode(copia);
    }
    // The copy stands alone: no -wal or -shm is needed to read it.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(copia, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    // On success, motivo is replaced by the result of the integrity check below.
    QString motivo = rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errstr(rc));
    // A backup is only as good as what reads back from it.
    if (rc == SQLITE_OK) {
        motivo = verificarCopia(copia);
        if (!motivo.isEmpty())
            rc = SQLITE_CORRUPT;
    }
    if (rc != SQLITE_OK && error)
        *error = motivo;
    // The copy's handle is closed on every path; closing a null handle does nothing.
    sqlite3_close(copia);
    return rc == SQLITE_OK;
}

qint64 Almacen::contarPedidos(const QString& archivo, const QString& tabla)
{
    sqlite3* h = nullptr;
    // -1 means the file or table could not be read; a readable empty table gives 0.
    qint64 n = -1;
    // Opened read-only on its own handle, apart from the main connection.
    if (sqlite3_open_v2(QFile::encodeName(archivo).constData(), &h, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = "SELECT COUNT(*) FROM \"" + tabla.toUtf8() + "\"";
        if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return n;
}

QStringList Almacen::archivosDeInstalacionFaltantes(const QString& carpetaInstalacion)
{
    // The settings, the numbering and every reference table; the rest (bodies,
    // users, web addresses, requests) may start empty.
    QStringList faltan;
    for (const auto& t : definicionesTablas()) {
        const QString nombre = t.componente.toLower() + QStringLiteral(".tsv");
        // Reference tables and the amb and sec components are required. Each expected name is the
        // lower-cased component plus '.tsv', so component AMB gives amb.tsv.
        const bool requerida = t.referencia || t.componente == QLatin1String("amb") || t.componente == QLatin1String("sec");
        if (requerida && !QFileInfo(QDir(carpetaInstalacion).filePath(nombre)).isFile())
            faltan << nombre;
    }
    return faltan;
}

bool Almacen::crearTablasFaltantes(QSqlDatabase db, const QString& carpetaInstalacion,
                                   QList<TablaCreada>* creadas, QString* error)
{
    const QStringList existentes = db.tables();
    for (const auto& t : definicionesTablas()) {
        // Tables that already exist, compared case-insensitively, are left as they are, rows
        // included.
        if (existentes.contains(t.nombreSql(), Qt::CaseInsensitive))
            continue;
        QString e;
        bool bien = ejecutar(db, t.sqlCrear(), &e);
        for (const auto& ix : t.sqlIndices())
            bien = bien && ejecutar(db, ix, &e);
        // An empty installation folder means tables are created empty, and a missing file for one
        // table leaves only that table empty.
        const QString archivo = carpetaInstalacion.isEmpty()
                                    ? QString()
                                    : QDir(carpetaInstalacion).filePath(t.componente.toLower() + QStringLiteral(".tsv"));
        const bool deInstalacion = !archivo.isEmpty() && QFile::exists(archivo);
        if (bien && deInstalacion)
            bien = cargarArchivoInstalacion(db, archivo, t.nombreSql(), &e);
        // Stops at the first failure. Tables created before it stay unless the caller rolls back,
        // as crearEsquema does.
        if (!bien) {
            if (error)
                *error = e;
            return false;
        }
        if (creadas)
            creadas->append({t.nombreSql(), deInstalacion});
    }
    return true;
}

bool Almacen::crearEsquema(QSqlDatabase db, const QString& carpetaInstalacion, QString* error)
{
    // Everything runs in one transaction, so a failure rolls back every table created so far.
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    if (!crearTablasFaltantes(db, carpetaInstalacion, nullptr, error)) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    return true;
}

bool cargarArchivoInstalacion(QSqlDatabase db, const QString& archivo, const QString& tabla,
                              QString* error)
{
    QFile f(archivo);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("No se puede leer %1: %2").arg(archivo, f.errorString());
        return false;
    }
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    const QStringList columnas = in.readLine().split(u'\t');
    // The header is data: each name must be a column of the table.
    const QSet<QString> existentes = columnasDeTabla(db, tabla);
    QStringList nombres;
    for (const QString& c : columnas) {
        // Duplicates are caught case-insensitively by comparing quoted names, so C_A and c_a in
        // one header fail.
        if (!existentes.contains(c.toUpper()) || nombres.contains(identificadorSql(c), Qt::CaseInsensitive)) {
            if (error)
                *error = QStringLiteral("%1, línea 1: «%2» no es una columna de la tabla %3")
                             .arg(archivo, c.left(60), tabla);
            return false;
        }
        nombres << identificadorSql(c);
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(identificadorSql(tabla), nombres.join(u','),
                                 QStringList(columnas.size(), QStringLiteral("?")).join(u','));
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(archivo, q.lastError().text());
        return false;
    }
    int linea = 1;
    while (!in.atEnd()) {
        const QString texto = in.readLine();
        ++linea;
        // Blank lines are skipped but still counted.
        if (texto.trimmed().isEmpty())
            continue;
        const QStringList celdas = texto.split(u'\t');
        // Example: with a two-column header, a line holding only 'x' gives 1 cell and the error
        // names that line.
        if (celdas.size() != columnas.size()) {
            if (error)
                *error = QStringLiteral("%1, línea %2: se esperaban %3 columnas y hay %4")
                             .arg(archivo).arg(linea).arg(columnas.size()).arg(celdas.size());
            return false;
        }
        for (int i = 0; i < celdas.size(); ++i)
            q.bindValue(i, celdas[i].isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(celdas[i]));
        // The first failed insert stops the load; rows already inserted are undone only by the
        // caller's transaction.
        if (!q.exec()) {
            if (error)
                *error = QStringLiteral("%1, línea %2: %3").arg(archivo).arg(linea).arg(q.lastError().text());
            return false;
        }
    }
    return true;
}

}  // namespace kez

#include "store/almacen.h"

#include "store/tablas.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringConverter>
#include <QTextStream>

#include <sqlite3.h>

#include <cstdio>

namespace kez {

namespace {

QString notaCierre(const QString& ruta) { return ruta + QStringLiteral(".cierre"); }

// What identifies the file as it was left at a clean close.
QString huella(const QString& ruta)
{
    const QFileInfo fi(ruta);
    return QStringLiteral("%1 %2").arg(fi.size()).arg(fi.lastModified().toMSecsSinceEpoch());
}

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
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

// Lower case as the program means it: accented capitals too, which SQLite's
// own lower() leaves alone.
void minusculas(sqlite3_context* contexto, int, sqlite3_value** argumentos)
{
    if (sqlite3_value_type(argumentos[0]) == SQLITE_NULL) {
        sqlite3_result_null(contexto);
        return;
    }
    const auto* texto = reinterpret_cast<const char*>(sqlite3_value_text(argumentos[0]));
    const QByteArray r = QString::fromUtf8(texto, sqlite3_value_bytes(argumentos[0])).toLower().toUtf8();
    sqlite3_result_text(contexto, r.constData(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

}  // namespace

QSqlDatabase Almacen::db() const { return QSqlDatabase::database(QString::fromLatin1(kConexion), false); }

bool Almacen::abierto() const { return db().isOpen(); }

Almacen::Apertura Almacen::abrir(const QString& carpeta, QString* error)
{
    ruta_ = QDir(carpeta).filePath(QString::fromLatin1(kArchivo));
    const bool existia = QFile::exists(ruta_);
    if (!existia && QFile::exists(rutaCopia())) {
        // Never start afresh over a store that is only missing.
        const QDateTime fecha = QFileInfo(rutaCopia()).lastModified();
        if (error)
            *error = QStringLiteral(
                         "No se encuentra el archivo de datos %1, pero existe la copia de seguridad "
                         "%2 del %3 (%4 pedidos oficiales y %5 pedidos personales).\r"
                         "Para recuperarla, cópiela como %1 y vuelva a iniciar el programa.")
                         .arg(QString::fromLatin1(kArchivo), QFileInfo(rutaCopia()).fileName(),
                              fecha.toString(QStringLiteral("dd/MM/yyyy HH:mm")))
                         .arg(contarPedidos(rutaCopia(), QStringLiteral("ped")))
                         .arg(contarPedidos(rutaCopia(), QStringLiteral("pedp")));
        return Apertura::Fallo;
    }

    {
        QSqlDatabase db = QSqlDatabase::contains(QString::fromLatin1(kConexion))
                              ? QSqlDatabase::database(QString::fromLatin1(kConexion), false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                          QString::fromLatin1(kConexion));
        db.setDatabaseName(ruta_);
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
            return Apertura::Fallo;
        }
    }
    QSqlDatabase d = db();
    QString e;
    // The page layout must be fixed before the first table exists.
    if (!existia && !ejecutar(d, QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"), &e)) {
        if (error)
            *error = e;
        return Apertura::Fallo;
    }
    // WAL with full syncs: a committed post survives a crash or a power cut.
    if (!ejecutar(d, QStringLiteral("PRAGMA journal_mode = WAL"), &e)
        || !ejecutar(d, QStringLiteral("PRAGMA synchronous = FULL"), &e)
        || !ejecutar(d, QStringLiteral("PRAGMA foreign_keys = OFF"), &e)
        || !ejecutar(d, QStringLiteral("SELECT count(*) FROM sqlite_master"), &e)) {
        if (error)
            *error = e;
        d.close();
        return Apertura::Fallo;
    }
    if (sqlite3* h = manejador(d))
        sqlite3_create_function_v2(h, "kez_minusculas", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &minusculas, nullptr, nullptr, nullptr);
    if (!existia) {
        if (!crearEsquema(d, QDir(carpeta).filePath(QStringLiteral("instalacion")), &e)) {
            if (error)
                *error = e;
            d.close();
            QFile::remove(ruta_);
            return Apertura::Fallo;
        }
        requiereVerificacion_ = false;
        QFile::remove(notaCierre(ruta_));
        return Apertura::Nuevo;
    }

    QFile nota(notaCierre(ruta_));
    QString anotado;
    if (nota.open(QIODevice::ReadOnly))
        anotado = QString::fromLatin1(nota.readAll()).trimmed();
    nota.close();
    requiereVerificacion_ = anotado.isEmpty() || anotado != huella(ruta_);
    // Until the next clean close, a start finds no note and checks the store.
    QFile::remove(notaCierre(ruta_));
    return Apertura::Existente;
}

void Almacen::cerrar(bool limpio)
{
    if (!QSqlDatabase::contains(QString::fromLatin1(kConexion)))
        return;
    {
        QSqlDatabase d = db();
        if (d.isOpen()) {
            if (limpio) {
                QString e;
                ejecutar(d, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), &e);
                const QString temporal = rutaCopia() + QStringLiteral(".tmp");
                if (copiarA(temporal, &e))
                    std::rename(QFile::encodeName(temporal).constData(),
                                QFile::encodeName(rutaCopia()).constData());
                else
                    QFile::remove(temporal);
            }
            d.close();
        }
    }
    QSqlDatabase::removeDatabase(QString::fromLatin1(kConexion));
    if (limpio && QFile::exists(ruta_)) {
        QFile nota(notaCierre(ruta_));
        if (nota.open(QIODevice::WriteOnly | QIODevice::Truncate))
            nota.write(huella(ruta_).toLatin1());
    }
}

bool Almacen::copiarA(const QString& destino, QString* error) const
{
    sqlite3* origen = manejador(db());
    if (!origen) {
        if (error)
            *error = QStringLiteral("El almacén no está abierto");
        return false;
    }
    QFile::remove(destino);
    sqlite3* copia = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(destino).constData(), &copia,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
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
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close(copia);
    return rc == SQLITE_OK;
}

qint64 Almacen::contarPedidos(const QString& archivo, const QString& tabla)
{
    sqlite3* h = nullptr;
    qint64 n = -1;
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

bool Almacen::crearTablasFaltantes(QSqlDatabase db, const QString& carpetaInstalacion,
                                   QList<TablaCreada>* creadas, QString* error)
{
    const QStringList existentes = db.tables();
    for (const auto& t : definicionesTablas()) {
        if (existentes.contains(t.nombreSql(), Qt::CaseInsensitive))
            continue;
        QString e;
        bool bien = ejecutar(db, t.sqlCrear(), &e);
        for (const auto& ix : t.sqlIndices())
            bien = bien && ejecutar(db, ix, &e);
        const QString archivo = carpetaInstalacion.isEmpty()
                                    ? QString()
                                    : QDir(carpetaInstalacion).filePath(t.componente.toLower() + QStringLiteral(".tsv"));
        const bool deInstalacion = !archivo.isEmpty() && QFile::exists(archivo);
        if (bien && deInstalacion)
            bien = cargarArchivoInstalacion(db, archivo, t.nombreSql(), &e);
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
    const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                            .arg(tabla, columnas.join(u','),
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
        if (texto.trimmed().isEmpty())
            continue;
        const QStringList celdas = texto.split(u'\t');
        if (celdas.size() != columnas.size()) {
            if (error)
                *error = QStringLiteral("%1, línea %2: se esperaban %3 columnas y hay %4")
                             .arg(archivo).arg(linea).arg(columnas.size()).arg(celdas.size());
            return false;
        }
        for (int i = 0; i < celdas.size(); ++i)
            q.bindValue(i, celdas[i].isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(celdas[i]));
        if (!q.exec()) {
            if (error)
                *error = QStringLiteral("%1, línea %2: %3").arg(archivo).arg(linea).arg(q.lastError().text());
            return false;
        }
    }
    return true;
}

}  // namespace kez

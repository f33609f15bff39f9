#include "store/importar/importar_dbf.h"

#include "store/almacen.h"
#include "store/importar/cantidad.h"
#include "store/importar/lector_dbf.h"
#include "store/tablas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace kez {

namespace {

using importar::LectorDbf;

struct Fallo {
    QString texto;
};

QString comillas(const QString& nombre)
{
    return u'"' + nombre + u'"';
}

// `contexto` opens the message: "No se puede importar PED.DBF".
void ejecutar(QSqlDatabase& db, const QString& sql, const QString& contexto)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw Fallo{
            QStringLiteral("%1: el almacén rechazó «%2» (%3).").arg(contexto, sql.left(120), q.lastError().text())};
}

qint64 contarFilas(QSqlDatabase& db, const QString& tabla)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(comillas(tabla))) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// The indexes of the definition whose columns the imported table has.
QStringList indicesPosibles(const DefTabla& def, const QList<importar::CampoDbf>& campos)
{
    auto existe = [&](const QString& columna) {
        return std::any_of(campos.cbegin(), campos.cend(),
            [&](const importar::CampoDbf& c) { return c.nombre.compare(columna, Qt::CaseInsensitive) == 0; });
    };
    DefTabla copia = def;
    if (!copia.indice.isEmpty() && !existe(copia.indice))
        copia.indice.clear();
    copia.indicesBusqueda.removeIf([&](const QString& c) { return !existe(c); });
    return copia.sqlIndices();
}

struct Resultado {
    QString archivo, tabla;
    qint64 filas = 0, borrados = 0;
    QString nota;
};

Resultado importarTabla(QSqlDatabase& db, const DefTabla& def, const QString& ruta)
{
    Resultado r;
    r.archivo = QFileInfo(ruta).fileName();
    r.tabla = def.nombreSql();
    const QString contexto = QStringLiteral("No se puede importar %1").arg(r.archivo);
    auto falla = [&](const QString& motivo) { return Fallo{contexto + QStringLiteral(": ") + motivo + u'.'}; };

    LectorDbf dbf;
    QString motivo;
    if (!dbf.abrir(ruta, &motivo))
        throw falla(motivo);
    r.nota = dbf.nota();

    if (db.tables().contains(r.tabla, Qt::CaseInsensitive)) {
        const qint64 n = contarFilas(db, r.tabla);
        if (n != 0)
            throw falla(QStringLiteral("la tabla %1 del almacén ya tiene %2 y la importación no mezcla ni "
                                       "reemplaza datos (importe en un almacén nuevo)")
                            .arg(r.tabla, importar::cantidad(n, "fila", "filas")));
        ejecutar(db, QStringLiteral("DROP TABLE %1").arg(comillas(r.tabla)), contexto);
    }

    QStringList columnas, nombres;
    for (const auto& c : dbf.campos()) {
        columnas << comillas(c.nombre) + u' ' + c.tipoSql();
        nombres << comillas(c.nombre);
    }
    ejecutar(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(comillas(r.tabla), columnas.join(QStringLiteral(", "))),
        contexto);
    for (const auto& ix : indicesPosibles(def, dbf.campos()))
        ejecutar(db, ix, contexto);

    QSqlQuery q(db);
    const QString insertar =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(comillas(r.tabla), nombres.join(u','), QStringList(nombres.size(), QStringLiteral("?")).join(u','));
    if (!q.prepare(insertar))
        throw falla(QStringLiteral("el almacén rechazó la inserción (%1)").arg(q.lastError().text()));
    QVariantList valores;
    for (int i = 0; i < dbf.registros(); ++i) {
        bool borrado = false;
        if (!dbf.leer(i, &valores, &borrado, &motivo))
            throw falla(motivo);
        if (borrado) {
            ++r.borrados;
            continue;
        }
        for (int k = 0; k < valores.size(); ++k)
            q.bindValue(k, valores[k]);
        if (!q.exec())
            throw falla(QStringLiteral("el almacén rechazó el registro %1 (%2)").arg(i + 1).arg(q.lastError().text()));
        ++r.filas;
    }
    return r;
}

}  // namespace

bool importarDbf(
    const QString& carpetaOrigen, QSqlDatabase db, QString* informe, QString* error, const QString& carpetaInstalacion)
{
    const QDir dir(carpetaOrigen);
    if (carpetaOrigen.isEmpty() || !dir.exists()) {
        *error = QStringLiteral("No existe la carpeta %1.").arg(carpetaOrigen);
        return false;
    }
    // Which tables the folder holds; on a case-sensitive disk two files may
    // stand for one table, and neither can be chosen blindly.
    QMap<int, QString> archivos;  // by position in the definitions
    const auto& defs = definicionesTablas();
    for (const auto& nombre : dir.entryList(QDir::Files)) {
        const DefTabla* def = definicionPorArchivo(nombre);
        if (!def)
            continue;
        const int k = int(def - defs.constData());
        if (archivos.contains(k)) {
            QStringList dos = {QFileInfo(archivos[k]).fileName(), nombre};
            dos.sort();
            *error =
                QStringLiteral("No se puede importar la tabla %1: la carpeta tiene dos archivos para ella (%2 y %3).")
                    .arg(def->nombreSql(), dos[0], dos[1]);
            return false;
        }
        archivos[k] = dir.filePath(nombre);
    }
    if (archivos.isEmpty()) {
        *error = QStringLiteral("La carpeta %1 no tiene ninguna tabla del programa (PED.DBF, org.DBF...).")
                     .arg(QDir::toNativeSeparators(dir.absolutePath()));
        return false;
    }

    if (!db.transaction()) {
        *error = QStringLiteral("No se puede empezar la importación: %1.").arg(db.lastError().text());
        return false;
    }
    QList<Resultado> importadas;
    QStringList creadas;
    try {
        for (auto it = archivos.cbegin(); it != archivos.cend(); ++it)
            importadas << importarTabla(db, defs[it.key()], it.value());

        // What a new store gets for the tables the folder lacks.
        QList<Almacen::TablaCreada> nuevas;
        QString e;
        if (!Almacen::crearTablasFaltantes(db, carpetaInstalacion, &nuevas, &e))
            throw Fallo{QStringLiteral("No se pueden crear las tablas que faltan: %1.").arg(e)};
        for (const auto& t : nuevas)
            creadas << (t.deInstalacion
                            ? QStringLiteral("%1 (%2 de la instalación)")
                                  .arg(t.nombre, importar::cantidad(contarFilas(db, t.nombre), "fila", "filas"))
                            : QStringLiteral("%1 (vacía)").arg(t.nombre));
        if (!db.commit())
            throw Fallo{QStringLiteral("No se puede terminar la importación: %1.").arg(db.lastError().text())};
    } catch (const Fallo& f) {
        db.rollback();
        *error = f.texto;
        return false;
    }

    QStringList lineas;
    lineas << QStringLiteral("Tablas importadas de %1:").arg(QDir::toNativeSeparators(dir.absolutePath()));
    for (const auto& r : std::as_const(importadas)) {
        QString l =
            QStringLiteral("  %1 → %2: %3").arg(r.archivo, r.tabla, importar::cantidad(r.filas, "fila", "filas"));
        if (r.borrados > 0)
            l += QStringLiteral(" (%1)").arg(
                importar::cantidad(r.borrados, "registro borrado omitido", "registros borrados omitidos"));
        lineas << l;
    }
    if (!creadas.isEmpty())
        lineas << QStringLiteral("Tablas que la carpeta no tenía, creadas con su diseño actual: %1.")
                      .arg(creadas.join(QStringLiteral(", ")));
    for (const auto& r : std::as_const(importadas))
        if (!r.nota.isEmpty())
            lineas << QStringLiteral("Nota sobre %1: %2.").arg(r.archivo, r.nota);
    if (informe)
        *informe = lineas.join(u'\n');
    return true;
}

bool importarDbfEnAlmacen(
    const QString& carpetaOrigen, const QString& carpetaPrograma, QString* informe, QString* error)
{
    const QString ruta = QDir(carpetaPrograma).filePath(QString::fromLatin1(Almacen::kArchivo));
    const bool nuevo = !QFile::exists(ruta);
    // As at start-up: a store that is only missing is not replaced by a new one.
    if (nuevo && QFile::exists(ruta + QStringLiteral(".bak"))) {
        *error = QStringLiteral("No se importa: falta %1 pero existe su copia de seguridad %1.bak. Recupérela "
                                "(cópiela como %1) o quítela antes de importar.")
                     .arg(QString::fromLatin1(Almacen::kArchivo));
        return false;
    }
    const QString conexion = QStringLiteral("kez_importar_dbf");
    bool bien = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexion);
        db.setDatabaseName(ruta);
        if (!db.open()) {
            *error = QStringLiteral("No se puede abrir %1: %2.").arg(ruta, db.lastError().text());
        } else {
            QSqlQuery q(db);
            // The page layout must be fixed before the first table exists.
            const QStringList ajustes = {
                nuevo ? QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL") : QString(),
                QStringLiteral("PRAGMA journal_mode = WAL"),
                QStringLiteral("PRAGMA synchronous = FULL"),
            };
            bien = true;
            for (const auto& s : ajustes)
                if (bien && !s.isEmpty() && !q.exec(s)) {
                    *error = QStringLiteral("No se puede preparar %1: %2.").arg(ruta, q.lastError().text());
                    bien = false;
                }
            q.finish();
            bien = bien
                && importarDbf(
                    carpetaOrigen, db, informe, error, QDir(carpetaPrograma).filePath(QStringLiteral("instalacion")));
            if (bien && informe)
                *informe = QStringLiteral("Almacén: %1\n").arg(QDir::toNativeSeparators(ruta)) + *informe;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conexion);
    if (!bien && nuevo)
        for (const char* sufijo : {"", "-wal", "-shm", "-journal"})
            QFile::remove(ruta + QLatin1String(sufijo));
    return bien;
}

}  // namespace kez

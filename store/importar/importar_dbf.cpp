#include "store/importar/importar_dbf.h"

#include "store/almacen.h"
#include "store/cuenta_pedidos.h"
#include "store/importar/cantidad.h"
#include "store/importar/lector_dbf.h"
#include "store/secuencias.h"
#include "store/tablas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <new>

#include <cstdio>
#include <unistd.h>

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
    copia.indicesBusqueda.removeIf([&](const DefIndice& i) {
        return std::any_of(i.campos.cbegin(), i.campos.cend(), [&](const QString& c) { return !existe(c); });
    });
    return copia.sqlIndices();
}

QString avisoSinEscrambler(qint64 usuarios)
{
    return QStringLiteral(
        "ATENCIÓN: %1 con contraseña del programa anterior no podrán ingresar: sus contraseñas solo se verifican "
        "con los tres valores del escramblador de esa instalación (clave, M y A, que conoce su proveedor). "
        "Guárdelos con:\n  kez-importar-dbf --usu-clave=N --usu-m=N --usu-a=N\n"
        "o, si no los tiene, borre las contraseñas de esos usuarios (quedan con su nombre como contraseña).")
        .arg(importar::cantidad(usuarios, "usuario", "usuarios"));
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
    // Scrambled passwords may hold any byte, blanks at the end included.
    if (def.componente == QLatin1String("usu"))
        dbf.setBytesExactos(QStringLiteral("C_CLAVE"));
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

namespace {

void guardarEscrambler(QSqlDatabase& db, const ValoresEscrambler& v)
{
    const QString contexto = QStringLiteral("No se pueden guardar los valores del escramblador");
    ejecutar(db, QStringLiteral("DELETE FROM amb WHERE C_AMB IN ('usu_clave', 'usu_m', 'usu_a')"), contexto);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO amb (C_AMB, x_amb) VALUES (?, ?)"));
    const std::pair<const char*, quint16> filas[] = {{"usu_clave", v.clave}, {"usu_m", v.m}, {"usu_a", v.a}};
    for (const auto& [clave, valor] : filas) {
        q.bindValue(0, QString::fromLatin1(clave));
        q.bindValue(1, QString::number(valor));
        if (!q.exec())
            throw Fallo{QStringLiteral("%1: %2.").arg(contexto, q.lastError().text())};
    }
}

}  // namespace

bool importarDbf(const QString& carpetaOrigen, QSqlDatabase db, QString* informe, QString* error,
    const QString& carpetaInstalacion, const std::optional<ValoresEscrambler>& escrambler)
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
    QStringList creadas, secuencias;
    try {
        // The lists' count follows the tables through triggers that would
        // meet tables half imported; the next start counts afresh.
        QString sinCuenta;
        if (!CuentaPedidos::quitar(db, &sinCuenta))
            throw Fallo{QStringLiteral("No se puede empezar la importación: %1.").arg(sinCuenta)};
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
        if (escrambler)
            guardarEscrambler(db, *escrambler);
        // An old sec.dbf may lag behind its tables.
        if (!corregirSecuencias(db, &secuencias, &e))
            throw Fallo{QStringLiteral("No se puede revisar la numeración: %1.").arg(e)};
        if (!db.commit())
            throw Fallo{QStringLiteral("No se puede terminar la importación: %1.").arg(db.lastError().text())};
    } catch (const Fallo& f) {
        db.rollback();
        *error = f.texto;
        return false;
    } catch (const std::bad_alloc&) {
        db.rollback();
        *error = QStringLiteral("No hay memoria suficiente para importar la carpeta %1; no se importó nada.")
                     .arg(QDir::toNativeSeparators(dir.absolutePath()));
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
    lineas << secuencias;
    for (const auto& r : std::as_const(importadas))
        if (!r.nota.isEmpty())
            lineas << QStringLiteral("Nota sobre %1: %2.").arg(r.archivo, r.nota);
    if (escrambler) {
        lineas << QStringLiteral("Se guardaron los valores del escramblador de contraseñas (usu_clave, usu_m, usu_a).");
    } else {
        const bool conUsuarios = std::any_of(importadas.cbegin(), importadas.cend(),
            [](const Resultado& r) { return r.tabla == QLatin1String("usu"); });
        QSqlQuery q(db);
        if (conUsuarios && q.exec(QStringLiteral("SELECT COUNT(*) FROM usu WHERE C_CLAVE IS NOT NULL")) && q.next()
            && q.value(0).toLongLong() > 0)
            lineas << avisoSinEscrambler(q.value(0).toLongLong());
    }
    if (informe)
        *informe = lineas.join(u'\n');
    return true;
}

bool importarDbfEnAlmacen(const QString& carpetaOrigen, const QString& carpetaPrograma, QString* informe,
    QString* error, const std::optional<ValoresEscrambler>& escrambler)
{
    const QString ruta = QDir(carpetaPrograma).filePath(QString::fromLatin1(Almacen::kArchivo));
    const bool nuevo = !QFile::exists(ruta) || (QFileInfo(ruta).size() == 0 && !QFile::exists(ruta + QStringLiteral("-wal")));
    // As at start-up: a store that is only missing is not replaced by a new one.
    if (nuevo && QFile::exists(ruta + QStringLiteral(".bak"))) {
        *error = QStringLiteral("No se importa: falta %1 pero existe su copia de seguridad %1.bak. Inicie el "
                                "programa para recuperarla, o quítela antes de importar.")
                     .arg(QString::fromLatin1(Almacen::kArchivo));
        return false;
    }
    // A new store is built aside and put in place only when whole.
    const QString destino = nuevo ? ruta + QStringLiteral(".importando") : ruta;
    if (nuevo) {
        for (const char* sufijo : {"", "-wal", "-shm", "-journal"})
            QFile::remove(destino + QLatin1String(sufijo));
        if (!crearArchivoPrivado(destino)) {
            *error = QStringLiteral("No se puede crear %1.").arg(destino);
            return false;
        }
    }
    const QString conexion = QStringLiteral("kez_importar_dbf");
    bool bien = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexion);
        db.setDatabaseName(destino);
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
                && importarDbf(carpetaOrigen, db, informe, error,
                    QDir(carpetaPrograma).filePath(QStringLiteral("instalacion")), escrambler);
            if (bien && informe)
                *informe = QStringLiteral("Almacén: %1\n").arg(QDir::toNativeSeparators(ruta)) + *informe;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conexion);
    if (nuevo) {
        QFile temporal(destino);
        if (bien && temporal.open(QIODevice::ReadOnly)) {
            bien = ::fsync(temporal.handle()) == 0;
            temporal.close();
        }
        if (bien && std::rename(QFile::encodeName(destino).constData(), QFile::encodeName(ruta).constData()) != 0) {
            *error = QStringLiteral("No se puede poner %1 en su lugar.").arg(QString::fromLatin1(Almacen::kArchivo));
            bien = false;
        }
        if (bien)
            sincronizarCarpeta(carpetaPrograma);
        else
            for (const char* sufijo : {"", "-wal", "-shm", "-journal"})
                QFile::remove(destino + QLatin1String(sufijo));
    }
    return bien;
}

bool guardarEscramblerEnAlmacen(const QString& carpetaPrograma, const ValoresEscrambler& valores, QString* error)
{
    const QString ruta = QDir(carpetaPrograma).filePath(QString::fromLatin1(Almacen::kArchivo));
    if (!QFile::exists(ruta)) {
        *error = QStringLiteral("No existe el almacén %1.").arg(QDir::toNativeSeparators(ruta));
        return false;
    }
    const QString conexion = QStringLiteral("kez_importar_escrambler");
    bool bien = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexion);
        db.setDatabaseName(ruta);
        if (!db.open() || !db.transaction()) {
            *error = QStringLiteral("No se puede abrir %1: %2.").arg(ruta, db.lastError().text());
        } else {
            try {
                guardarEscrambler(db, valores);
                bien = db.commit();
                if (!bien)
                    *error = db.lastError().text();
            } catch (const Fallo& f) {
                db.rollback();
                *error = f.texto;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conexion);
    return bien;
}

}  // namespace kez

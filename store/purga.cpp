#include "store/purga.h"

#include "common/carpeta.h"
#include "common/detalle_tecnico.h"
#include "common/dialogos.h"
#include "common/formatos.h"
#include "common/reloj.h"
#include "store/archivos_pedido.h"
#include "store/disco.h"
#include "store/tdm.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace kez {

namespace {

// The operator's words for a store error; SQLite's own text goes to the detail.
QString errorDelAlmacen(const QSqlError& e)
{
    bool numero = false;
    const int codigo = e.nativeErrorCode().toInt(&numero);
    const QString causa = numero && esDiscoLleno(codigo)
                              ? diagnosticarEscritura(carpetaPrograma(), {}, true).texto
                              : QStringLiteral("el almacén de datos no aceptó los cambios");
    return QStringLiteral("No se pudo completar la purga de contestaciones: %1.").arg(causa)
           + lineaDetalleTecnico(e.text());
}

struct Parte {
    const char* tabla;
    const char* condicion;
    QStringList prefijos;
    int abierta, borrada, fallida;
};

// Deletes the files of every selected row, then exactly those rows.
bool purgarParte(Tdm& dm, const Parte& p, const QString& corte, Progreso& progreso, QString* error)
{
    QSqlDatabase db = dm.db();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT rowid, c_ped, c_reg FROM %1 WHERE %2")
                  .arg(QString::fromLatin1(p.tabla), QString::fromLatin1(p.condicion)));
    q.bindValue(QStringLiteral(":f_con"), corte);
    if (!q.exec()) {
        if (error)
            *error = errorDelAlmacen(q.lastError());
        return false;
    }
    progreso.avanzar(p.abierta);
    QList<qint64> filas;
    while (q.next()) {
        filas << q.value(0).toLongLong();
        for (const QString& prefijo : p.prefijos) {
            const QString nombre = nombreArchivoPedido(prefijo, q.value(1), q.value(2));
            if (nombre.isEmpty() || !QFile::exists(enCarpeta(nombre)))
                continue;
            if (!QFile::remove(enCarpeta(nombre))) {
                if (error)
                    *error = QStringLiteral("No se pudo borrar el archivo %1").arg(nombre);
                return false;
            }
        }
    }
    q.finish();
    if (filas.isEmpty())
        return true;
    if (!db.transaction()) {
        if (error)
            *error = errorDelAlmacen(db.lastError());
        return false;
    }
    QSqlQuery borrar(db);
    borrar.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(QString::fromLatin1(p.tabla)));
    for (qint64 fila : filas) {
        borrar.addBindValue(fila);
        if (!borrar.exec()) {
            if (error)
                *error = errorDelAlmacen(borrar.lastError());
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        if (error)
            *error = errorDelAlmacen(db.lastError());
        db.rollback();
        return false;
    }
    progreso.avanzar(p.borrada);
    // The indexes stay consistent through the deletes: packing only gives
    // back the space.
    if (!dm.Empaquetar(QString::fromLatin1(p.tabla), false))
        progreso.avanzar(p.fallida);
    return true;
}

}  // namespace

bool Purgar(Tdm& dm, Progreso& progreso, QString* error)
{
    // Files go before their rows: a folder where they cannot go, or a disk
    // with no room for the store's journal, would leave rows without files.
    const DiagnosticoDisco disco = diagnosticarEscritura(carpetaPrograma(), {QStringLiteral("kez.sqlite")});
    if (disco.fallo != FalloDisco::Ninguno) {
        if (error)
            *error = QStringLiteral("No se hizo la purga de contestaciones: %1. Se hará al cerrar el programa "
                                    "cuando se pueda escribir en la carpeta.")
                         .arg(disco.texto);
        return false;
    }
    const int dias = aEntero(dm.LeerConfig(QStringLiteral("dur_guarda")), 15);
    const QString corte = Reloj::actual().hoy().addDays(-dias).toString(QStringLiteral("yyyy-MM-dd"));
    const Parte oficial{"ped", "(m_contesta = 1) and (f_con IS NOT NULL) and (f_con < :f_con)",
                        {QStringLiteral("h"), QStringLiteral("z"), QStringLiteral("c")}, 16, 32, 48};
    const Parte personal{"pedp", "(c_est = 'C') and (f_con IS NOT NULL) and (f_con < :f_con)",
                         {QStringLiteral("hp"), QStringLiteral("zp"), QStringLiteral("cp"), QStringLiteral("dp")},
                         48, 64, 100};
    const bool bien = purgarParte(dm, oficial, corte, progreso, error)
                      && purgarParte(dm, personal, corte, progreso, error);
    if (bien)
        progreso.avanzar(100);
    return bien;
}

}  // namespace kez

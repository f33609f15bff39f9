#include "store/tdm.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kez {

bool Tdm::abrirPedBol(QString* error)
{
    const DefTabla& def = definicionPedBol();
    QSqlQuery q(db());
    // A temporary table lives with the connection only: nothing of a slip
    // reaches the store's file, and a reopened store needs it made again.
    QString crear = def.sqlCrear();
    crear.replace(QStringLiteral("CREATE TABLE"), QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS"));
    if (!q.exec(crear) || !q.exec(QStringLiteral("DELETE FROM temp.%1").arg(def.nombreSql()))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    if (!PedBol)
        PedBol = new Dataset(def, QString::fromLatin1(Almacen::kConexion), this);
    if (PedBol->activo()) {
        PedBol->cancelar();
        PedBol->cerrar();
    }
    if (!PedBol->abrir()) {
        if (error)
            *error = PedBol->ultimoError();
        return false;
    }
    return true;
}

}  // namespace kez

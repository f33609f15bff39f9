#include "tabla_prueba.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace kez::prueba {

namespace {

DefCampo campo(const char* nombre, TipoCampo tipo, int ancho = 0, const char* etiqueta = "")
{
    DefCampo c;
    c.nombre = QString::fromLatin1(nombre);
    c.tipo = tipo;
    c.ancho = ancho;
    c.etiqueta = QString::fromUtf8(etiqueta);
    return c;
}

DefTabla defPrueba()
{
    DefTabla t;
    t.componente = QStringLiteral("prueba");
    t.archivo = QStringLiteral("prueba.dbf");
    t.indice = QStringLiteral("C_COD");
    DefCampo busqueda = campo("x_lista", TipoCampo::Busqueda, 20, "Descripción");
    busqueda.tabla = QStringLiteral("lista");
    busqueda.claveLocal = QStringLiteral("C_LISTA");
    busqueda.claveBusqueda = QStringLiteral("C_LISTA");
    busqueda.resultado = QStringLiteral("X_LISTA");
    t.campos = {campo("C_COD", TipoCampo::Numero, 8, "Código"),
                campo("X_NOM", TipoCampo::Texto, 10, "Nombre"),
                campo("F_FEC", TipoCampo::Fecha, 0, "Fecha"),
                campo("M_SI", TipoCampo::Logico),
                campo("C_LISTA", TipoCampo::Entero, 4),
                busqueda,
                campo("B_DATOS", TipoCampo::Binario)};
    return t;
}

DefTabla defLista()
{
    DefTabla t;
    t.componente = QStringLiteral("lista");
    t.archivo = QStringLiteral("lista.dbf");
    t.indice = QStringLiteral("C_LISTA");
    t.campos = {campo("C_LISTA", TipoCampo::Entero, 4), campo("X_LISTA", TipoCampo::Texto, 20)};
    return t;
}

int serie = 0;

}  // namespace

TablaPrueba::TablaPrueba(int filas) : conexion_(QStringLiteral("tabla_prueba_%1").arg(++serie))
{
    Dialogos::instalar(&dialogos_);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexion_);
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    const DefTabla prueba = defPrueba(), lista = defLista();
    sql(prueba.sqlCrear());
    for (const auto& s : prueba.sqlIndices())
        sql(s);
    sql(lista.sqlCrear());
    sql(QStringLiteral("INSERT INTO lista VALUES (1, 'UNO'), (2, 'DOS'), (3, 'TRES')"));
    sql(QStringLiteral(
            "INSERT INTO prueba (C_COD, X_NOM, F_FEC, M_SI, C_LISTA) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "SELECT i, 'NOMBRE ' || i, date('2024-01-01', '+' || i || ' days'), i % 2, 1 + i % 3 "
            "FROM n")
            .arg(filas));
    if (filas <= 0)
        sql(QStringLiteral("DELETE FROM prueba"));
    tabla_ = std::make_unique<Dataset>(prueba, conexion_);
    lista_ = std::make_unique<Dataset>(lista, conexion_);
    auto_ = std::make_unique<FuenteDatos>(tabla_.get(), true);
    manual_ = std::make_unique<FuenteDatos>(tabla_.get(), false);
    lista_->abrir();
    tabla_->abrir();
}

TablaPrueba::~TablaPrueba()
{
    auto_.reset();
    manual_.reset();
    tabla_.reset();
    lista_.reset();
    QSqlDatabase::database(conexion_, false).close();
    QSqlDatabase::removeDatabase(conexion_);
    Dialogos::instalar(nullptr);
}

bool TablaPrueba::sql(const QString& sentencia)
{
    QSqlQuery q(QSqlDatabase::database(conexion_, false));
    if (!q.exec(sentencia)) {
        qWarning() << sentencia << q.lastError().text();
        return false;
    }
    return true;
}

void TablaPrueba::fallarAlGuardar()
{
    for (const char* momento : {"INSERT", "UPDATE"})
        sql(QStringLiteral("CREATE TRIGGER falla_%1 BEFORE %1 ON prueba WHEN NEW.X_NOM = 'FALLA' "
                           "BEGIN SELECT RAISE(ABORT, 'falla forzada'); END")
                .arg(QString::fromLatin1(momento)));
}

}  // namespace kez::prueba

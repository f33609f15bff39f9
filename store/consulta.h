#pragma once
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace kez {

// A read-only query component: a statement with named parameters, read a
// page at a time.
class Consulta : public QObject {
    Q_OBJECT
public:
    struct Columna {
        QString nombre, etiqueta;
        int ancho = 0;
        Qt::Alignment alineacion = Qt::AlignLeft;
    };

    Consulta(const QString& nombre, const QString& conexion, QObject* parent = nullptr);

    // `inverso`, when given, is the same statement with every ordering term
    // reversed (and an order that leaves no ties): pages near the end are
    // then read from the end instead of skipping every row before them.
    void setSql(const QString& sql, const QString& inverso = {});
    // A statement that gives the number of rows without reading them (a
    // count the store keeps); when it fails the rows are counted.
    void setSqlCuenta(const QString& sql) { sqlCuenta_ = sql; }
    QString sql() const { return sql_; }
    void setParametro(const QString& nombre, const QVariant& valor);
    void setColumnas(QList<Columna> columnas) { columnas_ = std::move(columnas); }
    const QList<Columna>& columnas() const { return columnas_; }

    bool abrir();
    void cerrar();
    bool activa() const { return activa_; }
    int contar() const;
    // The names of the result's columns, as the statement gives them.
    QStringList nombresColumnas() const { return nombres_; }
    // `total`: the rows the result has, when the caller counted them.
    QList<QVector<QVariant>> leerPagina(int desde, int cuantos, int total = -1) const;
    QString ultimoError() const { return error_; }

Q_SIGNALS:
    void datosCambiados();

private:
    bool preparar(class QSqlQuery& q, const QString& sql) const;
    QString conexion_, sql_, inverso_, sqlCuenta_;
    QVariantMap parametros_;
    QList<Columna> columnas_;
    QStringList nombres_;
    bool activa_ = false;
    mutable QString error_;
};

}  // namespace kez

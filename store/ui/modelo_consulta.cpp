#include "store/ui/modelo_consulta.h"

#include "store/consulta.h"

#include <QDate>
#include <QRegularExpression>

namespace kez {

namespace {

// The store keeps dates as ISO text; they are shown in the program's format.
QString textoConsulta(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    const QString s = v.toString();
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (iso.match(s).hasMatch()) {
        const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return d.toString(QStringLiteral("dd/MM/yyyy"));
    }
    return s;
}

}  // namespace

ModeloConsulta::ModeloConsulta(Consulta* consulta, QObject* parent)
    : QAbstractTableModel(parent), consulta_(consulta),
      cache_([this](int desde, int cuantos) {
          CachePaginas::Pagina p;
          if (consulta_)
              p.filas = consulta_->leerPagina(desde, cuantos, cuenta_);
          return p;
      })
{
    if (consulta_)
        connect(consulta_, &Consulta::datosCambiados, this, &ModeloConsulta::recargar);
    recargar();
}

ModeloConsulta::~ModeloConsulta() = default;

void ModeloConsulta::recargar()
{
    beginResetModel();
    cache_.vaciar();
    cuenta_ = consulta_ && consulta_->activa() ? consulta_->contar() : 0;
    columnas_ = 0;
    if (consulta_) {
        columnas_ = int(consulta_->columnas().size());
        // Without definitions the first row tells how many columns there are.
        if (columnas_ == 0 && cuenta_ > 0)
            columnas_ = int(cache_.fila(0).size());
    }
    endResetModel();
}

int ModeloConsulta::rowCount(const QModelIndex& padre) const { return padre.isValid() ? 0 : cuenta_; }

int ModeloConsulta::columnCount(const QModelIndex& padre) const
{
    return padre.isValid() ? 0 : columnas_;
}

int ModeloConsulta::columnaDe(const QString& nombre) const
{
    if (!consulta_)
        return -1;
    const auto& columnas = consulta_->columnas();
    for (int i = 0; i < columnas.size(); ++i)
        if (columnas[i].nombre.compare(nombre, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ModeloConsulta::valor(int fila, int columna)
{
    if (fila < 0 || fila >= cuenta_ || columna < 0)
        return {};
    return cache_.fila(fila).value(columna);
}

QVariant ModeloConsulta::valor(int fila, const QString& columna)
{
    return valor(fila, columnaDe(columna));
}

QVariant ModeloConsulta::data(const QModelIndex& indice, int rol) const
{
    if (!indice.isValid() || indice.row() >= cuenta_ || indice.column() >= columnas_)
        return {};
    if (rol == Qt::TextAlignmentRole) {
        Qt::Alignment a = Qt::AlignLeft;
        if (consulta_ && indice.column() < consulta_->columnas().size())
            a = consulta_->columnas()[indice.column()].alineacion;
        return QVariant::fromValue(a | Qt::AlignVCenter);
    }
    if (rol != Qt::DisplayRole)
        return {};
    return textoConsulta(cache_.fila(indice.row()).value(indice.column()));
}

QVariant ModeloConsulta::headerData(int seccion, Qt::Orientation orientacion, int rol) const
{
    if (rol != Qt::DisplayRole)
        return {};
    if (orientacion == Qt::Vertical)
        return QString();
    if (consulta_ && seccion < consulta_->columnas().size()) {
        const auto& c = consulta_->columnas()[seccion];
        return c.etiqueta.isEmpty() ? c.nombre : c.etiqueta;
    }
    return QString::number(seccion + 1);
}

}  // namespace kez

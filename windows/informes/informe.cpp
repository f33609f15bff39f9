#include "windows/informes/informe.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/tdm.h"
#include "windows/informes/hoja_a4.h"

#include <QPainter>
#include <QSqlQuery>

namespace kez {

Informe::Informe(Tdm& dm) : dm_(dm) {}

Informe::~Informe() = default;

QString Informe::campo(const Dataset& tabla, const QString& nombre)
{
    QString t = tabla.texto(nombre);
    while (t.endsWith(u' '))
        t.chop(1);
    return t;
}

QString Informe::descripcion(const QString& tabla, const QString& clave, const QVariant& valor,
                             const QString& resultado) const
{
    if (valor.isNull() || valor.toString().trimmed().isEmpty())
        return {};
    QSqlQuery q(dm_.db());
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1").arg(resultado, tabla, clave));
    q.addBindValue(valor);
    if (!q.exec() || !q.next())
        return {};
    QString t = q.value(0).toString();
    while (t.endsWith(u' '))
        t.chop(1);
    return t;
}

DocumentoImpreso Informe::documento()
{
    DocumentoImpreso d;
    d.nombre = titulo_;
    d.preparar = &HojaA4::preparar;
    d.bandeja = bandeja();
    d.pintar = [this](QPainter& pintor, QPrinter&, QString&) {
        instalacion_ = InstalacionInformes(carpetaPrograma());
        antesDeImprimir();
        HojaA4 hoja(pintor);
        dibujar(hoja);
        return true;
    };
    return d;
}

bool Informe::Imprimir(QPrinter& impresora, QString* error)
{
    return impresion::pintar(documento(), impresora, error);
}

bool Informe::ImprimirPdf(const QString& archivo, QString* error)
{
    return impresion::escribirPdf(documento(), archivo, error);
}

void Informe::Print(QWidget* parent) { impresion::imprimir(documento(), parent); }

void Informe::Preview(QWidget* parent) { impresion::vistaPrevia(documento(), parent); }

}  // namespace kez

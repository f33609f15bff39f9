#include "windows/informes/informe.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/tdm.h"
#include "windows/informes/hoja_a4.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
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

void Informe::prepararImpresora(QPrinter& impresora, bool directa)
{
    if (!titulo_.isEmpty())
        impresora.setDocName(titulo_);
}

bool Informe::Imprimir(QPrinter& impresora, QString* error)
{
    instalacion_ = InstalacionInformes(carpetaPrograma());
    antesDeImprimir();
    HojaA4::preparar(impresora);
    QPainter pintor;
    if (!pintor.begin(&impresora)) {
        if (error)
            *error = impresora.outputFileName().isEmpty()
                         ? QStringLiteral("No se puede imprimir en %1").arg(impresora.printerName())
                         : QStringLiteral("No se puede escribir %1").arg(impresora.outputFileName());
        return false;
    }
    HojaA4 hoja(pintor);
    dibujar(hoja);
    return pintor.end();
}

bool Informe::ImprimirPdf(const QString& archivo, QString* error)
{
    QPrinter impresora(QPrinter::HighResolution);
    impresora.setOutputFormat(QPrinter::PdfFormat);
    impresora.setOutputFileName(archivo);
    prepararImpresora(impresora, false);
    return Imprimir(impresora, error);
}

void Informe::Print()
{
    QPrinter impresora(QPrinter::HighResolution);
    prepararImpresora(impresora, true);
    QString error;
    if (!Imprimir(impresora, &error))
        Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
}

void Informe::Preview(QWidget* parent)
{
    QPrinter impresora(QPrinter::HighResolution);
    prepararImpresora(impresora, false);
    HojaA4::preparar(impresora);
    QPrintPreviewDialog vista(&impresora, parent);
    vista.setWindowTitle(QStringLiteral("Vista previa"));
    QObject::connect(&vista, &QPrintPreviewDialog::paintRequested, &vista, [this](QPrinter* p) {
        QString error;
        if (!Imprimir(*p, &error))
            Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
    });
    vista.exec();
}

}  // namespace kez

#include "common/formatos.h"

#include <QLocale>

namespace kez {

void fijarFormatos()
{
    // Screens and data files use the fixed formats below; the C locale keeps
    // number conversions free of the machine's separators.
    QLocale::setDefault(QLocale::c());
}

QString fechaATexto(const QDate& fecha)
{
    return fecha.isValid() ? fecha.toString(QString::fromLatin1(kFormatoFecha)) : QString();
}

QDate textoAFecha(const QString& texto)
{
    return QDate::fromString(texto.trimmed(), QString::fromLatin1(kFormatoFecha));
}

QString horaATexto(const QTime& hora)
{
    return hora.isValid() ? hora.toString(QString::fromLatin1(kFormatoHora)) : QString();
}

QString fechaHoraLarga(const QDateTime& momento)
{
    return fechaATexto(momento.date()) + u' ' + momento.time().toString(QString::fromLatin1(kFormatoHoraLarga));
}

QString monedaATexto(double importe)
{
    return QString::fromLatin1(kSimboloMoneda) + QString::number(importe, 'f', 2);
}

int aEntero(const QString& texto, int def, bool* ok)
{
    bool bien = false;
    const int v = texto.trimmed().toInt(&bien, 10);
    if (ok)
        *ok = bien;
    return bien ? v : def;
}

}  // namespace kez

#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace kez {

// The process-wide formats, whatever the machine's locale.
inline constexpr auto kFormatoFecha = "dd/MM/yyyy";
inline constexpr auto kFormatoHora = "HH:mm";
// The workstation's long time format of report and log lines.
inline constexpr auto kFormatoHoraLarga = "HH:mm:ss";
inline constexpr auto kSimboloMoneda = "$";

// Fixes the process-wide formats; runs before anything else.
void fijarFormatos();

QString fechaATexto(const QDate& fecha);           // "dd/MM/yyyy", empty for a null date
QDate textoAFecha(const QString& texto);           // null date when not a valid date
QString horaATexto(const QTime& hora);             // "HH:MM"
QString monedaATexto(double importe);              // "$1234.50"
// "dd/MM/yyyy HH:mm:ss": the start of activity report and log lines.
QString fechaHoraLarga(const QDateTime& momento);

// A whole number as the program reads configuration values: the trimmed text
// must be an optional sign and digits; otherwise `def`.
int aEntero(const QString& texto, int def = 0, bool* ok = nullptr);

}  // namespace kez

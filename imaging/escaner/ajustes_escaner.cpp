/*
 * Reads, clamps and saves a scanner profile in an INI file, section Config, from one table that
 * pairs each key with its member and range. Reading, clamping and saving all walk that table, so a
 * new setting needs only a row in kClaves.
 */
#include "imaging/escaner/ajustes_escaner.h"

#include "common/carpeta.h"

#include <QSettings>

namespace kez {

namespace {
struct Clave {
    const char* nombre;
    // Pointer to an int member of AjustesEscaner, so one loop reaches every field through its row.
    int AjustesEscaner::* campo;
    int minimo, maximo;
};
constexpr Clave kClaves[] = {
    {"DPI", &AjustesEscaner::dpi, 100, 500},
    {"Izquierda", &AjustesEscaner::izquierda, 0, 500},
    {"Derecha", &AjustesEscaner::derecha, 0, 500},
    {"Arriba", &AjustesEscaner::arriba, 0, 500},
    {"Abajo", &AjustesEscaner::abajo, 0, 500},
    {"Brillo", &AjustesEscaner::brillo, -1000, 1000},
    {"Contraste", &AjustesEscaner::contraste, -1000, 1000},
    {"TipoImagen", &AjustesEscaner::tipoImagen, 0, 3},
    {"UIMode", &AjustesEscaner::modoInterfaz, 0, 4},
    {"RotarGrados", &AjustesEscaner::rotarGrados, 0, 359},
};
}  // namespace

void AjustesEscaner::acotar()
{
    for (const Clave& c : kClaves)
        this->*c.campo = qBound(c.minimo, this->*c.campo, c.maximo);
}

AjustesEscaner AjustesEscaner::leer(const QString& ini)
{
    AjustesEscaner a;
    QSettings s(enCarpeta(ini), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Config"));
    for (const Clave& c : kClaves) {
        bool ok = false;
        // A value that is not an integer after trimming keeps the default; a number out of range
        // is kept and then clamped by acotar.
        const int v = s.value(QLatin1String(c.nombre)).toString().trimmed().toInt(&ok);
        if (ok)
            a.*c.campo = v;
    }
    a.acotar();
    return a;
}

bool AjustesEscaner::guardar(const QString& ini) const
{
    QSettings s(enCarpeta(ini), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Config"));
    for (const Clave& c : kClaves)
        s.setValue(QLatin1String(c.nombre), this->*c.campo);
    s.endGroup();
    s.sync();
    // False when QSettings could not write or sync the file.
    return s.status() == QSettings::NoError;
}

}  // namespace kez

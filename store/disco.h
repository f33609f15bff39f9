#pragma once
#include <QString>
#include <QStringList>

namespace kez {

// What keeps the program folder from being written, told apart from damage:
// a full disk, a missing permission, a read-only file system.
enum class FalloDisco { Ninguno, Lleno, SinPermiso, SoloLectura };

struct DiagnosticoDisco {
    FalloDisco fallo = FalloDisco::Ninguno;
    QString texto;  // what happened, for the operator
    // What the operator can do about it.
    QString consejo() const;
};

// Less free space than this is a full disk: not even the store's journal fits.
inline constexpr qint64 kMinimoLibre = 1 << 20;

// Checks `carpeta` and those of its `archivos` (bare names) that exist for
// what this account needs to work there. `lleno`: a write already failed
// for want of space.
DiagnosticoDisco diagnosticarEscritura(const QString& carpeta, const QStringList& archivos, bool lleno = false);

// Whether an SQLite result code (primary or extended) says the disk is full.
bool esDiscoLleno(int codigoSqlite);

}  // namespace kez

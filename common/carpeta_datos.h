#pragma once
#include <QString>

class QProcessEnvironment;

namespace kez {

// Where the program folder is. Run from the build tree, or from a copy laid
// out like the demo, it is the executable's folder. Installed from the
// package (the executable in PREFIX/bin, the installation files the package
// ships in PREFIX/share/kez-regional/instalacion) it is a data folder of the
// user's own: the folder named by KEZ_REGIONAL_DATOS, otherwise
// $XDG_DATA_HOME/kez-regional (~/.local/share/kez-regional).
struct EleccionCarpeta {
    QString carpeta;      // absolute, with a trailing slash; empty on error
    QString instalacion;  // the shipped installation files; empty outside a package
    QString error;        // why no folder could be chosen
    bool instalado() const { return !instalacion.isEmpty(); }
};

inline constexpr const char* kVariableCarpetaDatos = "KEZ_REGIONAL_DATOS";

EleccionCarpeta elegirCarpetaPrograma(const QString& carpetaEjecutable, const QProcessEnvironment& entorno);

// Readies an installed program's data folder: created owner-only when it is
// missing, and its instalacion/ given each shipped file it lacks (what the
// office changed there is never overwritten). Nothing to do outside a package.
bool prepararCarpetaDatos(const EleccionCarpeta& eleccion, QString* error);

// What an entry point does: chooses with the process's environment, readies
// the folder and makes it the program folder.
bool abrirCarpetaPrograma(const QString& carpetaEjecutable, QString* error);

}  // namespace kez

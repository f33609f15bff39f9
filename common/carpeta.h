#pragma once
#include <QString>

namespace kez {

// The program folder: every bare file name of the program resolves against
// it. It ends with a slash.
QString carpetaPrograma();
// Fixes the program folder and makes it the current folder.
void fijarCarpetaPrograma(const QString& carpeta);
// A bare file name inside the program folder.
QString enCarpeta(const QString& nombre);
// Deletes a file; a file that is not there is not an error.
bool borrarArchivo(const QString& nombre);

}  // namespace kez

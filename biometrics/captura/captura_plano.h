#pragma once
// The file work of the ten-finger flat capture, apart from its window: the
// pictures dedo1.bmp .. dedo10.bmp in the program folder, the stored
// archive of a request, and the save into dedos.zip.

#include "biometrics/wsq/wsq.h"

#include <QString>

#include <functional>

namespace kez {

// "dedo<n>.bmp".
QString nombreBmpDedo(int n);
// The stored archive of a request: "z<pedido>.<regional>" for official
// requests, "zp<pedido>.<regional>" for personal ones.
QString nombreFichaGuardada(bool oficial, qlonglong pedido, qlonglong regional);
// The installation's picture of an amputated finger, "Amputado.BMP" in the
// program folder or its instalacion/ folder, whatever its letter case;
// empty when there is none.
QString archivoAmputado(const QString& carpetaPrograma);

// A captured BMP (as the scanner layer delivers it) flipped as configured
// and written as dedo<n>.bmp; false when the picture is not an 8-bit BMP
// or the file could not be written.
bool guardarCaptura(const QByteArray& bmp, int n, bool flipHor, bool flipVer);

// Steps of the save: each finger's BMP to WSQ, the WSQ files into the
// archive, the WSQ files deleted. `avance(n)` is told each finger; on a
// failure `dedo` is the finger at fault (0 for the archive) and `estado` the
// status line.
struct ResultadoGrabacion {
    bool ok = false;
    int dedo = 0;
    QString estado;
};
ResultadoGrabacion grabarDedos(const QString& zip, const std::function<void(int n, const QString& estado)>& avance);

// Steps of reopening a stored archive: extracted into the program folder
// and each finger decoded into dedo<n>.bmp. False with the message the
// operator reads; the stored archive is never changed.
bool cargarFichaGuardada(const QString& archivo, const std::function<void(int n)>& avance, QString& mensaje);

}  // namespace kez

#pragma once
// Writing files so that a failure leaves what was there, and saying why a
// write failed in the operator's words.
#include <QFileDevice>
#include <QString>

class QSaveFile;

namespace kez {

// Why a file could not be written: a full disk and a missing permission are
// named as such; anything else gives the system's text.
QString motivoEscritura(QFileDevice::FileError error, const QString& detalle);
QString motivoEscritura(const QFileDevice& archivo);

// Ends the writing of `archivo`: committed when `ok`, given up otherwise.
// False with the reason in `error` when the file was not written: `fallo`
// when the writer kept one, else what the file says.
bool terminarEscritura(QSaveFile& archivo, bool ok, QString* error, const QString& fallo = {});

// Copies `origen` over `destino` (bare names are in the program folder):
// the new file is written whole beside the old one and renamed over it, so
// a failure leaves `destino` as it was. False with the reason in `error`.
bool copiarArchivo(const QString& origen, const QString& destino, QString* error = nullptr);

}  // namespace kez

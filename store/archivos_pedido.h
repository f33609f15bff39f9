#pragma once
#include <QString>
#include <QVariant>

namespace kez {

// The bare name of a request's file: prefix, number, ".", office code; empty
// when either is missing.
QString nombreArchivoPedido(const QString& prefijo, const QVariant& cPed, const QVariant& cReg);

// Puts the contents of `origen` in `destino` so that a crash or a full disk
// leaves either the old file or the new one, never half of it; then removes
// `origen`.
bool reemplazarArchivo(const QString& origen, const QString& destino, QString* error = nullptr);

// Renames a file of the program folder over another, its contents synced
// first: a crash leaves either name, never a half file.
bool moverArchivo(const QString& origen, const QString& destino, QString* error = nullptr);

}  // namespace kez

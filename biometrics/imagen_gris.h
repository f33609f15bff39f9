#pragma once
// 8-bit grey pictures in files: the BMP the fingerprint capture writes and
// reads, and PGM (P5) for exchange with outside tools.

#include "biometrics/wsq/wsq.h"

#include <QByteArray>
#include <QString>

namespace kez {

// BMP of 8 bits a pixel: 14-byte file header, 40-byte information header,
// 256-entry grey palette (entry i = blue i, green i, red i, i), rows bottom
// first, each padded with zeros to a multiple of 4 bytes.
QByteArray escribirBmpGris(const wsq::Image& imagen);
// Reads an uncompressed 8-bit BMP; colours of a non-grey palette become
// their luminance. False, with the reason, for anything else.
bool leerBmpGris(const QByteArray& datos, wsq::Image& imagen, QString* error = nullptr);

QByteArray escribirPgm(const wsq::Image& imagen);
// Binary PGM (P5) with a maximum value up to 255.
bool leerPgm(const QByteArray& datos, wsq::Image& imagen, QString* error = nullptr);

}  // namespace kez

#pragma once
// What the operator's finger becomes before it goes to the central unit's
// verification service. No widgets.

#include "biometrics/wsq/wsq.h"

#include <QByteArray>
#include <QString>

namespace kez {

// Base64 (standard alphabet, "=" padding) read in blocks of 2736 bytes,
// 3648 characters for each full block and 4 for every 3 bytes or part of 3
// of the last, all on one line, then CR LF. Nothing in: empty text.
QString base64Huella(const QByteArray& datos);

// The captured BMP as the service gets it: read as an 8-bit picture and
// flipped as the live-scanner settings say. False when the stream holds no
// such picture.
bool huellaParaVerificar(const QByteArray& bmp, bool flipHor, bool flipVer, wsq::Image& imagen);

// The picture compressed to WSQ in memory (0.75 bits a pixel, 500 ppi) and
// encoded as above; empty when nothing could be compressed.
QString wsqBase64(const wsq::Image& imagen);

}  // namespace kez

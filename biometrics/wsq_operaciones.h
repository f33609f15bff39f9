#pragma once
// The WSQ operations of the fingerprint capture and the operator check, on
// top of our own codec, and the routine that runs a program and waits.
// Bare file names resolve against the program folder.

#include "biometrics/wsq/wsq.h"

#include <QByteArray>
#include <QString>

namespace kez {

// Bit rate of every fingerprint that leaves the office.
inline constexpr double kTasaWsq = 0.75;

// Compresses the 8-bit BMP bmpName into wsqName at 0.75 bits a pixel. On
// failure message says why, as the operator reads it.
bool ConvertBmpToWsq(const QString& bmpName, const QString& wsqName, QString& message);

// Decodes wsqName (extension exactly ".wsq") into the 8-bit grey BMP bmpName
// and deletes wsqName once the BMP is there.
bool DecodeWsqToBmp(const QString& wsqName, const QString& bmpName, QString& message);

// In-memory compression at 0.75 bits a pixel and 500 pixels an inch; a
// picture of width 0 produces nothing (false, data and size left alone).
bool CompressToWsq(const wsq::Image& bitmap, QByteArray& data, int& size);

enum class ModoVentana { Oculta, Normal };

// Runs program with arguments (one command line, split as a shell would) in
// the program's own folder and waits for it to end through the program's
// wait. False when it could not be started or the operator cancelled it
// (the program is then stopped).
bool RunAndWait(const QString& program, const QString& arguments, ModoVentana showMode = ModoVentana::Oculta);

}  // namespace kez

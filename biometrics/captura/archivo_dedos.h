#pragma once
// The zipped flat prints: ten WSQ entries "dedo1.wsq" .. "dedo10.wsq" at the
// top level of one ZIP archive, in finger order.

#include <QString>
#include <QStringList>

namespace kez {

// Largest entry a finger can be: the raw 8-bit picture of a 2048 x 2048
// platen at 500 dpi (4 x 4 inches, more than any flat-print scanner). A WSQ
// stream of a real finger is a small fraction of it.
inline constexpr qint64 kMaxBytesDedo = qint64{2048} * 2048;

// "dedo<n>.wsq" for fingers 1..10.
QString nombreWsqDedo(int n);

// Packs the listed WSQ files (bare names in the program folder) into `zip`
// (a bare name or a path), written whole beside the old archive and renamed
// over it. On failure `razon` says why, as the operator reads it.
bool empaquetarDedos(const QString& zip, const QStringList& wsq, QString& razon);

// Extracts a stored archive into the program folder as dedo1.wsq ..
// dedo10.wsq. Only those ten names are accepted; any other entry (folders,
// paths, duplicates, an entry larger than a finger can be, more than ten
// entries) refuses the whole archive before anything is written. Missing
// fingers are not an error here: the decoding that follows finds them.
bool extraerDedos(const QString& zip, QString& razon);

}  // namespace kez

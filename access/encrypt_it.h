#pragma once
#include <QString>

namespace kez {

// String protection of stored secrets: RC4 keyed by the SHA-1 digest of a
// pass phrase, as Base64 text. Empty text on any error.
QString CifrarTexto(const QString& texto, const QString& fraseClave);
QString DescifrarTexto(const QString& texto, const QString& fraseClave);

}  // namespace kez

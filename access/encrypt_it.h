#pragma once
#include <QString>

#include <QByteArray>
#include <cstdint>

namespace kez {

// The keyed 16-bit scrambler of the user passwords of earlier installations.
// Its key and its constants M and A are settings of the installation.
struct ClaveEscrambler {
    std::uint16_t clave = 0;
    std::uint16_t m = 0;
    std::uint16_t a = 0;
};
QByteArray Codificar(const QByteArray& texto, const ClaveEscrambler& k);
QByteArray Decodificar(const QByteArray& texto, const ClaveEscrambler& k);

// String protection of stored secrets: RC4 keyed by the SHA-1 digest of a
// pass phrase, as Base64 text. Empty text on any error.
QString CifrarTexto(const QString& texto, const QString& fraseClave);
QString DescifrarTexto(const QString& texto, const QString& fraseClave);

}  // namespace kez

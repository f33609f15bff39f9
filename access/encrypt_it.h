#pragma once
#include <QString>

#include <QByteArray>
#include <QVariant>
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
// Whether `almacenada`, a scrambled password of an earlier installation,
// holds `clave`. Its bytes are the field's as the old program left them
// (bytes, or Windows-1252 text of an older import); the field's padding
// after the password is blanks or NULs.
bool claveEscramblada(const QVariant& almacenada, const QString& clave, const ClaveEscrambler& k);

// The text bytes the old program worked with (Windows-1252).
QByteArray bytesWindows1252(const QString& texto);
QString textoWindows1252(const QByteArray& bytes);

// String protection of stored secrets: RC4 keyed by the SHA-1 digest of a
// pass phrase, as Base64 text. Empty text on any error.
QString CifrarTexto(const QString& texto, const QString& fraseClave);
QString DescifrarTexto(const QString& texto, const QString& fraseClave);

}  // namespace kez

#include "access/encrypt_it.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QStringDecoder>

#include <array>
#include <cstdint>

namespace kez {

namespace {

// RC4 keyed with the whole 20-byte digest; the state is wiped afterwards.
QByteArray rc4(const QByteArray& datos, const QString& fraseClave)
{
    QByteArray clave = QCryptographicHash::hash(fraseClave.toUtf8(), QCryptographicHash::Sha1);
    std::array<std::uint8_t, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<std::uint8_t>(j + s[i] + static_cast<std::uint8_t>(clave[i % clave.size()]));
        std::swap(s[i], s[j]);
    }
    QByteArray salida(datos.size(), Qt::Uninitialized);
    std::uint8_t i = 0;
    j = 0;
    for (qsizetype n = 0; n < datos.size(); ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        salida[n] = static_cast<char>(static_cast<std::uint8_t>(datos[n])
                                      ^ s[static_cast<std::uint8_t>(s[i] + s[j])]);
    }
    s.fill(0);
    clave.fill('\0');
    return salida;
}

// One pass of the scrambler: the state moves with the cipher-side byte.
QByteArray escramblar(const QByteArray& texto, const ClaveEscrambler& k, bool cifrando)
{
    QByteArray salida(texto.size(), Qt::Uninitialized);
    std::uint16_t s = k.clave;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(texto[i]);
        const auto o = static_cast<std::uint8_t>(c ^ (s >> 8));
        salida[i] = static_cast<char>(o);
        const std::uint16_t lado = cifrando ? o : c;
        s = static_cast<std::uint16_t>(static_cast<std::uint16_t>(lado + s) * k.m + k.a);
    }
    return salida;
}

}  // namespace

QByteArray Codificar(const QByteArray& texto, const ClaveEscrambler& k) { return escramblar(texto, k, true); }
QByteArray Decodificar(const QByteArray& texto, const ClaveEscrambler& k) { return escramblar(texto, k, false); }

QString CifrarTexto(const QString& texto, const QString& fraseClave)
{
    if (texto.isEmpty())
        return {};
    return QString::fromLatin1(rc4(texto.toUtf8(), fraseClave).toBase64());
}

QString DescifrarTexto(const QString& texto, const QString& fraseClave)
{
    if (texto.isEmpty())
        return {};
    const auto decodificado = QByteArray::fromBase64Encoding(
        texto.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decodificado)
        return {};
    const QByteArray claro = rc4(*decodificado, fraseClave);
    // A wrong pass phrase yields bytes that are not text.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString r = utf8(claro);
    if (utf8.hasError())
        return {};
    return r;
}

}  // namespace kez

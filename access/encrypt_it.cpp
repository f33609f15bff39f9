#include "access/encrypt_it.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstdint>

namespace kez {

namespace {

// RC4 keyed with the whole 20-byte digest; the state is wiped afterwards.
QByteArray rc4(const QByteArray& datos, const QString& fraseClave)
{
    QByteArray clave = QCryptographicHash::hash(bytesWindows1252(fraseClave), QCryptographicHash::Sha1);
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

QByteArray bytesWindows1252(const QString& texto)
{
    // U+0080..U+009F stand for the bytes themselves (text an earlier
    // release kept as Latin-1); the rest as Windows-1252 writes it.
    QStringEncoder cp1252("windows-1252");
    QByteArray r;
    r.reserve(texto.size());
    for (QChar c : texto) {
        if (c.unicode() <= 0xFF || !cp1252.isValid())
            r.append(static_cast<char>(c.unicode() & 0xFF));
        else
            r.append(QByteArray(cp1252(QStringView(&c, 1))));
    }
    return r;
}

QString textoWindows1252(const QByteArray& bytes)
{
    QStringDecoder cp1252("windows-1252");
    return cp1252.isValid() ? QString(cp1252(bytes)) : QString::fromLatin1(bytes);
}

bool claveEscramblada(const QVariant& almacenada, const QString& clave, const ClaveEscrambler& k)
{
    QByteArray guardada = almacenada.typeId() == QMetaType::QByteArray ? almacenada.toByteArray()
                                                                       : bytesWindows1252(almacenada.toString());
    const QByteArray tecleada = bytesWindows1252(clave);
    const qsizetype largo = tecleada.size();
    // Text of an older import lost its trailing blanks: they were padding or
    // the password's own last scrambled bytes.
    if (guardada.size() < largo)
        guardada.append(QByteArray(largo - guardada.size(), ' '));
    for (qsizetype i = largo; i < guardada.size(); ++i)
        if (guardada[i] != ' ' && guardada[i] != '\0')
            return false;
    // The scrambler runs forward: a prefix decodes on its own.
    const QByteArray clara = Decodificar(guardada.left(largo), k);
    bool igual = clara.size() == tecleada.size();
    for (qsizetype i = 0; igual && i < largo; ++i)
        igual = clara[i] == tecleada[i];
    return igual;
}

QString CifrarTexto(const QString& texto, const QString& fraseClave)
{
    if (texto.isEmpty())
        return {};
    return QString::fromLatin1(rc4(bytesWindows1252(texto), fraseClave).toBase64());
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
    // The earlier program worked on Windows-1252 bytes. A wrong pass phrase
    // yields bytes that are not text: control codes or unassigned bytes.
    QStringDecoder cp1252("windows-1252");
    const QString r = cp1252.isValid() ? QString(cp1252(claro)) : QString::fromLatin1(claro);
    for (QChar c : r)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0)
            || c == QChar::ReplacementCharacter)
            return {};
    return r;
}

}  // namespace kez

#include "biometrics/imagen_gris.h"

#include <QtEndian>

#include <cmath>

namespace kez {

namespace {

constexpr int kCabeceraArchivo = 14;
constexpr int kCabeceraInfo = 40;
constexpr int kPaleta = 256 * 4;
constexpr int kInicioPixeles = kCabeceraArchivo + kCabeceraInfo + kPaleta;  // 1078

bool falla(QString* error, const QString& texto)
{
    if (error)
        *error = texto;
    return false;
}

void poner16(QByteArray& b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void poner32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }
quint16 leer16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 leer32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

}  // namespace

QByteArray escribirBmpGris(const wsq::Image& img)
{
    const qsizetype fila = (qsizetype(img.width) + 3) / 4 * 4;
    const qsizetype tamPixeles = fila * img.height;
    QByteArray b(kInicioPixeles + tamPixeles, '\0');
    b[0] = 'B';
    b[1] = 'M';
    poner32(b, 2, quint32(kInicioPixeles + tamPixeles));
    poner32(b, 10, kInicioPixeles);
    poner32(b, 14, kCabeceraInfo);
    poner32(b, 18, quint32(img.width));
    poner32(b, 22, quint32(img.height));
    poner16(b, 26, 1);  // planes
    poner16(b, 28, 8);  // bits a pixel
    poner32(b, 30, 0);  // no compression
    poner32(b, 34, quint32(tamPixeles));
    poner32(b, 46, 256);  // colours used
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c)
            b[kCabeceraArchivo + kCabeceraInfo + 4 * i + c] = char(i);
    char* destino = b.data() + kInicioPixeles;
    for (int y = 0; y < img.height; ++y) {
        const auto* origen = img.pixels.data() + std::size_t(img.height - 1 - y) * img.width;
        std::copy(origen, origen + img.width, destino + y * fila);
    }
    return b;
}

bool leerBmpGris(const QByteArray& b, wsq::Image& img, QString* error)
{
    if (b.size() < kCabeceraArchivo + kCabeceraInfo || b[0] != 'B' || b[1] != 'M')
        return falla(error, QStringLiteral("no es un archivo BMP"));
    const quint32 inicio = leer32(b, 10);
    const quint32 info = leer32(b, 14);
    if (info < kCabeceraInfo || info > 1024)
        return falla(error, QStringLiteral("cabecera BMP desconocida"));
    const qint32 ancho = qint32(leer32(b, 18));
    const qint32 altoFirmado = qint32(leer32(b, 22));
    const quint16 bits = leer16(b, 28);
    const quint32 compresion = leer32(b, 30);
    quint32 colores = leer32(b, 46);
    if (bits != 8 || compresion != 0)
        return falla(error, QStringLiteral("el BMP no es de 8 bits sin compresión"));
    const bool abajoArriba = altoFirmado > 0;
    const qint64 alto = altoFirmado < 0 ? -qint64(altoFirmado) : altoFirmado;
    if (ancho <= 0 || alto <= 0 || qint64(ancho) * alto > wsq::kMaxPixels)
        return falla(error, QStringLiteral("dimensiones de BMP imposibles"));
    if (colores == 0 || colores > 256)
        colores = 256;
    const qint64 inicioPaleta = kCabeceraArchivo + qint64(info);
    if (inicioPaleta + 4 * qint64(colores) > b.size())
        return falla(error, QStringLiteral("paleta BMP truncada"));
    // The grey level of each palette entry.
    std::array<std::uint8_t, 256> gris{};
    for (quint32 i = 0; i < colores; ++i) {
        const auto* e = reinterpret_cast<const std::uint8_t*>(b.constData() + inicioPaleta + 4 * i);
        gris[i] = (e[0] == e[1] && e[1] == e[2])
                      ? e[0]
                      : std::uint8_t(std::lround(0.114 * e[0] + 0.587 * e[1] + 0.299 * e[2]));
    }
    const qint64 fila = (qint64(ancho) + 3) / 4 * 4;
    if (qint64(inicio) + fila * alto > b.size())
        return falla(error, QStringLiteral("píxeles BMP truncados"));
    img.width = ancho;
    img.height = int(alto);
    img.pixels.resize(std::size_t(ancho) * alto);
    for (qint64 y = 0; y < alto; ++y) {
        const auto* origen = reinterpret_cast<const std::uint8_t*>(b.constData() + inicio
                                                                   + (abajoArriba ? alto - 1 - y : y) * fila);
        auto* destino = img.pixels.data() + y * ancho;
        for (qint32 x = 0; x < ancho; ++x)
            destino[x] = gris[origen[x]];
    }
    return true;
}

QByteArray escribirPgm(const wsq::Image& img)
{
    QByteArray b = QByteArray("P5\n") + QByteArray::number(img.width) + ' ' + QByteArray::number(img.height)
                   + "\n255\n";
    b.append(reinterpret_cast<const char*>(img.pixels.data()), qsizetype(img.pixels.size()));
    return b;
}

bool leerPgm(const QByteArray& b, wsq::Image& img, QString* error)
{
    if (!b.startsWith("P5"))
        return falla(error, QStringLiteral("no es un archivo PGM binario (P5)"));
    qsizetype at = 2;
    qint64 campos[3] = {};
    for (qint64& campo : campos) {
        // Blanks and comments up to the number.
        for (;;) {
            if (at >= b.size())
                return falla(error, QStringLiteral("cabecera PGM truncada"));
            if (b[at] == '#') {
                while (at < b.size() && b[at] != '\n')
                    ++at;
            } else if (b[at] == ' ' || b[at] == '\t' || b[at] == '\r' || b[at] == '\n') {
                ++at;
            } else {
                break;
            }
        }
        if (b[at] < '0' || b[at] > '9')
            return falla(error, QStringLiteral("cabecera PGM inválida"));
        while (at < b.size() && b[at] >= '0' && b[at] <= '9' && campo < 1000000)
            campo = campo * 10 + (b[at++] - '0');
    }
    ++at;  // the single blank before the pixels
    const qint64 ancho = campos[0], alto = campos[1], maximo = campos[2];
    if (ancho <= 0 || alto <= 0 || ancho * alto > wsq::kMaxPixels || maximo <= 0 || maximo > 255)
        return falla(error, QStringLiteral("PGM de dimensiones o profundidad no admitidas"));
    if (at + ancho * alto > b.size())
        return falla(error, QStringLiteral("píxeles PGM truncados"));
    img.width = int(ancho);
    img.height = int(alto);
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.constData() + at);
    img.pixels.assign(p, p + ancho * alto);
    if (maximo != 255)
        for (auto& v : img.pixels)
            v = std::uint8_t(std::min<qint64>(255, (v * 255 + maximo / 2) / maximo));
    return true;
}

}  // namespace kez

/*
 * Builds a ZIP archive in memory, byte by byte: each entry gets a local header, its name and its
 * stored data, then one central-directory record per entry and a closing end record. When
 * tamanoDeclarado is set, the headers declare that size instead of the real one.
 */
#pragma once
// ZIP archives written byte by byte, to say anything a hostile archive can
// say: any entry name, any declared size, stored entries only.
#include <QByteArray>
#include <QList>
#include <QMetaType>

#include <cstdint>

namespace kez::prueba {

struct EntradaZip {
    QByteArray nombre;
    QByteArray datos;
    // The size the headers declare; the real one when negative.
    qint64 tamanoDeclarado = -1;
};

inline std::uint32_t crc32Zip(const QByteArray& d)
{
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : d) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline QByteArray zipCrudo(const QList<EntradaZip>& entradas)
{
    QByteArray salida, central;
    auto u16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](QByteArray& b, quint32 v) {
        u16(b, quint16(v & 0xffff));
        u16(b, quint16(v >> 16));
    };
    for (const EntradaZip& e : entradas) {
        const quint32 desplazamiento = quint32(salida.size());
        // This one value fills both size fields. The bytes written are always the real data, so a
        // declared size can overstate or understate them; it is truncated to 32 bits.
        const quint32 tam = quint32(e.tamanoDeclarado < 0 ? e.datos.size() : e.tamanoDeclarado);
        const quint32 crc = crc32Zip(e.datos);
        u32(salida, 0x04034b50);
        u16(salida, 20);
        u16(salida, 0);
        u16(salida, 0);  // stored
        u16(salida, 0);
        u16(salida, 0x21);
        u32(salida, crc);
        u32(salida, tam);
        u32(salida, tam);
        u16(salida, quint16(e.nombre.size()));
        u16(salida, 0);
        salida += e.nombre;
        salida += e.datos;

        u32(central, 0x02014b50);
        u16(central, 20);
        u16(central, 20);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0x21);
        u32(central, crc);
        u32(central, tam);
        u32(central, tam);
        u16(central, quint16(e.nombre.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, 0);
        u32(central, desplazamiento);
        central += e.nombre;
    }
    // The central directory starts right after the last entry's data. The end record gives its
    // start, its size and the entry count, truncated to 16 bits.
    const quint32 inicio = quint32(salida.size());
    salida += central;
    u32(salida, 0x06054b50);
    u16(salida, 0);
    u16(salida, 0);
    u16(salida, quint16(entradas.size()));
    u16(salida, quint16(entradas.size()));
    u32(salida, quint32(central.size()));
    u32(salida, inicio);
    u16(salida, 0);
    return salida;
}

}  // namespace kez::prueba
Q_DECLARE_METATYPE(kez::prueba::EntradaZip)

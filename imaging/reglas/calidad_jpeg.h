#pragma once
// The quantization tables of a JPEG stream, read from its marker segments
// without decoding anything.
#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kez::jpeg {

using Tabla = std::array<std::uint16_t, 64>;  // natural (row by row) order

// Up to n bytes of the stream at pos; fewer (or none) past its end.
using Lector = std::function<QByteArray(qint64 pos, qint64 n)>;

class Tablas {
public:
    // Walks a stream from its SOI up to the first scan, taking each DQT
    // (a later definition replaces an earlier one, as in a decoder) and the
    // table of the frame's first component.
    void recorrer(const Lector& leer);
    // A table given as in a DQT segment with 8-bit entries (zigzag order).
    void fijar(int id, const QByteArray& zigzag);
    // The table of the first component (the luminance, or the only grey),
    // or the lowest one defined when no frame header named it.
    const Tabla* luminancia() const;
    // Horizontal and vertical sampling factors of each component of the
    // last frame header seen; empty when none was.
    const std::vector<std::pair<int, int>>& muestreo() const { return muestreo_; }

private:
    void leerDqt(const QByteArray& carga);
    void leerSof(const QByteArray& carga);

    std::array<std::optional<Tabla>, 4> tablas_;
    int idLuminancia_ = -1;
    std::vector<std::pair<int, int>> muestreo_;
};

}  // namespace kez::jpeg

#pragma once
// Contour walks on the binary picture, shared by detection and removal.

#include <cstdint>
#include <utility>
#include <vector>

namespace kez::nfiq::detail {

// A contour point: a feature pixel and a 4-adjacent edge pixel of the other colour.
struct Point {
    int x = 0, y = 0, ex = 0, ey = 0;
};

enum class Trace { Impossible, Normal, Loop };

class Bin {
public:
    Bin(std::uint8_t* px, int w, int h) : px_(px), w_(w), h_(h) {}
    int width() const { return w_; }
    int height() const { return h_; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    // Outside the picture reads as valley: the reference never reads there on
    // real fingers, and damaged pictures must not make us read past the buffer.
    int at(int x, int y) const { return inside(x, y) ? px_[std::size_t(y) * std::size_t(w_) + std::size_t(x)] : 0; }
    void set(int x, int y, std::uint8_t v)
    {
        if (inside(x, y))
            px_[std::size_t(y) * std::size_t(w_) + std::size_t(x)] = v;
    }

    bool next(Point p, bool clockwise, Point& out) const;
    // Up to maxLen points from start, stopping (Loop) on reaching (stopX, stopY).
    Trace trace(int maxLen, int stopX, int stopY, Point start, bool clockwise, std::vector<Point>& pts) const;
    bool search(int tx, int ty, int steps, Point start, bool clockwise) const;

private:
    std::uint8_t* px_;
    int w_, h_;
};

int lineDirection(int fx, int fy, int tx, int ty);
int dirDistance32(int a, int b);
std::vector<std::pair<int, int>> linePoints(int x1, int y1, int x2, int y2);
void fillLoop(Bin& b, const std::vector<Point>& loop);

}  // namespace kez::nfiq::detail

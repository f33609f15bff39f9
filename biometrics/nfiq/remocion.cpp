// Removal of false minutiae, the final column sort, and the reliability of
// each minutia from the quality map and the grey levels around it.
#include "biometrics/nfiq/contorno.h"
#include "biometrics/nfiq/nfiq_interno.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace kez::nfiq::detail {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Outcome of a pair test in pairwise: keep both, drop both, or drop the first and end its scan.
enum class Verdict { None, Both, FirstStop };

class Remover {
public:
    // b_ is built over wk.bin's buffer with the picture's width and height, and list_ aliases
    // wk.list, so every removal and move lands in Work.
    explicit Remover(Work& wk) : wk_(wk), b_(wk.bin.data(), wk.w, wk.h), list_(wk.list) {}

    void run()
    {
        // Row order, y then x, which the early stop in pairwise counts on.
        sortBy([&](const Minutia& m) { return long(m.y) * wk_.w + m.x; });
        // Only same-type pairs are tested here; the later pair steps test both types and leave any
        // type check to the test itself.
        pairwise(16, true, [&](Minutia& f, Minutia& s, double) { return islandOrLake(f, s); });
        // The steps on single minutiae only read the picture, so their
        // removals are collected and the list closed up once per step.
        holes();
        compact();
        pointingInvalid();
        compact();
        nearInvalid();
        compact();
        sideMinutiae();
        compact();
        pairwise(16, false, [&](Minutia& f, Minutia& s, double) { return hook(f, s); });
        pairwise(8, false, [&](Minutia& f, Minutia& s, double d) { return overlap(f, s, d); });
        malformations();
        compact();
        pores();
        compact();
        // Column order (keyed with the width, as the reference does) and duplicates.
        sortBy([&](const Minutia& m) { return long(m.x) * wk_.w + m.y; });
        // Walks from the end so erasing at i - 1 never shifts an element not yet visited; of two
        // adjacent entries at the same pixel, the earlier one is erased.
        for (int i = int(list_.size()) - 1; i > 0; --i) {
            const Minutia& a = list_[std::size_t(i)];
            const Minutia& b = list_[std::size_t(i - 1)];
            if (a.x == b.x && a.y == b.y)
                list_.erase(list_.begin() + (i - 1));
        }
    }

private:
    Work& wk_;
    Bin b_;
    std::vector<Minutia>& list_;
    std::vector<Point> p1_, p2_;
    // One flag per list entry for the current single-minutia step; each step assigns it to the
    // list size before drop is used, and compact clears it.
    std::vector<char> dropped_;

    void drop(std::size_t i) { dropped_[i] = 1; }

    // Stable close-up: kept minutiae keep their relative order, so the row order from the first
    // sort carries through each step.
    void compact()
    {
        std::size_t k = 0;
        for (std::size_t i = 0; i < list_.size(); ++i)
            if (!dropped_[i])
                list_[k++] = list_[i];
        list_.resize(k);
        dropped_.clear();
    }

    template <class Key>
    void sortBy(Key key)
    {
        std::stable_sort(list_.begin(), list_.end(), [&](const Minutia& a, const Minutia& b) { return key(a) < key(b); });
    }

    int blockOf(int x, int y) const
    {
        // Clamping sends coordinates below zero or past the last block to the edge blocks of the
        // map.
        const int bx = std::clamp(x / kBlock, 0, wk_.mw - 1);
        const int by = std::clamp(y / kBlock, 0, wk_.mh - 1);
        return by * wk_.mw + bx;
    }

    static Point pointOf(const Minutia& m) { return {m.x, m.y, m.ex, m.ey}; }

    template <class Test>
    void pairwise(int T, bool sameTypeOnly, Test test)
    {
        // T is the distance limit in pixels; flags mark minutiae removed in this pass and are
        // applied only at the end, so indices stay fixed during the scan.
        const int n = int(list_.size());
        std::vector<char> flag(std::size_t(n), 0);
        for (int f = 0; f < n - 1; ++f) {
            // A flagged first minutia has been removed and is not tested again.
            if (flag[std::size_t(f)])
                continue;
            for (int s = f + 1; s < n; ++s) {
                Minutia& mf = list_[std::size_t(f)];
                Minutia& ms = list_[std::size_t(s)];
                if (sameTypeOnly && mf.type != ms.type)
                    continue;
                // If the first minutia's pixel no longer has its type, its scan ends without
                // removing it; a second minutia whose pixel changed is flagged and so removed.
                if (b_.at(mf.x, mf.y) != mf.type)
                    break;
                if (b_.at(ms.x, ms.y) != ms.type)
                    flag[std::size_t(s)] = 1;
                if (flag[std::size_t(s)])
                    continue;
                // Stops scanning for this f once s lies more than T rows below it, counting on the
                // row order.
                if (ms.y - mf.y > T)
                    break;
                const double dx = ms.x - mf.x, dy = ms.y - mf.y;
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d > T)
                    continue;
                // Only pairs whose dirDistance32 exceeds 11 of the 32 steps go on to the test.
                if (dirDistance32(mf.direction, ms.direction) <= 11)
                    continue;
                const Verdict v = test(mf, ms, d);
                // Both flags both; FirstStop flags f and moves on to the next f; None leaves both
                // open for further pairs.
                if (v == Verdict::Both) {
                    flag[std::size_t(f)] = 1;
                    flag[std::size_t(s)] = 1;
                } else if (v == Verdict::FirstStop) {
                    flag[std::size_t(f)] = 1;
                    break;
                }
            }
        }
        // Flagged entries are removed in one stable pass.
        std::size_t k = 0;
        for (std::size_t i = 0; i < list_.size(); ++i)
            if (!flag[i])
                list_[k++] = list_[i];
        list_.resize(k);
    }

    Verdict islandOrLake(const Minutia& f, const Minutia& s)
    {
        // Both traces, limit 30, must report Loop: from s toward f's point, then from f toward s's
        // point. Impossible on either removes only f.
        Trace t = b_.trace(30, s.x, s.y, pointOf(f), true, p1_);
        if (t == Trace::Impossible)
            return Verdict::FirstStop;
        if (t != Trace::Loop)
            return Verdict::None;
        t = b_.trace(30, f.x, f.y, pointOf(s), true, p2_);
        if (t == Trace::Impossible)
            return Verdict::FirstStop;
        if (t != Trace::Loop)
            return Verdict::None;
        // The closed contour runs f, the points of the first trace, s, the points of the second,
        // and goes to fillLoop before both minutiae are dropped.
        std::vector<Point> loop;
        loop.reserve(p1_.size() + p2_.size() + 2);
        loop.push_back(pointOf(f));
        loop.insert(loop.end(), p1_.begin(), p1_.end());
        loop.push_back(pointOf(s));
        loop.insert(loop.end(), p2_.begin(), p2_.end());
        fillLoop(b_, loop);
        return Verdict::Both;
    }

    Verdict hook(const Minutia& f, const Minutia& s)
    {
        // Only opposite types; the trace starts from f's edge pixel with the roles of feature and
        // edge swapped, tried clockwise then counter-clockwise, and a Loop in either direction
        // drops both.
        if (f.type == s.type)
            return Verdict::None;
        const Point start{f.ex, f.ey, f.x, f.y};
        for (bool cw : {true, false}) {
            const Trace t = b_.trace(30, s.x, s.y, start, cw, p1_);
            if (t == Trace::Impossible)
                return Verdict::FirstStop;
            if (t == Trace::Loop)
                return Verdict::Both;
        }
        return Verdict::None;
    }

    bool freePath(int x1, int y1, int x2, int y2) const
    {
        // Counts colour changes along the line from the first pixel: ridge, valley, ridge is 2
        // changes and passes, a third change fails.
        const auto pts = linePoints(x1, y1, x2, y2);
        int prev = b_.at(x1, y1), changes = 0;
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const int v = b_.at(pts[i].first, pts[i].second);
            if (v != prev) {
                if (++changes > 2)
                    return false;
                prev = v;
            }
        }
        return true;
    }

    Verdict overlap(const Minutia& f, const Minutia& s, double d)
    {
        if (f.type != s.type)
            return Verdict::None;
        // o is f's direction turned by 16 of 32 steps; delta <= 8 means s lies within 8 steps of
        // that reversed direction. Pairs within 6 pixels pass regardless of angle, but the path
        // between them must still be free.
        const int j = lineDirection(f.x, f.y, s.x, s.y);
        const int o = (f.direction + 16) % 32;
        const int delta = dirDistance32(o, j);
        if ((delta <= 8 || d <= 6.0) && freePath(f.x, f.y, s.x, s.y))
            return Verdict::Both;
        return Verdict::None;
    }

    void holes()
    {
        dropped_.assign(list_.size(), 0);
        for (std::size_t i = 0; i < list_.size();) {
            const Minutia& m = list_[i];
            // Only bifurcations (type 0) are checked; a trace of limit 15 that loops back or
            // cannot be made marks a hole.
            if (m.type == 0) {
                const Trace t = b_.trace(15, m.x, m.y, pointOf(m), true, p1_);
                if (t == Trace::Loop || t == Trace::Impossible) {
                    drop(i++);
                    continue;
                }
            }
            ++i;
        }
    }

    void pointingInvalid()
    {
        dropped_.assign(list_.size(), 0);
        for (std::size_t i = 0; i < list_.size();) {
            const Minutia& m = list_[i];
            // The tested point lies 4 pixels along (-sin th, cos th) from the minutia: direction 0
            // gives (x, y + 4), direction 8 gives (x - 4, y). snap clears rounding noise such as 4
            // cos(pi/2) before roundHalf.
            const double th = m.direction * (kPi / 16.0);
            const int dx = roundHalf(snap(4.0 * std::sin(th)));
            const int dy = roundHalf(snap(4.0 * std::cos(th)));
            const int px = m.x - dx, py = m.y + dy;
            // A negative coordinate is mapped to -1 before clamping and so lands in block 0;
            // anything past the map lands in the last block.
            const int bx = std::clamp(px < 0 ? -1 : px / kBlock, 0, wk_.mw - 1);
            const int by = std::clamp(py < 0 ? -1 : py / kBlock, 0, wk_.mh - 1);
            if (wk_.dir[std::size_t(by) * wk_.mw + bx] == kInvalid) {
                drop(i++);
                continue;
            }
            ++i;
        }
    }

    void nearInvalid()
    {
        dropped_.assign(list_.size(), 0);
        // Neighbour offsets W NW N NE E SE S SW.
        static const int ndx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
        static const int ndy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
        for (std::size_t i = 0; i < list_.size();) {
            const Minutia& m = list_[i];
            const int bx = m.x / kBlock, by = m.y / kBlock;
            const int px = m.x % kBlock, py = m.y % kBlock;
            // The quarter of its block the minutia sits in picks three consecutive neighbours: at
            // (13, 2) the offsets are 5 and 2, so bx = 1 and the N, NE and E blocks are checked.
            int first;
            if (px < 4)
                first = py < 4 ? 0 : 6;  // W NW N / S SW W
            else
                first = py < 4 ? 2 : 4;  // N NE E / E SE S
            bool remove = false;
            for (int k = 0; k < 3 && !remove; ++k) {
                const int ni = (first + k) % 8;
                const int nx = bx + ndx[ni], ny = by + ndy[ni];
                // A neighbour off the map, or an invalid one with fewer than 7 valid neighbours by
                // validNeighbours, removes the minutia.
                if (nx < 0 || ny < 0 || nx >= wk_.mw || ny >= wk_.mh) {
                    remove = true;
                } else if (wk_.dir[std::size_t(ny) * wk_.mw + nx] == kInvalid &&
                           validNeighbours(wk_.dir, wk_.mw, wk_.mh, nx, ny) < 7) {
                    remove = true;
                }
            }
            if (remove) {
                drop(i++);
                continue;
            }
            ++i;
        }
    }

    // Centred contour of the given half length; false when it cannot be had.
    bool centred(const Minutia& m, int half, std::vector<Point>& contour)
    {
        const Point start = pointOf(m);
        Trace t = b_.trace(half, m.x, m.y, start, true, p1_);
        // Each side must trace Normal and give at least half points.
        if (t != Trace::Normal || int(p1_.size()) < half)
            return false;
        const Point last = p1_.back();
        t = b_.trace(half, last.x, last.y, start, false, p2_);
        if (t != Trace::Normal || int(p2_.size()) < half)
            return false;
        // The contour is the first trace reversed, then the minutia's point, then the second
        // trace, so the minutia sits at index half when the first trace has exactly half points.
        contour.clear();
        for (auto it = p1_.rbegin(); it != p1_.rend(); ++it)
            contour.push_back(*it);
        contour.push_back(start);
        contour.insert(contour.end(), p2_.begin(), p2_.end());
        return true;
    }

    void sideMinutiae()
    {
        dropped_.assign(list_.size(), 0);
        std::vector<Point> contour;
        std::vector<int> rot;
        for (std::size_t i = 0; i < list_.size();) {
            Minutia& m = list_[i];
            // Minutiae without a centred contour of half length 7 are dropped.
            if (!centred(m, 7, contour)) {
                drop(i++);
                continue;
            }
            const double th = m.direction * (kPi / 16.0);
            const double s = std::sin(th), c = std::cos(th);
            rot.resize(contour.size());
            // rot is each contour point's position along the unit vector (sin th, -cos th),
            // snapped and rounded.
            for (std::size_t k = 0; k < contour.size(); ++k)
                rot[k] = roundHalf(snap(contour[k].x * s - contour[k].y * c));
            // Local extremes: -1 minimum, 1 maximum.
            std::vector<std::pair<int, int>> ext;  // (kind, index)
            const int n = int(rot.size());
            // state is the sign of the last nonzero step and start where it began; a flat run
            // between a fall and a rise yields its midpoint, so rot 3 2 1 1 2 records a minimum at
            // (1 + 3) / 2 = 2. A flat run at the very start counts only if longer than one step.
            // The contour has at least 15 points, so rot[1] exists.
            int state = 0, start = 0;
            {
                const int d0 = rot[1] - rot[0];
                state = d0 > 0 ? 1 : (d0 < 0 ? -1 : 0);
            }
            for (int k = 1; k < n - 1; ++k) {
                const int d = rot[std::size_t(k + 1)] - rot[std::size_t(k)];
                if (d > 0) {
                    if (state == -1 || (state == 0 && k - start > 1))
                        ext.emplace_back(-1, (start + k) / 2);
                    state = 1;
                    start = k;
                } else if (d < 0) {
                    if (state == 1 || (state == 0 && k - start > 1))
                        ext.emplace_back(1, (start + k) / 2);
                    state = -1;
                    start = k;
                }
            }
            // Kept only with a single minimum, or three extremes starting with a minimum, where
            // the lower of the two minima wins and a tie takes the second.
            int target = -1;
            if (ext.size() == 1 && ext[0].first == -1) {
                target = ext[0].second;
            } else if (ext.size() == 3 && ext[0].first == -1) {
                const int a = ext[0].second, b = ext[2].second;
                target = rot[std::size_t(a)] < rot[std::size_t(b)] ? a : b;
            }
            if (target < 0) {
                drop(i++);
                continue;
            }
            // The minutia is moved onto that contour point, then dropped if it now falls in an
            // invalid direction block.
            const Point& p = contour[std::size_t(target)];
            m.x = p.x;
            m.y = p.y;
            m.ex = p.ex;
            m.ey = p.ey;
            if (wk_.dir[std::size_t(blockOf(m.x, m.y))] == kInvalid) {
                drop(i++);
                continue;
            }
            ++i;
        }
    }

    void malformations()
    {
        dropped_.assign(list_.size(), 0);
        // Runs back to front, though each minutia is judged on its own and only flagged.
        for (int i = int(list_.size()) - 1; i >= 0; --i) {
            const Minutia& m = list_[std::size_t(i)];
            const Point start = pointOf(m);
            bool remove = false;
            // Both traces of limit 20 from the minutia, counter-clockwise then clockwise, must be
            // Normal with at least 20 points.
            Trace t = b_.trace(20, m.x, m.y, start, false, p1_);
            if (t != Trace::Normal || p1_.size() < 20) {
                remove = true;
            } else {
                t = b_.trace(20, m.x, m.y, start, true, p2_);
                if (t != Trace::Normal || p2_.size() < 20) {
                    remove = true;
                } else {
                    // a is the gap between the 10th points of the two sides, b the gap between the
                    // 20th points.
                    const Point a1 = p1_[9], b1 = p1_[19], a2 = p2_[9], b2 = p2_[19];
                    const double a = std::hypot(double(a1.x - a2.x), double(a1.y - a2.y));
                    const double b = std::hypot(double(b1.x - b2.x), double(b1.y - b2.y));
                    // A zero gap removes it, as does b over 20 pixels in a low-flow block.
                    if (a == 0.0 || b == 0.0) {
                        remove = true;
                    } else if (wk_.lfm[std::size_t(blockOf(m.x, m.y))] && b > 20.0) {
                        remove = true;
                    } else {
                        // At the first pixel on the line between the 20th points that is not the
                        // minutia's colour, it is removed if b / a exceeds 2: a = 4 and b = 9
                        // gives 2.25 and removes it. A line entirely of its colour keeps it.
                        for (const auto& p : linePoints(b1.x, b1.y, b2.x, b2.y))
                            if (b_.at(p.first, p.second) != m.type) {
                                if (snap(b / a) > 2.0)
                                    remove = true;
                                break;
                            }
                    }
                }
            }
            if (remove)
                dropped_[std::size_t(i)] = 1;
        }
    }

    // Walks from (sx, sy) by (dx, dy) up to 12 steps for a pixel of value v.
    bool findPixel(int sx, int sy, double dx, double dy, int v, Point& out) const
    {
        // Position moves in doubles and is rounded each step; px, py keep the previous rounded
        // pixel as the edge candidate, starting from (sx, sy).
        double fx = sx, fy = sy;
        int px = sx, py = sy;
        for (int i = 0; i < 12; ++i) {
            fx += dx;
            fy += dy;
            int x = roundHalf(fx), y = roundHalf(fy);
            if (!b_.inside(x, y))
                return false;
            if (b_.at(x, y) == v) {
                int ex = px, ey = py;
                const int ddx = ex - x, ddy = ey - y;
                // After a diagonal step the pair is made 4-adjacent: the edge moves to (x, ey) or
                // (ex, y) if that pixel differs from v; otherwise the feature pixel moves to (x,
                // ey), which holds v and sits beside the edge.
                if (std::abs(ddx) == 1 && std::abs(ddy) == 1) {
                    const int fvv = b_.at(x, y);
                    if (b_.at(ex - ddx, ey) != fvv)
                        ex -= ddx;
                    else if (b_.at(ex, ey - ddy) != fvv)
                        ey -= ddy;
                    else
                        y += ddy;
                }
                out = {x, y, ex, ey};
                return true;
            }
            px = x;
            py = y;
        }
        return false;
    }

    // Last point of a full trace of n points from p that does not loop.
    bool tracedEnd(const Point& p, int n, bool cw, Point& end)
    {
        // Fails on any non-Normal trace or one shorter than n points.
        const Trace t = b_.trace(n, p.x, p.y, p, cw, p1_);
        if (t != Trace::Normal || int(p1_.size()) < n)
            return false;
        end = p1_.back();
        return true;
    }

    void pores()
    {
        dropped_.assign(list_.size(), 0);
        for (std::size_t i = 0; i < list_.size();) {
            const Minutia& m = list_[i];
            const std::size_t blk = std::size_t(blockOf(m.x, m.y));
            // Only minutiae in low-flow or high-curvature blocks with a valid direction are
            // checked; all others are kept.
            if (!((wk_.lfm[blk] || wk_.hcm[blk]) && wk_.dir[blk] != kInvalid)) {
                ++i;
                continue;
            }
            const double th = m.direction * (kPi / 16.0);
            const double s = std::sin(th), c = std::cos(th);
            // The reference point is 3 pixels behind the minutia, against (sin th, -cos th); if it
            // is off the picture or of the minutia's own colour, the minutia stays.
            const int rx = roundHalf(snap(m.x - 3.0 * s));
            const int ry = roundHalf(snap(m.y + 3.0 * c));
            if (!b_.inside(rx, ry) || b_.at(rx, ry) == m.type) {
                ++i;
                continue;
            }
            bool pore = false;
            Point P, Q, A, B, C, D;
            // P and Q are the nearest pixels of the minutia's colour on each side along the
            // perpendicular (c, s); A and B end the 10-point traces, C and D the 8-point ones.
            // Failing any search or trace counts as a pore.
            if (findPixel(rx, ry, -c, -s, m.type, P) && tracedEnd(P, 10, false, B) && tracedEnd(P, 8, true, D) &&
                findPixel(rx, ry, c, s, m.type, Q) && tracedEnd(Q, 10, true, A) && tracedEnd(Q, 8, false, C)) {
                const double ab = double(A.x - B.x) * (A.x - B.x) + double(A.y - B.y) * (A.y - B.y);
                const double cd = double(C.x - D.x) * (C.x - D.x) + double(C.y - D.y) * (C.y - D.y);
                // Squared lengths: a pore when CD is not degenerate and AB is at most 1.5 times
                // CD, since 1.5 squared is 2.25.
                pore = cd > 0.5 && ab / cd <= 2.25;
            } else {
                pore = true;
            }
            if (pore) {
                drop(i++);
                continue;
            }
            ++i;
        }
    }
};

}  // namespace

void removeFalse(Work& wk)
{
    Remover r(wk);
    r.run();
}

void reliability(Work& wk, const std::uint8_t* pixels)
{
    const int w = wk.w, h = wk.h;
    // r rounds 11 / 19.69 times about 19.685 pixels per millimetre, about 10.997, to 11, so the
    // window is 23 x 23 = 529 pixels.
    const double ppmm = 500.0 / 25.4;
    const int r = roundHalf(11.0 / 19.69 * ppmm);
    for (Minutia& m : wk.list) {
        double mean = 0.0, sd = 0.0;
        // Minutiae within r of any edge keep mean 0 and sd 0, which makes g = 0.
        if (!(m.x < r || m.x > w - r - 1 || m.y < r || m.y > h - r - 1)) {
            long long sum = 0, sum2 = 0;
            for (int y = m.y - r; y <= m.y + r; ++y)
                for (int x = m.x - r; x <= m.x + r; ++x) {
                    const int v = pixels[std::size_t(y) * w + x];
                    sum += v;
                    sum2 += v * v;
                }
            const double n = double((2 * r + 1) * (2 * r + 1));
            mean = double(sum) / n;
            sd = std::sqrt(std::max(0.0, double(sum2) / n - mean * mean));
        }
        // a rises with contrast up to 1 at sd 64; b is 1 at mean 127 and 0 at mean 0 or 254; g
        // takes the smaller. sd 32 and mean 95.25 give a = 0.5, b = 0.75, g = 0.5.
        const double a = sd > 64.0 ? 1.0 : sd / 64.0;
        const double b = 1.0 - std::fabs(mean - 127.0) / 127.0;
        const double g = std::min(a, b);
        // Minutiae in the last 8 pixels of a side use the last block: with width 30, x = 22 maps
        // to block 3, not 22 / 8 = 2.
        const int bx = m.x >= w - kBlock ? wk.mw - 1 : m.x / kBlock;
        const int by = m.y >= h - kBlock ? wk.mh - 1 : m.y / kBlock;
        // Each quality level gives its own band: 4 spans 0.50..0.99, 3 spans 0.25..0.49, 2 spans
        // 0.10..0.24, 1 spans 0.05..0.09, and anything else gets 0.01.
        switch (wk.qm[std::size_t(by) * wk.mw + bx]) {
        case 4: m.reliability = 0.50 + 0.49 * g; break;
        case 3: m.reliability = 0.25 + 0.24 * g; break;
        case 2: m.reliability = 0.10 + 0.14 * g; break;
        case 1: m.reliability = 0.05 + 0.04 * g; break;
        default: m.reliability = 0.01; break;
        }
    }
}

}  // namespace kez::nfiq::detail

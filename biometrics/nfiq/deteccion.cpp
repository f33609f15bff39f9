// Binarisation, minutia detection by pixel-pair scans, loop handling and
// the contour walks everything else rests on.
#include "biometrics/nfiq/contorno.h"
#include "biometrics/nfiq/nfiq_interno.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace kez::nfiq::detail {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// ---------------------------------------------------------------- contours

const int kDx8[8] = {0, 1, 1, 1, 0, -1, -1, -1};  // N NE E SE S SW W NW
const int kDy8[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Returns the index in kDx8/kDy8 of the step from (x, y) to (ex, ey). It returns -1 when the edge
// pixel is not one of the eight neighbours, including when it is the pixel itself.
static int neighbourIndex(int x, int y, int ex, int ey)
{
    const int dx = ex - x, dy = ey - y;
    for (int i = 0; i < 8; ++i)
        if (kDx8[i] == dx && kDy8[i] == dy)
            return i;
    return -1;
}

// Turns around the feature pixel, starting just past the edge pixel, to find the next contour
// point. The first neighbour of the feature colour that follows a neighbour of the edge colour is
// taken, and that preceding neighbour becomes the new edge, so the edge stays 4-adjacent. It fails
// at the picture border and when a full turn finds nothing, as for an isolated pixel.
bool Bin::next(Point p, bool clockwise, Point& out) const
{
    const int fv = at(p.x, p.y), ev = at(p.ex, p.ey);
    int i = neighbourIndex(p.x, p.y, p.ex, p.ey);
    if (i < 0)
        return false;
    // Index order is clockwise with y growing downward, so adding 1 turns clockwise and adding 7
    // (that is, -1 mod 8) turns counter-clockwise.
    const int inc = clockwise ? 1 : 7;
    int px = p.ex, py = p.ey, pv = ev;
    for (int step = 0; step < 8; ++step) {
        i = (i + inc) & 7;
        const int cx = p.x + kDx8[i], cy = p.y + kDy8[i];
        if (!inside(cx, cy))
            return false;
        const int cv = at(cx, cy);
        if (cv == fv && pv == ev) {
            // A diagonal neighbour is taken only when the orthogonal neighbour after it also has
            // the feature colour. Otherwise that orthogonal pixel becomes the previous edge pixel
            // and the turn goes on past it.
            if (i & 1) {
                const int j = (i + inc) & 7;
                const int jx = p.x + kDx8[j], jy = p.y + kDy8[j];
                if (!inside(jx, jy))
                    return false;
                const int jv = at(jx, jy);
                if (jv == fv) {
                    out = {cx, cy, px, py};
                    return true;
                }
                px = jx;
                py = jy;
                pv = jv;
                i = j;
                // The extra neighbour read here counts as a step, so the loop still covers at most
                // one full turn.
                ++step;
            } else {
                out = {cx, cy, px, py};
                return true;
            }
        } else {
            px = cx;
            py = cy;
            pv = cv;
        }
    }
    return false;
}

// Fills pts with the walked points, leaving out both the start and the stop pixel. The result is
// Impossible when start's two pixels share a colour and Loop when the walk comes back to (stopX,
// stopY). It is Normal when next fails or maxLen points have been collected.
Trace Bin::trace(int maxLen, int stopX, int stopY, Point start, bool clockwise, std::vector<Point>& pts) const
{
    pts.clear();
    if (at(start.x, start.y) == at(start.ex, start.ey))
        return Trace::Impossible;
    Point cur = start;
    for (int i = 0; i < maxLen; ++i) {
        Point n;
        if (!next(cur, clockwise, n))
            return Trace::Normal;
        if (n.x == stopX && n.y == stopY)
            return Trace::Loop;
        pts.push_back(n);
        cur = n;
    }
    return Trace::Normal;
}

// True only when (tx, ty) becomes the feature pixel within steps moves. The edge pixel of that
// point is not compared.
bool Bin::search(int tx, int ty, int steps, Point start, bool clockwise) const
{
    Point cur = start;
    for (int i = 0; i < steps; ++i) {
        Point n;
        if (!next(cur, clockwise, n))
            return false;
        if (n.x == tx && n.y == ty)
            return true;
        cur = n;
    }
    return false;
}

// Gives the angle from north toward east, with dy flipped because y grows downward, in 32 steps.
// For example, from (0,0) to (1,0) the angle is pi/2, which scales to 8.0 before rounding.
// Coincident points give 0, and % 32 folds a rounded 32 back to 0.
int lineDirection(int fx, int fy, int tx, int ty)
{
    const double dx = double(tx - fx), dy = double(fy - ty);
    double phi = (std::fabs(dx) < 0.5 && std::fabs(dy) < 0.5) ? 0.0 : std::atan2(dx, dy);
    phi = std::fmod(phi + 2.0 * kPi, 2.0 * kPi);
    return roundHalf(snap(phi * (32.0 / (2.0 * kPi)))) % 32;
}

// Circular distance between two of the 32 directions, from 0 to 16. For example, 30 and 2 give
// |28| % 32 = 28, then min(28, 4) = 4.
int dirDistance32(int a, int b)
{
    const int d = std::abs(a - b) % 32;
    return std::min(d, 32 - d);
}

// Steps one pixel along the longer axis and a fraction along the other, rounding by +0.5 and
// truncating. Both endpoints are included. For (0,0) to (4,2) the steps are ix = 1 and iy = 0.5.
std::vector<std::pair<int, int>> linePoints(int x1, int y1, int x2, int y2)
{
    std::vector<std::pair<int, int>> pts;
    const int dx = x2 - x1, dy = y2 - y1;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int adx = std::abs(dx), ady = std::abs(dy);
    double ix, iy;
    if (adx > ady) {
        ix = sx;
        iy = double(dy) / adx;
    } else if (ady > adx) {
        iy = sy;
        ix = double(dx) / ady;
    } else {
        ix = sx;
        iy = sy;
    }
    double rx = x1, ry = y1;
    int x = x1, y = y1;
    pts.emplace_back(x, y);
    // The step limit ends the walk even if rounding never lands exactly on (x2, y2).
    const int limit = std::max(adx, ady) + 2;
    for (int n = 0; (x != x2 || y != y2) && n < limit; ++n) {
        rx = snap(rx + ix);
        ry = snap(ry + iy);
        x = static_cast<int>(rx + 0.5);
        y = static_cast<int>(ry + 0.5);
        pts.emplace_back(x, y);
    }
    return pts;
}

// Repaints a closed contour and everything inside it with the colour opposite to the contour's
// first pixel. Each row works from the contour's sorted, distinct x positions.
void fillLoop(Bin& b, const std::vector<Point>& loop)
{
    if (loop.empty())
        return;
    const std::uint8_t fill = b.at(loop[0].x, loop[0].y) ? 0 : 1;
    int ymin = loop[0].y, ymax = loop[0].y;
    for (const Point& p : loop) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    std::vector<int> xs;
    for (int y = ymin; y <= ymax; ++y) {
        xs.clear();
        for (const Point& p : loop)
            if (p.y == y)
                xs.push_back(p.x);
        // Rows are scanned from ymin down. The first row with no contour point ends the whole
        // fill, not just that row.
        if (xs.empty())
            return;
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        std::size_t j = 0;
        int x = xs[0];
        b.set(x, y, fill);
        while (j + 1 < xs.size()) {
            ++x;
            // When the pixel after a contour point already has the fill colour, the span up to the
            // next contour point lies outside, so only that point is painted. Otherwise the whole
            // span up to the next point is filled.
            if (b.at(x, y) == fill) {
                ++j;
                x = xs[j];
                b.set(x, y, fill);
            } else {
                ++j;
                for (int k = x; k <= xs[j]; ++k)
                    b.set(k, y, fill);
            }
        }
    }
}

// ---------------------------------------------------------------- binarisation

void binarise(Work& wk)
{
    // Builds, for each block direction, a 7-wide by 9-tall grid rotated to that direction. The
    // grid is stored as offsets in the padded picture around a pixel, with row iy == 4 passing
    // through the pixel itself.
    const int w = wk.w, h = wk.h, stride = wk.pw;
    int off[kDirs][63];
    for (int d = 0; d < kDirs; ++d) {
        const double th = kPi / 2.0 + d * (kPi / kDirs);
        const double c = std::cos(th), s = std::sin(th);
        for (int iy = 0; iy < 9; ++iy)
            for (int ix = 0; ix < 7; ++ix) {
                const double fx = ix - 3.0, fy = iy - 4.0;
                const int X = roundHalf(snap(fx * c - fy * s));
                const int Y = roundHalf(snap(fx * s + fy * c));
                off[d][iy * 7 + ix] = Y * stride + X;
            }
    }
    // Zero-filled, so pixels in blocks with kInvalid direction stay 0.
    wk.bin.assign(std::size_t(w) * h, 0);
    // Pixels of a block row share the direction: sum them side by side, two
    // blocks at once when the next one has the same direction. The last
    // block may reach past the picture into the padding; only its pixels
    // inside are kept.
    auto run = [&]<int N>(const std::uint8_t* row, const int* o, std::uint8_t* out, int n) {
        // Sums fit in 16 bits: 63 samples of at most 255 give 16065. The comparison below
        // multiplies in int.
        std::uint16_t total[N] = {}, centre[N] = {};
        for (int iy = 0; iy < 9; ++iy) {
            std::uint16_t r[N] = {};
            for (int ix = 0; ix < 7; ++ix) {
                const std::uint8_t* p = row + o[iy * 7 + ix];
                for (int k = 0; k < N; ++k)
                    r[k] = std::uint16_t(r[k] + p[k]);
            }
            for (int k = 0; k < N; ++k)
                total[k] = std::uint16_t(total[k] + r[k]);
            if (iy == 4)
                for (int k = 0; k < N; ++k)
                    centre[k] = r[k];
        }
        // A pixel becomes 1 when its centre row sums to less than the average of the nine rows,
        // that is, centre * 9 < total.
        for (int k = 0; k < n; ++k)
            out[k] = centre[k] * 9 < total[k] ? 1 : 0;
    };
    for (int y = 0; y < h; ++y) {
        // Points at picture pixel (0, y) inside the padded copy. The rotated offsets may be
        // negative, so they rely on kPad covering the grid's reach.
        const std::uint8_t* row = wk.padded.data() + std::size_t(y + kPad) * stride + kPad;
        const int* drow = wk.dir.data() + std::size_t(y / kBlock) * wk.mw;
        std::uint8_t* out = wk.bin.data() + std::size_t(y) * w;
        for (int bx = 0; bx < wk.mw; ++bx) {
            const int d = drow[bx];
            if (d == kInvalid)
                continue;
            const int x0 = bx * kBlock;
            if (bx + 1 < wk.mw && drow[bx + 1] == d) {
                // n clips the last pair of blocks to the picture width, and ++bx skips the second
                // block of the pair.
                run.template operator()<2 * kBlock>(row + x0, off[d], out + x0, std::min(2 * kBlock, w - x0));
                ++bx;
            } else {
                run.template operator()<kBlock>(row + x0, off[d], out + x0, std::min(kBlock, w - x0));
            }
        }
    }
    std::uint8_t* b = wk.bin.data();
    // Three passes flip single-pixel spikes, first along rows and then along columns, working in
    // place. For example, a row 0 1 0 becomes 0 0 0. Stepping by 2 after a flip keeps the changed
    // pixel from being tested again as a left neighbour.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            std::uint8_t* r = b + std::size_t(y) * w;
            int x = 1;
            while (x < w - 1) {
                if (r[x - 1] != r[x] && r[x - 1] == r[x + 1]) {
                    r[x] = r[x - 1];
                    x += 2;
                } else {
                    ++x;
                }
            }
        }
        for (int x = 0; x < w; ++x) {
            int y = 1;
            while (y < h - 1) {
                std::uint8_t* c = b + std::size_t(y) * w + x;
                if (c[-w] != c[0] && c[-w] == c[w]) {
                    c[0] = c[-w];
                    y += 2;
                } else {
                    ++y;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- detection

namespace {

// One scan pattern: p1 is the pair before a run, p2 the repeated pair of the run and p3 the pair
// that ends it. Each pair is {pixel on the line, pixel on the next line or column}, as read by
// scan's pair lambda.
struct Pattern {
    int type;
    bool appearing;
    int p1[2], p2[2], p3[2];
};

// A pattern's index is stored as the minutia's feature.
const Pattern kPatterns[10] = {
    {1, true, {0, 0}, {0, 1}, {0, 0}},  {1, false, {0, 0}, {1, 0}, {0, 0}},
    {0, false, {1, 1}, {0, 1}, {1, 1}}, {0, true, {1, 1}, {1, 0}, {1, 1}},
    {0, false, {1, 0}, {0, 1}, {1, 1}}, {0, false, {1, 1}, {0, 1}, {1, 0}},
    {0, true, {1, 1}, {1, 0}, {0, 1}},  {0, true, {0, 1}, {1, 0}, {1, 1}},
    {0, false, {1, 0}, {0, 1}, {1, 0}}, {0, true, {0, 1}, {1, 0}, {0, 1}},
};

// Patterns by their first pair, in pattern order.
struct FirstPairs {
    int n = 0;
    int ids[10] = {};
};

// Built on first call and indexed by a * 2 + c of the first pair, 0 to 3. The static lambda runs
// only once.
const FirstPairs* firstPairs()
{
    static const auto table = [] {
        std::array<FirstPairs, 4> t{};
        for (int k = 0; k < 10; ++k) {
            FirstPairs& f = t[std::size_t(kPatterns[k].p1[0] * 2 + kPatterns[k].p1[1])];
            f.ids[f.n++] = k;
        }
        return t;
    }();
    return table.data();
}

// Scans rows and then columns for pattern runs and turns each run into a minutia candidate.
// Candidates go through the similarity list, where they may replace, or be replaced by, nearby
// ones. b_ shares wk.bin's buffer, so loops filled during the row scan change what the column scan
// reads.
class Detector {
public:
    explicit Detector(Work& wk) : wk_(wk), b_(wk.bin.data(), wk.w, wk.h) {}

    void run()
    {
        startList();
        scan(true);
        scan(false);
        finishList();
    }

private:
    Work& wk_;
    Bin b_;
    std::vector<Point> pts_, pts2_;

    // Pixels in the last kBlock columns or rows belong to the last block, matching buildMaps,
    // whose last window is aligned to the picture's end.
    int paintedBlock(int x, int y) const
    {
        const int bx = x >= wk_.w - kBlock ? wk_.mw - 1 : x / kBlock;
        const int by = y >= wk_.h - kBlock ? wk_.mh - 1 : y / kBlock;
        return by * wk_.mw + bx;
    }

    // One scan over the whole picture: rows (horizontal) or columns.
    void scan(bool horizontal)
    {
        // Each pair reads a line and the next one, so there is one line fewer than the picture
        // has.
        const int lines = horizontal ? wk_.h - 1 : wk_.w - 1;
        const int len = horizontal ? wk_.w : wk_.h;
        const std::uint8_t* px = wk_.bin.data();
        const std::size_t w = std::size_t(wk_.w);
        // Pixels are read afresh at every step: loop filling may change them.
        auto pair = [&](int line, int pos, int& a, int& c) {
            if (horizontal) {
                const std::uint8_t* p = px + std::size_t(line) * w + std::size_t(pos);
                a = p[0];
                c = p[w];
            } else {
                const std::uint8_t* p = px + std::size_t(pos) * w + std::size_t(line);
                a = p[0];
                c = p[1];
            }
        };
        // Holds up to all ten pattern ids that survive the p2 filter.
        int cand[10];
        for (int line = 0; line < lines; ++line) {
            int pos = 0;
            while (pos < len) {
                int a, c;
                pair(line, pos, a, c);
                const FirstPairs& fp = firstPairs()[a * 2 + c];
                ++pos;
                if (pos >= len)
                    break;
                pair(line, pos, a, c);
                // The middle pair must straddle an edge between the two lines; an equal pair
                // cannot start a run.
                if (a == c)
                    continue;
                int m = 0;
                for (int k = 0; k < fp.n; ++k)
                    if (kPatterns[fp.ids[k]].p2[0] == a && kPatterns[fp.ids[k]].p2[1] == c)
                        cand[m++] = fp.ids[k];
                if (m == 0)
                    continue;
                const int p2 = pos;
                ++pos;
                int a2 = a, c2 = c;
                // Extends the run while the pair stays equal to p2; pos ends on the first p3 pair.
                while (pos < len) {
                    pair(line, pos, a2, c2);
                    if (a2 != a || c2 != c)
                        break;
                    ++pos;
                }
                if (pos >= len)
                    break;
                int t = 0;
                for (int k = 0; k < m; ++k)
                    if (kPatterns[cand[k]].p3[0] == a2 && kPatterns[cand[k]].p3[1] == c2)
                        cand[t++] = cand[k];
                if (t > 0)
                    candidate(horizontal, line, pos, p2, cand[0]);
                pair(line, pos, a2, c2);
                // A p3 pair that straddles an edge is reread next time as a possible p2. Stepping
                // back to the run's last pixel makes it the next p1.
                if (a2 != c2)
                    --pos;
            }
        }
    }

    // Places the minutia at the middle of the run. appearing picks which of the two lines holds
    // the feature pixel; the other line holds the edge pixel. A block with invalid direction drops
    // the candidate.
    void candidate(bool horizontal, int line, int p3, int p2, int id)
    {
        const Pattern& pat = kPatterns[id];
        Minutia m;
        const int mid = (p3 + p2) >> 1;
        if (horizontal) {
            m.x = m.ex = mid;
            m.y = pat.appearing ? line + 1 : line;
            m.ey = pat.appearing ? line : line + 1;
        } else {
            m.y = m.ey = mid;
            m.x = pat.appearing ? line + 1 : line;
            m.ex = pat.appearing ? line : line + 1;
        }
        m.type = pat.type;
        m.appearing = pat.appearing;
        m.feature = id;
        const int blk = paintedBlock(m.x, m.y);
        const int d = wk_.dir[blk];
        if (d == kInvalid)
            return;
        // In high-curvature blocks, position and direction come from the contour, and the
        // candidate may be rejected. Elsewhere the block direction is kept or turned by 16, half
        // of the 32-step circle, depending on the scan and on appearing.
        if (wk_.hcm[blk]) {
            if (!adjustHighCurvature(m))
                return;
        } else {
            int r = d;
            if (d <= 8) {
                if (horizontal ? m.appearing : !m.appearing)
                    r = d + 16;
            } else if (!m.appearing) {
                r = d + 16;
            }
            m.direction = r;
        }
        addScanned(m, horizontal, d);
    }

    // Similar means under 10 pixels apart on each axis, the same type and directions within 4 of
    // 32.
    bool similar(const Minutia& a, const Minutia& b) const
    {
        return std::abs(a.x - b.x) < 10 && std::abs(a.y - b.y) < 10 && a.type == b.type &&
               dirDistance32(a.direction, b.direction) <= 4;
    }

    // True when a contour walk of at most 10 steps from 'from' reaches the feature pixel of 'to'.
    bool reachable(const Minutia& from, const Minutia& to, bool clockwise) const
    {
        return b_.search(to.x, to.y, 10, {from.x, from.y, from.ex, from.ey}, clockwise);
    }

    // The list is every minutia ever added, in order, less the deleted ones;
    // a grid of 16-pixel cells finds the few that can be similar to a new one.
    std::vector<Minutia> all_;
    // 0 marks a deleted entry; ids are indices into all_.
    std::vector<char> alive_;
    // Each 16 x 16 cell keeps the ids ever appended there, dead ones included; similarTo filters
    // them.
    std::vector<std::vector<int>> cells_;
    int cellsW_ = 0, cellsH_ = 0;
    // Reused buffer returned by reference, so each similarTo call overwrites the previous result.
    std::vector<int> near_;

    void startList()
    {
        // Rounds up, so a width of 500 gives 32 cells.
        cellsW_ = (wk_.w + 15) / 16;
        cellsH_ = (wk_.h + 15) / 16;
        cells_.assign(std::size_t(cellsW_) * std::size_t(cellsH_), {});
    }

    void finishList()
    {
        wk_.list.clear();
        for (std::size_t i = 0; i < all_.size(); ++i)
            if (alive_[i])
                wk_.list.push_back(all_[i]);
    }

    // Living entries similar to m, oldest first.
    const std::vector<int>& similarTo(const Minutia& m)
    {
        near_.clear();
        const int cx = m.x >> 4, cy = m.y >> 4;
        // Similar entries lie under 10 pixels away, less than one 16-pixel cell, so the 3 x 3
        // cells around m hold them all.
        for (int y = std::max(cy - 1, 0); y <= std::min(cy + 1, cellsH_ - 1); ++y)
            for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, cellsW_ - 1); ++x)
                for (int id : cells_[std::size_t(y) * std::size_t(cellsW_) + std::size_t(x)])
                    if (alive_[std::size_t(id)] && similar(all_[std::size_t(id)], m))
                        near_.push_back(id);
        // Ids are append indices, so sorting them gives insertion order.
        std::sort(near_.begin(), near_.end());
        return near_;
    }

    void append(const Minutia& m)
    {
        const int id = int(all_.size());
        all_.push_back(m);
        alive_.push_back(1);
        const int cx = std::clamp(m.x >> 4, 0, cellsW_ - 1), cy = std::clamp(m.y >> 4, 0, cellsH_ - 1);
        cells_[std::size_t(cy) * std::size_t(cellsW_) + std::size_t(cx)].push_back(id);
    }

    // Compares the new minutia with similar entries, newest first. A duplicate pixel drops it.
    // When an entry is reachable along the contour, the block direction picks the preferred scan:
    // rows for directions up to 4 or above 12, columns otherwise. If the current scan is the
    // preferred one, the old entry is deleted and the check continues; otherwise the new one is
    // dropped.
    void addScanned(const Minutia& m, bool horizontal, int blockDir)
    {
        const std::vector<int>& near = similarTo(m);
        for (auto it = near.rbegin(); it != near.rend(); ++it) {
            const Minutia& e = all_[std::size_t(*it)];
            if (e.x == m.x && e.y == m.y)
                return;
            if (reachable(e, m, true) || reachable(e, m, false)) {
                const bool scanH = blockDir <= 4 || blockDir > 12;
                if (scanH == horizontal)
                    alive_[std::size_t(*it)] = 0;
                else
                    return;
            }
        }
        append(m);
    }

    // Loop minutiae never delete entries. Any similar entry at the same pixel or reachable along
    // the contour keeps them out.
    void addLoop(const Minutia& m)
    {
        for (int id : similarTo(m)) {
            const Minutia& e = all_[std::size_t(id)];
            if (e.x == m.x && e.y == m.y)
                return;
            if (reachable(e, m, true) || reachable(e, m, false))
                return;
        }
        append(m);
    }

    // Appearing when the edge pixel is to the left, or, in the same column, above.
    static bool appearingFromEdge(const Point& p)
    {
        if (p.ex < p.x)
            return true;
        if (p.ex > p.x)
            return false;
        return p.ey < p.y;
    }

    // Clockwise, counter-clockwise or undecidable (0) by the chain code.
    static int loopSense(const std::vector<Point>& c)
    {
        // Chain codes count counter-clockwise from east in screen terms; for example, dx = 1, dy =
        // 0 is index 5, code 0. Each turn is wrapped into -4..3 and summed. Consecutive points
        // that are not neighbours make the sense undecidable.
        const int n = int(c.size());
        if (n <= 3)
            return 0;
        static const int codes[9] = {3, 2, 1, 4, -1, 0, 5, 6, 7};
        std::vector<int> chain(std::size_t(n), 0);
        for (int i = 0; i < n; ++i) {
            const Point& a = c[std::size_t(i)];
            const Point& b = c[std::size_t((i + 1) % n)];
            const int dx = b.x - a.x, dy = b.y - a.y;
            if (std::abs(dx) > 1 || std::abs(dy) > 1)
                return 0;
            chain[std::size_t(i)] = codes[(dy + 1) * 3 + dx + 1];
        }
        int sum = 0;
        for (int i = 0; i < n; ++i) {
            int t = chain[std::size_t((i + 1) % n)] - chain[std::size_t(i)];
            if (t >= 4)
                t -= 8;
            else if (t <= -4)
                t += 8;
            sum += t;
        }
        if (sum == 0)
            return 0;
        return sum > 0 ? 1 : -1;  // 1 counter-clockwise
    }

    // A loop of over 20 points is kept as two minutiae when it is narrow or elongated. That means
    // opposite points coincide (mn < 1), or the longest chord is at least 1.5 times the shortest
    // (2.25 on squared lengths). The chord's midpoint must also have the loop's colour. The
    // minutiae sit at the longest chord's ends and face each other. Any other loop is filled away.
    void processLoop(const std::vector<Point>& loop)
    {
        const int n = int(loop.size());
        if (n > 20) {
            const int fv = b_.at(loop[0].x, loop[0].y);
            const int half = n / 2;
            // For even n, pairs i and i + half repeat after half the points, so only half are
            // measured; odd n measures all.
            const int limit = (n % 2) ? n : half;
            auto d2 = [&](int i) {
                const Point& a = loop[std::size_t(i)];
                const Point& b = loop[std::size_t((i + half) % n)];
                const double dx = a.x - b.x, dy = a.y - b.y;
                return dx * dx + dy * dy;
            };
            double mn = d2(0), mx = mn;
            int imax = 0;
            for (int i = 1; i < limit; ++i) {
                const double v = d2(i);
                if (v < mn)
                    mn = v;
                if (v > mx) {
                    mx = v;
                    imax = i;
                }
            }
            if (mn < 1.0 || mx / mn >= 2.25) {
                const Point& A = loop[std::size_t(imax)];
                const Point& B = loop[std::size_t((imax + half) % n)];
                const int midx = (A.x + B.x) >> 1, midy = (A.y + B.y) >> 1;
                if (b_.at(midx, midy) == fv) {
                    Minutia a;
                    a.x = A.x;
                    a.y = A.y;
                    a.ex = A.ex;
                    a.ey = A.ey;
                    a.direction = lineDirection(A.x, A.y, B.x, B.y);
                    a.type = fv == 0 ? 0 : 1;
                    a.appearing = appearingFromEdge(A);
                    a.feature = 10;
                    addLoop(a);
                    Minutia bm = a;
                    bm.x = B.x;
                    bm.y = B.y;
                    bm.ex = B.ex;
                    bm.ey = B.ey;
                    bm.direction = (a.direction + 16) % 32;
                    bm.appearing = appearingFromEdge(B);
                    addLoop(bm);
                    return;
                }
            }
        }
        fillLoop(b_, loop);
    }

    // Moves a high-curvature candidate to the sharpest turn of its contour and returns false to
    // drop it. A closed contour under 14 points is dropped, and if it runs counter-clockwise it is
    // first handled as a loop. An open contour needs 14 points clockwise, and 14 counter-clockwise
    // unless the second walk closes.
    bool adjustHighCurvature(Minutia& m)
    {
        const int fv = b_.at(m.x, m.y);
        const Point start{m.x, m.y, m.ex, m.ey};
        Trace t = b_.trace(14, m.x, m.y, start, true, pts_);
        if (t == Trace::Impossible)
            return false;
        std::vector<Point> contour;
        if (t == Trace::Loop) {
            contour.push_back(start);
            for (auto it = pts_.rbegin(); it != pts_.rend(); ++it)
                contour.push_back(*it);
            if (loopSense(contour) == 1)
                processLoop(contour);
            return false;
        }
        if (pts_.size() < 14)
            return false;
        const Point last = pts_.back();
        // The counter-clockwise walk stops at the clockwise walk's last point, so a contour
        // closing within reach ends as Loop rather than overlapping.
        t = b_.trace(14, last.x, last.y, start, false, pts2_);
        if (t == Trace::Impossible)
            return false;
        if (t == Trace::Normal && pts2_.size() < 14)
            return false;
        // Orders the contour from the clockwise end, through start, to the counter-clockwise end.
        for (auto it = pts_.rbegin(); it != pts_.rend(); ++it)
            contour.push_back(*it);
        contour.push_back(start);
        contour.insert(contour.end(), pts2_.begin(), pts2_.end());
        const int n = int(contour.size());
        if (n < 15)
            return false;
        const double pi = snap(kPi);
        double best = pi;
        int bi = -1;
        // Each point with 7 neighbours on both sides is scored by the angle between its arms to c
        // - 7 and c + 7; the smallest angle wins. The n >= 15 check guarantees at least c = 7.
        for (int c = 7; c + 7 < n; ++c) {
            const Point& pc = contour[std::size_t(c)];
            auto angle = [&](const Point& to) {
                const double dx = double(to.x - pc.x), dy = double(pc.y - to.y);
                if (std::fabs(dx) < 0.5 && std::fabs(dy) < 0.5)
                    return 0.0;
                return std::atan2(dy, dx);
            };
            const double a1 = angle(contour[std::size_t(c - 7)]);
            const double a2 = angle(contour[std::size_t(c + 7)]);
            double d = std::fabs(a2 - a1);
            d = std::min(d, 2.0 * kPi - d);
            d = snap(d);
            if (d < best) {
                best = d;
                bi = c;
            }
        }
        if (bi < 0)
            bi = n / 2;
        // The turn must be sharper than 60 degrees, and the midpoint between the arms' ends must
        // have the feature colour.
        if (best >= kPi / 3.0)
            return false;
        const Point& l = contour[std::size_t(bi - 7)];
        const Point& r = contour[std::size_t(bi + 7)];
        const int midx = (l.x + r.x) >> 1, midy = (l.y + r.y) >> 1;
        if (b_.at(midx, midy) != fv)
            return false;
        const Point& c = contour[std::size_t(bi)];
        // The new direction points from the tip toward that midpoint.
        m.direction = lineDirection(c.x, c.y, midx, midy);
        m.x = c.x;
        m.y = c.y;
        m.ex = c.ex;
        m.ey = c.ey;
        return true;
    }
};

}  // namespace

// Reads wk.bin from binarise and wk.dir and wk.hcm from buildMaps, and replaces wk.list. binarise
// itself reads wk.dir, so buildMaps must run before both.
void detect(Work& wk)
{
    Detector d(wk);
    d.run();
}

}  // namespace kez::nfiq::detail

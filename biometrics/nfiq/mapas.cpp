// Block maps: direction, low contrast, low flow, high curvature and quality,
// from the padded 6-bit copy of the picture.
#include "biometrics/nfiq/nfiq_interno.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace kez::nfiq::detail {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Offsets of the rotated 24 x 24 DFT grids, per direction, from the window
// origin. Direction d + 8 is d turned a right angle: when its grid samples
// the same pixels as d's grid transposed (checked here), its row sums are
// d's column sums and the pixels are read once for both.
struct DftGrids {
    // Per direction and grid cell, the offset from the window origin in the padded picture. Cells
    // are rotated about the window centre, 11.5.
    int offset[kDirs][kWin * kWin];
    bool transposed[kDirs / 2];
    // Cosine and sine for 1 to 4 cycles across the 24 samples.
    double cosW[4][kWin], sinW[4][kWin];
    explicit DftGrids(int stride)
    {
        for (int d = 0; d < kDirs; ++d) {
            // The directions cover a half-turn, starting at pi/2.
            const double th = kPi / 2.0 + d * (kPi / kDirs);
            const double c = std::cos(th), s = std::sin(th);
            for (int iy = 0; iy < kWin; ++iy)
                for (int ix = 0; ix < kWin; ++ix) {
                    const double fx = ix - 11.5, fy = iy - 11.5;
                    const int X = roundHalf(snap(11.5 + fx * c - fy * s));
                    const int Y = roundHalf(snap(11.5 + fx * s + fy * c));
                    offset[d][iy * kWin + ix] = Y * stride + X;
                }
        }
        // Row iy of d + 8 must sample what column kWin - 1 - iy of d samples, cell for cell.
        for (int d = 0; d < kDirs / 2; ++d) {
            transposed[d] = true;
            for (int iy = 0; iy < kWin; ++iy)
                for (int ix = 0; ix < kWin; ++ix)
                    if (offset[d + 8][iy * kWin + ix] != offset[d][ix * kWin + (kWin - 1 - iy)])
                        transposed[d] = false;
        }
        const double factor = 2.0 * kPi / kWin;
        for (int k = 0; k < 4; ++k) {
            const double freq = factor * (k + 1);
            for (int j = 0; j < kWin; ++j) {
                cosW[k][j] = std::cos(freq * j);
                sinW[k][j] = std::sin(freq * j);
            }
        }
    }
};

// Doubled-angle table of the neighbourhood mean.
struct Dir2Rad {
    // Direction i stands for angle i * pi / kDirs. Doubling it to i * 2pi / kDirs puts directions
    // 0 and kDirs - 1, nearly the same line, next to each other, so their average stays near 0
    // instead of the opposite line.
    double c[kDirs], s[kDirs];
    Dir2Rad()
    {
        const double f = 2.0 * kPi / kDirs;
        for (int i = 0; i < kDirs; ++i) {
            const double th = i * f;
            c[i] = snap(std::cos(th));
            s[i] = snap(std::sin(th));
        }
    }
};

const Dir2Rad& dir2rad()
{
    static const Dir2Rad t;
    return t;
}

// Takes a histogram of the window's 6-bit values and finds the level at which 10% of the pixels
// lie below and the level at which 10% lie above. The window is low contrast when these are under
// 5 levels apart. The four-wide inner loop needs kWin to be a multiple of 4.
bool lowContrast(const std::uint8_t* win, int stride)
{
    // Four interleaved histograms keep the counts out of each other's way.
    int h4[4][64] = {};
    for (int y = 0; y < kWin; ++y)
        for (int x = 0; x < kWin; x += 4)
            for (int k = 0; k < 4; ++k)
                ++h4[k][win[y * stride + x + k] & 63];
    int hist[64];
    for (int v = 0; v < 64; ++v)
        hist[v] = h4[0][v] + h4[1][v] + h4[2][v] + h4[3][v];
    // 10% of 575 is 57.5 before rounding.
    const int tail = roundHalf(snap(0.10 * (kWin * kWin - 1)));
    int lo = 0, hi = 63, n = 0;
    for (int v = 0; v < 64; ++v) {
        n += hist[v];
        if (n >= tail) {
            lo = v;
            break;
        }
    }
    n = 0;
    for (int v = 63; v >= 0; --v) {
        n += hist[v];
        if (n >= tail) {
            hi = v;
            break;
        }
    }
    return hi - lo < 5;
}

// Direction of one window by its rotated power spectra; -1 with lowFlow set
// when no direction stands out.
int dftDirection(const std::uint8_t* win, const DftGrids& g, bool& lowFlow)
{
    // Each entry is the sum of one row of a rotated grid, a 24-sample projection of the window
    // across that direction.
    int rows[kDirs][kWin];
    for (int d = 0; d < kDirs / 2; ++d) {
        const int* off = g.offset[d];
        if (g.transposed[d]) {
            std::uint8_t cell[kWin * kWin];
            for (int i = 0; i < kWin * kWin; ++i)
                cell[i] = win[off[i]];
            int cols[kWin] = {};
            for (int iy = 0; iy < kWin; ++iy) {
                int s = 0;
                for (int ix = 0; ix < kWin; ++ix) {
                    s += cell[iy * kWin + ix];
                    cols[ix] += cell[iy * kWin + ix];
                }
                rows[d][iy] = s;
            }
            for (int iy = 0; iy < kWin; ++iy)
                rows[d + 8][iy] = cols[kWin - 1 - iy];
        } else {
            for (int e : {d, d + 8}) {
                const int* o = g.offset[e];
                for (int iy = 0; iy < kWin; ++iy) {
                    int s = 0;
                    for (int ix = 0; ix < kWin; ++ix)
                        s += win[o[iy * kWin + ix]];
                    rows[e][iy] = s;
                }
            }
        }
    }
    // Frequencies 2..4 at every direction, all directions side by side (each
    // sum still in sample order); the lowest frequency only where asked.
    double rt[kWin][kDirs];
    // Transposed so that the inner loops below run over directions side by side.
    for (int d = 0; d < kDirs; ++d)
        for (int j = 0; j < kWin; ++j)
            rt[j][d] = rows[d][j];
    double pw[4][kDirs];
    for (int k = 1; k < 4; ++k) {
        double cs[kDirs] = {}, sn[kDirs] = {};
        for (int j = 0; j < kWin; ++j) {
            const double cw = g.cosW[k][j], sw = g.sinW[k][j];
            for (int d = 0; d < kDirs; ++d) {
                cs[d] += rt[j][d] * cw;
                sn[d] += rt[j][d] * sw;
            }
        }
        for (int d = 0; d < kDirs; ++d)
            pw[k][d] = cs[d] * cs[d] + sn[d] * sn[d];
    }
    // Power at one cycle per window, computed only for directions that are about to be accepted.
    auto low = [&](int d) {
        double cs = 0.0, sn = 0.0;
        for (int j = 0; j < kWin; ++j) {
            cs += rt[j][d] * g.cosW[0][j];
            sn += rt[j][d] * g.sinW[0][j];
        }
        return cs * cs + sn * sn;
    };
    double maxpow[3], norm[3];
    int maxdir[3];
    // For 2, 3 and 4 cycles, finds the strongest direction and its power relative to the mean over
    // all directions. The sum is floored at 10 so flat windows do not divide by near zero.
    for (int w = 0; w < 3; ++w) {
        const double* p = pw[w + 1];
        double mx = p[0], sum = p[0];
        int md = 0;
        for (int d = 1; d < kDirs; ++d) {
            sum += p[d];
            if (p[d] > mx) {
                mx = p[d];
                md = d;
            }
        }
        maxpow[w] = mx;
        maxdir[w] = md;
        norm[w] = mx / (std::max(sum, 10.0) / kDirs);
    }
    // Rank by maxpow * norm, largest first; a stable bubble sort.
    int order[3] = {0, 1, 2};
    double key[3] = {maxpow[0] * norm[0], maxpow[1] * norm[1], maxpow[2] * norm[2]};
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 2 - pass; ++i)
            if (key[i] < key[i + 1]) {
                std::swap(key[i], key[i + 1]);
                std::swap(order[i], order[i + 1]);
            }
    lowFlow = false;
    // The first frequency in rank order with enough power and contrast, and without too much
    // one-cycle power, gives the direction.
    for (int r = 0; r < 3; ++r) {
        const int w = order[r];
        if (maxpow[w] > 100000.0 && norm[w] > 3.8 && low(maxdir[w]) <= 50000000.0)
            return maxdir[w];
    }
    const int w = order[0];
    const int dir = maxdir[w];
    // Fallback for the top-ranked frequency at 75% of the contrast bar. Exactly one of the
    // directions two steps either side must exceed 70% of the peak. Indices wrap, so direction 0
    // checks kDirs - 2 and 2.
    if (maxpow[w] > 100000.0 && norm[w] >= 0.75 * 3.8 && low(dir) <= 50000000.0) {
        const int left = (dir + kDirs - 2) % kDirs, right = (dir + 2) % kDirs;
        const double t = 0.7 * maxpow[w];
        const bool l = pw[w + 1][left] > t, r = pw[w + 1][right] > t;
        if (l != r)
            return dir;
    }
    lowFlow = true;
    return kInvalid;
}

int circularDist(int a, int b, int n)
{
    int d = std::abs(a - b);
    return std::min(d, n - d);
}

// Ring order runs clockwise from NW, so k and k + 1 are adjacent around a block.
const int kNbrDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};  // NW N NE E SE S SW W
const int kNbrDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

void meanDirection(const std::vector<int>& dm, int mw, int mh, int bx, int by, int& mean, double& strength, int& n)
{
    const Dir2Rad& t = dir2rad();
    double cs = 0.0, sn = 0.0;
    n = 0;
    for (int i = 0; i < 8; ++i) {
        const int x = bx + kNbrDx[i], y = by + kNbrDy[i];
        if (x < 0 || y < 0 || x >= mw || y >= mh)
            continue;
        const int d = dm[y * mw + x];
        if (d == kInvalid)
            continue;
        cs += t.c[d];
        sn += t.s[d];
        ++n;
    }
    if (n == 0) {
        mean = kInvalid;
        strength = 0.0;
        return;
    }
    cs /= n;
    sn /= n;
    strength = snap(cs * cs + sn * sn);
    if (strength < 0.2) {
        mean = kInvalid;
        strength = 0.0;
        return;
    }
    double th = std::atan2(sn, cs);
    th = std::fmod(th + 2.0 * kPi, 2.0 * kPi);
    mean = roundHalf(snap(th / (2.0 * kPi / kDirs))) % kDirs;
}

// Removes an inconsistent direction; true when removed.
bool testRemove(std::vector<int>& dm, int mw, int mh, int bx, int by)
{
    int& d = dm[by * mw + bx];
    if (d == kInvalid)
        return false;
    int mean, n;
    double strength;
    meanDirection(dm, mw, mh, bx, by, mean, strength, n);
    // A block with fewer than 3 valid neighbours is removed. One with a strong mean is removed
    // when it lies more than 3 steps from that mean.
    if (n < 3) {
        d = kInvalid;
        return true;
    }
    if (strength >= 0.2 && circularDist(mean, d, kDirs) > 3) {
        d = kInvalid;
        return true;
    }
    return false;
}

void removeInconsistent(std::vector<int>& dm, int mw, int mh)
{
    // Tests the centre block, then rings outward: top row left to right, right column downward,
    // bottom row right to left, left column upward. Removals are in place and affect later tests.
    // The passes repeat until none removes anything, which ends because each removal lowers the
    // number of valid blocks.
    const int cx = mw / 2, cy = mh / 2;
    for (;;) {
        int removed = 0;
        if (testRemove(dm, mw, mh, cx, cy))
            ++removed;
        for (int k = 1;; ++k) {
            const int l = cx - k, r = cx + k, t = cy - k, b = cy + k;
            // The rings stop once all four sides lie outside the map.
            if (!(l >= 0 || r < mw || t >= 0 || b < mh))
                break;
            if (t >= 0)
                for (int x = std::max(l, 0); x <= std::min(r - 1, mw - 1); ++x)
                    removed += testRemove(dm, mw, mh, x, t);
            if (r < mw)
                for (int y = std::max(t, 0); y <= std::min(b - 1, mh - 1); ++y)
                    removed += testRemove(dm, mw, mh, r, y);
            if (b < mh)
                for (int x = std::min(r, mw - 1); x >= std::max(l - 1, 0); --x)
                    removed += testRemove(dm, mw, mh, x, b);
            if (l >= 0)
                for (int y = std::min(b, mh - 1); y >= std::max(t - 1, 0); --y)
                    removed += testRemove(dm, mw, mh, l, y);
        }
        if (removed == 0)
            break;
    }
}

// Works in place, in row order, so blocks already replaced feed later means. A valid block needs 3
// valid neighbours to be replaced, an invalid block 7 to be filled. Low-contrast blocks are
// skipped.
void smooth(std::vector<int>& dm, const std::vector<int>& lcm, int mw, int mh)
{
    for (int by = 0; by < mh; ++by)
        for (int bx = 0; bx < mw; ++bx) {
            if (lcm[by * mw + bx])
                continue;
            int mean, n;
            double strength;
            meanDirection(dm, mw, mh, bx, by, mean, strength, n);
            if (strength < 0.2)
                continue;
            int& d = dm[by * mw + bx];
            if (d != kInvalid) {
                if (n >= 3)
                    d = mean;
            } else if (n >= 7) {
                d = mean;
            }
        }
}

// Writes to a copy so that filled blocks do not feed each other. From an invalid block it looks N,
// E, S and W for the first valid direction, stopping at low contrast or the map edge, and needs at
// least two. Weights are total distance minus own distance. For example, dir 4 at distance 1 and
// dir 6 at distance 3 give weights 3 and 1, so 4 * 0.75 + 6 * 0.25 = 4.5 before rounding.
void interpolate(std::vector<int>& dm, const std::vector<int>& lcm, int mw, int mh)
{
    std::vector<int> out = dm;
    for (int by = 0; by < mh; ++by)
        for (int bx = 0; bx < mw; ++bx) {
            const int i = by * mw + bx;
            if (dm[i] != kInvalid || lcm[i])
                continue;
            int found = 0, dirs[4], dists[4];
            const int sx[4] = {0, 1, 0, -1}, sy[4] = {-1, 0, 1, 0};  // N E S W
            for (int k = 0; k < 4; ++k) {
                int x = bx + sx[k], y = by + sy[k], dist = 1;
                while (x >= 0 && y >= 0 && x < mw && y < mh) {
                    const int j = y * mw + x;
                    if (lcm[j])
                        break;
                    if (dm[j] != kInvalid) {
                        dirs[found] = dm[j];
                        dists[found] = dist;
                        ++found;
                        break;
                    }
                    x += sx[k];
                    y += sy[k];
                    ++dist;
                }
            }
            if (found < 2)
                continue;
            int total = 0;
            for (int k = 0; k < found; ++k)
                total += dists[k];
            int weights[4], wsum = 0;
            for (int k = 0; k < found; ++k) {
                weights[k] = total - dists[k];
                wsum += weights[k];
            }
            double v = 0.0;
            for (int k = 0; k < found; ++k)
                v += dirs[k] * (weights[k] / double(wsum));
            out[i] = roundHalf(snap(v));
        }
    dm.swap(out);
}

std::vector<int> morph(const std::vector<int>& in, int mw, int mh, bool dilate)
{
    std::vector<int> out = in;
    // Outside the map counts as 0 when dilating and as 1 when eroding, so edge cells are not
    // cleared by the erosion.
    const int outside = dilate ? 0 : 1;
    auto at = [&](int x, int y) { return (x < 0 || y < 0 || x >= mw || y >= mh) ? outside : in[y * mw + x]; };
    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x) {
            const int v = in[y * mw + x];
            if (dilate && v == 0) {
                if (at(x - 1, y) || at(x + 1, y) || at(x, y - 1) || at(x, y + 1))
                    out[y * mw + x] = 1;
            } else if (!dilate && v != 0) {
                if (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1))
                    out[y * mw + x] = 0;
            }
        }
    return out;
}

}  // namespace

int validNeighbours(const std::vector<int>& dm, int mw, int mh, int bx, int by)
{
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        const int x = bx + kNbrDx[i], y = by + kNbrDy[i];
        if (x >= 0 && y >= 0 && x < mw && y < mh && dm[y * mw + x] != kInvalid)
            ++n;
    }
    return n;
}

void buildMaps(Work& wk)
{
    const int w = wk.w, h = wk.h;
    const int mw = wk.mw, mh = wk.mh;
    const int stride = wk.pw;
    const auto grids = std::make_unique<DftGrids>(stride);
    const DftGrids& g = *grids;

    std::vector<int>& dm = wk.dir;
    dm.assign(std::size_t(mw) * mh, kInvalid);
    wk.lcm.assign(std::size_t(mw) * mh, 0);
    std::vector<int> lfm(std::size_t(mw) * mh, 0);
    for (int by = 0; by < mh; ++by)
        for (int bx = 0; bx < mw; ++bx) {
            // The last block is aligned to the picture's end. Each window starts one block before
            // the block's origin and is clamped inside the picture.
            const int ox = bx < mw - 1 ? bx * kBlock : w - kBlock;
            const int oy = by < mh - 1 ? by * kBlock : h - kBlock;
            const int wx = std::clamp(ox - kBlock, 0, w - kWin - 1);
            const int wy = std::clamp(oy - kBlock, 0, h - kWin - 1);
            const std::uint8_t* win = wk.padded.data() + std::size_t(wy + kPad) * stride + wx + kPad;
            const int i = by * mw + bx;
            // Low-contrast blocks keep kInvalid direction and a 0 low-flow mark.
            if (lowContrast(win, stride)) {
                wk.lcm[i] = 1;
                continue;
            }
            bool lf = false;
            dm[i] = dftDirection(win, g, lf);
            lfm[i] = lf ? 1 : 0;
        }

    // Two dilations and then two erosions merge nearby low-flow blocks and close small gaps.
    lfm = morph(lfm, mw, mh, true);
    lfm = morph(lfm, mw, mh, true);
    lfm = morph(lfm, mw, mh, false);
    lfm = morph(lfm, mw, mh, false);
    wk.lfm = std::move(lfm);

    // Cleaning steps: remove outliers, smooth, fill gaps by interpolation, then remove and smooth
    // again.
    removeInconsistent(dm, mw, mh);
    smooth(dm, wk.lcm, mw, mh);
    interpolate(dm, wk.lcm, mw, mh);
    removeInconsistent(dm, mw, mh);
    smooth(dm, wk.lcm, mw, mh);
    // The outer ring of blocks is always invalid, so binarise leaves it 0 and candidate drops
    // minutiae there.
    for (int x = 0; x < mw; ++x) {
        dm[x] = kInvalid;
        dm[std::size_t(mh - 1) * mw + x] = kInvalid;
    }
    for (int y = 0; y < mh; ++y) {
        dm[std::size_t(y) * mw] = kInvalid;
        dm[std::size_t(y) * mw + mw - 1] = kInvalid;
    }

    // High curvature.
    wk.hcm.assign(std::size_t(mw) * mh, 0);
    // An invalid block with at least 7 valid neighbours is marked high curvature when, walking the
    // ring, turns of up to half the circle outnumber the others by 5 or more. A valid block is
    // marked when some neighbour differs from it by at least 5 steps.
    for (int by = 0; by < mh; ++by)
        for (int bx = 0; bx < mw; ++bx) {
            const int nv = validNeighbours(dm, mw, mh, bx, by);
            if (nv == 0)
                continue;
            int nb[8];
            for (int k = 0; k < 8; ++k) {
                const int x = bx + kNbrDx[k], y = by + kNbrDy[k];
                nb[k] = (x < 0 || y < 0 || x >= mw || y >= mh) ? kInvalid : dm[y * mw + x];
            }
            const int d = dm[by * mw + bx];
            if (d == kInvalid) {
                if (nv < 7)
                    continue;
                int vort = 0;
                for (int k = 0; k < 8; ++k) {
                    const int d1 = nb[k], d2 = nb[(k + 1) % 8];
                    if (d1 == kInvalid || d2 == kInvalid || d1 == d2)
                        continue;
                    int delta = d2 - d1;
                    if (delta < 0)
                        delta += kDirs;
                    vort += delta > kDirs / 2 ? -1 : 1;
                }
                if (vort >= 5)
                    wk.hcm[by * mw + bx] = 1;
            } else {
                int curv = 0;
                for (int k = 0; k < 8; ++k)
                    if (nb[k] != kInvalid)
                        curv = std::max(curv, circularDist(nb[k], d, kDirs));
                if (curv >= 5)
                    wk.hcm[by * mw + bx] = 1;
            }
        }
}

// Quality runs from 0 to 4. It is 0 for low-contrast or invalid blocks, starts at 4 (or 3 for
// low-flow or high-curvature blocks) and is 1 within two blocks of the map edge. Inside, the 5 x 5
// neighbourhood takes 2 off for any bad block and otherwise 1 off for any weak one. For example, a
// weak block next to an invalid one gets 3 - 2 = 1.
void buildQuality(Work& wk)
{
    const int mw = wk.mw, mh = wk.mh;
    wk.qm.assign(std::size_t(mw) * mh, 0);
    for (int by = 0; by < mh; ++by)
        for (int bx = 0; bx < mw; ++bx) {
            const int i = by * mw + bx;
            if (wk.lcm[i] || wk.dir[i] == kInvalid)
                continue;
            int q = (wk.lfm[i] || wk.hcm[i]) ? 3 : 4;
            if (by < 2 || by > mh - 3 || bx < 2 || bx > mw - 3) {
                q = 1;
            } else {
                bool bad = false, weak = false;
                for (int y = by - 2; y <= by + 2; ++y)
                    for (int x = bx - 2; x <= bx + 2; ++x) {
                        const int j = y * mw + x;
                        if (wk.lcm[j] || wk.dir[j] == kInvalid)
                            bad = true;
                        else if (wk.lfm[j] || wk.hcm[j])
                            weak = true;
                    }
                if (bad)
                    q -= 2;
                else if (weak)
                    q -= 1;
            }
            wk.qm[i] = q;
        }
}

}  // namespace kez::nfiq::detail

// The fixed tree of splits: 20 two-dimensional splits give 64 subbands.
//
// Nodes and subbands are numbered by where they lie in their parent, not by
// frequency. Every split follows one rule in each direction: the low-pass
// half takes the larger part of an odd length, and a node that inverts that
// direction writes its high-pass half first. The transform writes its output
// that way, so the subbands read from a stream must be cut the same way.
#include "biometrics/wsq/wsq_internal.h"

#include <algorithm>

namespace kez::wsq::detail {

namespace {

enum Quadrant { TopLeft, TopRight, BottomLeft, BottomRight };

// The four parts of a split, in the order of Quadrant.
std::array<Rect, 4> quadrants(const Rect& r, bool invX, bool invY)
{
    const int lowW = (r.w + 1) / 2, lowH = (r.h + 1) / 2;
    const int fx = invX ? r.w - lowW : lowW;
    const int fy = invY ? r.h - lowH : lowH;
    return {Rect{r.x, r.y, fx, fy}, Rect{r.x + fx, r.y, r.w - fx, fy},
            Rect{r.x, r.y + fy, fx, r.h - fy}, Rect{r.x + fx, r.y + fy, r.w - fx, r.h - fy}};
}

struct Place {
    int parent;  // node split to get this part
    Quadrant q;
};

// Node i lies at kNodePlace[i] (node 0 is the picture).
constexpr std::array<Place, kNodes> kNodePlace = {{
    {-1, TopLeft},
    {0, TopLeft}, {0, TopRight}, {0, BottomLeft},
    {1, TopRight}, {1, BottomLeft},
    {4, TopLeft}, {4, TopRight}, {4, BottomLeft}, {4, BottomRight},
    {5, TopLeft}, {5, TopRight}, {5, BottomLeft}, {5, BottomRight},
    {1, TopLeft},
    {14, TopLeft}, {14, TopRight}, {14, BottomLeft}, {14, BottomRight},
    {15, TopLeft},
}};

// Node 0 inverts neither direction, yet the part of the picture it leaves
// undivided is cut as though it inverted both: that is where the reference
// puts subbands 60 to 63 (never coded, so only their bounds matter).
constexpr int kCorner = -2;

// Subband k lies at kBandPlace[k].
constexpr std::array<Place, kBands> kBandPlace = [] {
    std::array<Place, kBands> p{};
    auto four = [&p](int first, int parent) {
        for (int i = 0; i < 4; ++i)
            p[first + i] = {parent, Quadrant(i)};
    };
    four(0, 19);
    p[4] = {15, TopRight};
    p[5] = {15, BottomLeft};
    p[6] = {15, BottomRight};
    four(7, 16);
    four(11, 17);
    four(15, 18);
    for (int i = 0; i < 4; ++i) {
        four(19 + 4 * i, 6 + i);
        four(35 + 4 * i, 10 + i);
    }
    p[51] = {1, BottomRight};
    four(52, 2);
    four(56, 3);
    four(60, kCorner);
    return p;
}();

}  // namespace

Tree buildTree(int width, int height)
{
    Tree t;
    auto& n = t.nodes;
    for (int i : {2, 4, 7, 9, 11, 13, 16, 18})
        n[i].invRows = true;
    for (int i : {3, 5, 8, 9, 12, 13, 17, 18})
        n[i].invCols = true;

    n[0].r = Rect{0, 0, width, height};
    auto split = [&n](int parent) { return quadrants(n[parent].r, n[parent].invRows, n[parent].invCols); };
    // Parents come before their children in node order.
    for (int i = 1; i < kNodes; ++i)
        n[i].r = split(kNodePlace[i].parent)[kNodePlace[i].q];
    const Rect corner = quadrants(n[0].r, false, false)[BottomRight];
    for (int k = 0; k < kBands; ++k) {
        const Place& p = kBandPlace[k];
        t.bands[k] = p.parent == kCorner ? quadrants(corner, true, true)[p.q] : split(p.parent)[p.q];
    }
    return t;
}

bool linesLongEnough(const Tree& tree, const Filters& f)
{
    // Taps t .. t + len - 1 about a sample reach len / 2 samples beyond it
    // on the far side at most; one mirror covers that when the line is
    // longer than the reach.
    const int shortest = static_cast<int>(std::max(f.lo.size(), f.hi.size())) / 2 + 1;
    for (const Node& n : tree.nodes)
        if (n.r.w < shortest || n.r.h < shortest)
            return false;
    return true;
}

}  // namespace kez::wsq::detail

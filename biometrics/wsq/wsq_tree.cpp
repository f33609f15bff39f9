// The fixed tree of splits: 20 two-dimensional splits give 64 subbands.
#include "biometrics/wsq/wsq_internal.h"

namespace kez::wsq::detail {

namespace {

// The four quadrants of a split, top-left, top-right, bottom-left,
// bottom-right. An odd length leaves the first part one larger, except where
// the split writes its high-pass first and the tree says so.
std::array<Rect, 4> quadrants(const Rect& r, bool xFirstSmaller = false, bool yFirstSmaller = false)
{
    const int fx = xFirstSmaller ? r.w / 2 : (r.w + 1) / 2;
    const int fy = yFirstSmaller ? r.h / 2 : (r.h + 1) / 2;
    return {Rect{r.x, r.y, fx, fy}, Rect{r.x + fx, r.y, r.w - fx, fy},
            Rect{r.x, r.y + fy, fx, r.h - fy}, Rect{r.x + fx, r.y + fy, r.w - fx, r.h - fy}};
}

void setBands(Tree& t, int first, const std::array<Rect, 4>& q)
{
    for (int i = 0; i < 4; ++i)
        t.bands[first + i] = q[i];
}

}  // namespace

Tree buildTree(int width, int height)
{
    Tree t;
    auto& n = t.nodes;
    n[0].r = Rect{0, 0, width, height};

    const auto top = quadrants(n[0].r);
    n[1].r = top[0];
    n[2].r = top[1];
    n[3].r = top[2];
    setBands(t, 60, quadrants(top[3]));

    const auto low = quadrants(n[1].r);
    n[14].r = low[0];
    n[4].r = low[1];
    n[5].r = low[2];
    t.bands[51] = low[3];

    // Nodes 4 and 5 write their high-pass first and keep the larger low-pass
    // half in their second part, so their children are laid out that way.
    const auto c4 = quadrants(n[4].r, true, false);
    const auto c5 = quadrants(n[5].r, false, true);
    const auto c14 = quadrants(n[14].r);
    for (int i = 0; i < 4; ++i) {
        n[6 + i].r = c4[i];
        n[10 + i].r = c5[i];
        n[15 + i].r = c14[i];
    }
    const auto c15 = quadrants(n[15].r);
    n[19].r = c15[0];
    t.bands[4] = c15[1];
    t.bands[5] = c15[2];
    t.bands[6] = c15[3];
    setBands(t, 0, quadrants(n[19].r));

    setBands(t, 7, quadrants(n[16].r));
    setBands(t, 11, quadrants(n[17].r));
    setBands(t, 15, quadrants(n[18].r));
    for (int i = 0; i < 4; ++i) {
        setBands(t, 19 + 4 * i, quadrants(n[6 + i].r));
        setBands(t, 35 + 4 * i, quadrants(n[10 + i].r));
    }
    setBands(t, 52, quadrants(n[2].r));
    setBands(t, 56, quadrants(n[3].r));

    // Splits of a band that was high-passed in a direction write their own
    // high-pass first in that direction, which keeps the subbands in order of
    // frequency.
    for (int i : {2, 4, 7, 9, 11, 13, 16, 18})
        n[i].invRows = true;
    for (int i : {3, 5, 8, 9, 12, 13, 17, 18})
        n[i].invCols = true;
    return t;
}

}  // namespace kez::wsq::detail

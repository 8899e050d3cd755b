// model_collapse.cpp - the quadric edge collapse with the link condition.
#include "tools/model/model_collapse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <queue>
#include <vector>

#include "tools/model/model_orientation.h"

namespace {

using TTriangle = std::array<int, 3>;

// The sum of squared distances from planes: the symmetric 4 x 4 matrix
// of the planes (a, b, c, d), upper triangle row by row.
struct TQuadric {
    // The order is aa, ab, ac, ad, bb, bc, bd, cc, cd, dd; AddPlane and At must walk it alike.
    double Q[10] = {};

    // n must have length 1, or the sum would hold scaled distances.
    void AddPlane(TVec3 n, double d) {
        const double v[4] = {n.X, n.Y, n.Z, d};
        int k = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i; j < 4; ++j) Q[k++] += v[i] * v[j];
    }
    void Add(const TQuadric& o) {
        for (int k = 0; k < 10; ++k) Q[k] += o.Q[k];
    }
    // Entries off the diagonal are stored once but occur twice in the full matrix, hence the
    // factor 2. The plane Z = 2 has n = (0,0,1) and d = -2; at Z = 5 the terms are 25 - 20 + 4 =
    // 9, the square of the distance 3.
    double At(TVec3 p) const {
        const double v[4] = {p.X, p.Y, p.Z, 1};
        double sum = 0;
        int k = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i; j < 4; ++j) sum += (i == j ? 1 : 2) * Q[k++] * v[i] * v[j];
        // Rounding can leave a tiny negative sum, of which Run would take the square root.
        return std::max(sum, 0.0);
    }
};

// A proposed merge of V into U at the point At. The stamps are those of the moment it was queued;
// if either vertex has changed since, the entry is stale.
struct TCandidate {
    double Cost;
    int U, V;
    uint32_t StampU, StampV;
    TVec3 At;
    // std::greater uses this to keep the cheapest candidate on top of the heap.
    bool operator>(const TCandidate& o) const { return Cost > o.Cost; }
};

// Works on the caller's mesh in place. Removed vertices and faces are only marked while collapses
// go on, so indices stay valid until Compact renumbers everything; after that the tables no longer
// fit the mesh, so Run may be called only once.
class TCollapser {
  public:
    explicit TCollapser(TMesh& mesh) : Mesh(mesh) {
        const int n = static_cast<int>(mesh.Points.size());
        Around.resize(n);
        Quadrics.resize(n);
        Stamp.assign(n, 0);
        Gone.assign(n, false);
        FaceGone.assign(mesh.Triangles.size(), false);
        Surface.resize(n);
        std::iota(Surface.begin(), Surface.end(), 0);
        for (size_t f = 0; f < mesh.Triangles.size(); ++f) {
            const TTriangle& t = mesh.Triangles[f];
            for (int c : t) Around[c].push_back(static_cast<int>(f));
            // Two joins are enough to put all three corners into one surface.
            Join(t[0], t[1]);
            Join(t[1], t[2]);
            const TVec3 normal = Cross(Sub(P(t[1]), P(t[0])), Sub(P(t[2]), P(t[0])));
            // A face without area has no normal and adds no plane, but it is already listed around
            // its corners and joined to its surface.
            if (Length(normal) == 0) continue;
            const TVec3 unit = Normalized(normal);
            for (int c : t) Quadrics[c].AddPlane(unit, -Dot(unit, P(t[0])));
        }
        SurfaceSize.assign(n, 0);
        // Counting waits until all joins are done, since only then are the roots final. No later
        // step joins surfaces.
        for (int v = 0; v < n; ++v) ++SurfaceSize[Root(v)];
        Faces = static_cast<int>(mesh.Triangles.size());
    }

    // Collapses the cheapest edges first until `target` is reached, the next one costs too much or
    // none is left. On a closed surface each collapse takes two faces, so an odd distance ends one
    // below the target: from 12 with target 11 it stops at 10.
    int Run(int target, double maxError, bool keepApart, double& error) {
        for (int v = 0; v < static_cast<int>(Mesh.Points.size()); ++v) PushEdgesOf(v);
        while (Faces > target && !Heap.empty()) {
            const TCandidate c = Heap.top();
            Heap.pop();
            // Outdated entries are not searched for in the heap but dropped when they come up.
            if (Gone[c.U] || Gone[c.V] || Stamp[c.U] != c.StampU || Stamp[c.V] != c.StampV)
                continue;
            // All remaining entries cost at least as much, so the search can end. The root of the
            // summed squares is never less than the distance to any single plane in the sum.
            if (std::sqrt(c.Cost) > maxError) break;
            // Allowed is asked again because the surface may have shrunk elsewhere since the edge
            // was queued. Crosses scans the whole mesh, so it is left until a candidate comes up.
            // A refused edge returns only when a collapse nearby queues it again.
            if (!Allowed(c.U, c.V, c.At) || (keepApart && Crosses(c.U, c.V, c.At))) continue;
            error = std::max(error, std::sqrt(c.Cost));
            Collapse(c.U, c.V, c.At);
        }
        Compact();
        return Faces;
    }

  private:
    TVec3 P(int v) const { return Mesh.Points[v]; }
    int Root(int v) {
        while (Surface[v] != v) v = Surface[v] = Surface[Surface[v]];
        return v;
    }
    void Join(int a, int b) { Surface[Root(a)] = Root(b); }

    // The result is sorted and free of duplicates, as set_intersection and binary_search in
    // Allowed require.
    std::vector<int> Neighbours(int v) const {
        std::vector<int> out;
        for (int f : Around[v])
            if (!FaceGone[f])
                for (int w : Mesh.Triangles[f])
                    if (w != v) out.push_back(w);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    // Whether moving u and v together to `at` keeps the surface closed,
    // unfolded and at least a tetrahedron.
    bool Allowed(int u, int v, TVec3 at) {
        // A tetrahedron has 4 vertices, and one fewer can't enclose a volume.
        if (SurfaceSize[Root(u)] <= 4) return false;
        const std::vector<int> nu = Neighbours(u), nv = Neighbours(v);
        std::vector<int> common;
        std::set_intersection(nu.begin(), nu.end(), nv.begin(), nv.end(),
                              std::back_inserter(common));
        // The link condition: the ends of an edge may share only the two corners opposite it. A
        // third common neighbour would leave the surface pinched after the merge.
        if (common.size() != 2 || !std::binary_search(nu.begin(), nu.end(), v)) return false;
        for (int end : {u, v})
            for (int f : Around[end]) {
                if (FaceGone[f]) continue;
                const TTriangle& t = Mesh.Triangles[f];
                const bool both =
                    std::count(t.begin(), t.end(), u) + std::count(t.begin(), t.end(), v) == 2;
                // Faces on the edge itself vanish in the collapse, so their shape doesn't matter.
                if (both) continue;
                TVec3 q[3];
                for (int c = 0; c < 3; ++c) q[c] = t[c] == end ? at : P(t[c]);
                const TVec3 before = Cross(Sub(P(t[1]), P(t[0])), Sub(P(t[2]), P(t[0])));
                const TVec3 after = Cross(Sub(q[1], q[0]), Sub(q[2], q[0]));
                const double la = Length(after), lb = Length(before);
                // Refuses a face that shrinks to nothing or whose normal turns by more than about
                // 84 degrees (cosine 0.1). A face that had no area before is refused too, as both
                // sides of the second test are then 0; the negated first test also catches NaN.
                if (!(la > 1e-12 * lb) || Dot(before, after) <= 0.1 * la * lb) return false;
            }
        return true;
    }

    // Whether the faces around u and v, moved as the collapse to `at` moves
    // them, would pass through another face.
    bool Crosses(int u, int v, TVec3 at) {
        std::vector<int> moved;
        for (int end : {u, v})
            for (int f : Around[end])
                if (!FaceGone[f]) moved.push_back(f);
        // Sorted for the binary search below, which keeps the moved faces from being tested
        // against each other.
        std::sort(moved.begin(), moved.end());
        moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
        for (int f : moved) {
            TTriangle t = Mesh.Triangles[f];
            if (std::count(t.begin(), t.end(), u) && std::count(t.begin(), t.end(), v)) continue;
            TVec3 a[3], lo, hi;
            for (int c = 0; c < 3; ++c) {
                // Only the copy `t` is changed: it gets the corners that the face would have after
                // the collapse.
                if (t[c] == v) t[c] = u;
                a[c] = t[c] == u ? at : P(t[c]);
            }
            lo = hi = a[0];
            for (const TVec3& p : a) {
                lo = {std::min(lo.X, p.X), std::min(lo.Y, p.Y), std::min(lo.Z, p.Z)};
                hi = {std::max(hi.X, p.X), std::max(hi.Y, p.Y), std::max(hi.Z, p.Z)};
            }
            for (size_t g = 0; g < Mesh.Triangles.size(); ++g) {
                if (FaceGone[g] ||
                    std::binary_search(moved.begin(), moved.end(), static_cast<int>(g)))
                    continue;
                const TTriangle& o = Mesh.Triangles[g];
                bool shared = false, apart = false;
                TVec3 b[3];
                for (int c = 0; c < 3; ++c) {
                    shared = shared || std::count(t.begin(), t.end(), o[c]);
                    b[c] = P(o[c]);
                }
                if (shared) continue;
                const double minX = std::min({b[0].X, b[1].X, b[2].X}),
                             maxX = std::max({b[0].X, b[1].X, b[2].X});
                const double minY = std::min({b[0].Y, b[1].Y, b[2].Y}),
                             maxY = std::max({b[0].Y, b[1].Y, b[2].Y});
                const double minZ = std::min({b[0].Z, b[1].Z, b[2].Z}),
                             maxZ = std::max({b[0].Z, b[1].Z, b[2].Z});
                // A cheap test of the bounding boxes before the exact one. Boxes that merely touch
                // are not apart.
                apart = minX > hi.X || maxX < lo.X || minY > hi.Y || maxY < lo.Y || minZ > hi.Z ||
                        maxZ < lo.Z;
                if (!apart && TrianglesCross(a, b)) return true;
            }
        }
        return false;
    }

    // Queues the edge with the cheapest permitted of three places: either end or the middle. On a
    // tie the earlier one stays, so in a flat region, where all cost 0, u doesn't move. If none is
    // permitted, nothing is queued.
    void PushEdge(int u, int v) {
        TQuadric q = Quadrics[u];
        q.Add(Quadrics[v]);
        const TVec3 spots[3] = {P(u), P(v), Scale(Add(P(u), P(v)), 0.5)};
        bool found = false;
        TCandidate best{};
        for (const TVec3& at : spots) {
            const double cost = q.At(at);
            if ((!found || cost < best.Cost) && Allowed(u, v, at)) {
                best = {cost, u, v, Stamp[u], Stamp[v], at};
                found = true;
            }
        }
        if (found) Heap.push(best);
    }

    void PushEdgesOf(int v) {
        // v < w lets each edge in once when Run goes through all vertices.
        for (int w : Neighbours(v))
            if (v < w) PushEdge(v, w);
    }

    // Merges v into u, which keeps its index and name. Faces holding both are dropped, and the
    // others of v are handed to u.
    void Collapse(int u, int v, TVec3 at) {
        for (int f : Around[v]) {
            if (FaceGone[f]) continue;
            TTriangle& t = Mesh.Triangles[f];
            if (std::count(t.begin(), t.end(), u)) {
                FaceGone[f] = true;
                --Faces;
                continue;
            }
            for (int& c : t)
                if (c == v) c = u;
            Around[u].push_back(f);
        }
        Gone[v] = true;
        --SurfaceSize[Root(u)];
        Mesh.Points[u] = at;
        // The planes of both vertices add up, so later costs still measure the distance from the
        // original faces and not from the already simplified ones.
        Quadrics[u].Add(Quadrics[v]);
        const std::vector<int> near = Neighbours(u);
        ++Stamp[u];
        // The neighbours' faces have changed shape too, so their queued edges must lapse. The
        // stamps rise before the pushes below, or the new entries would be stale at once.
        for (int w : near) ++Stamp[w];
        // Raising a neighbour's stamp voided all of its edges, even those leading away from u, so
        // all are queued again. An edge between two neighbours goes in twice, which does no harm,
        // since a collapse of one makes the other stale.
        for (int w : near)
            for (int x : Neighbours(w)) PushEdge(std::min(w, x), std::max(w, x));
    }

    // Drops what is marked and renumbers the corners. Points, names and faces keep their relative
    // order, so Names needs an entry for every point.
    void Compact() {
        std::vector<TTriangle> kept;
        for (size_t f = 0; f < Mesh.Triangles.size(); ++f)
            if (!FaceGone[f]) kept.push_back(Mesh.Triangles[f]);
        std::vector<int> to(Mesh.Points.size(), -1);
        std::vector<TVec3> points;
        std::vector<std::string> names;
        for (size_t v = 0; v < Mesh.Points.size(); ++v)
            if (!Gone[v]) {
                to[v] = static_cast<int>(points.size());
                points.push_back(Mesh.Points[v]);
                names.push_back(Mesh.Names[v]);
            }
        for (TTriangle& t : kept)
            for (int& c : t) c = to[c];
        Mesh.Points = std::move(points);
        Mesh.Names = std::move(names);
        Mesh.Triangles = std::move(kept);
    }

    TMesh& Mesh;
    std::vector<std::vector<int>> Around;  // faces at each vertex, some gone
    std::vector<TQuadric> Quadrics;
    std::vector<uint32_t> Stamp;  // changes whenever a vertex's neighbourhood does
    std::vector<bool> Gone, FaceGone;
    // Surface holds the union-find parents. SurfaceSize counts the remaining vertices and holds
    // good only at a root, which may itself be a vertex already gone.
    std::vector<int> Surface, SurfaceSize;
    std::priority_queue<TCandidate, std::vector<TCandidate>, std::greater<>> Heap;
    int Faces = 0;
};

}  // namespace

// Returns the number of faces left, which stays above `faces` when the error limit or the shape of
// the mesh stops the work. `error` becomes the largest cost accepted, as a square root, or 0 if
// nothing was collapsed.
int CollapseEdges(TMesh& mesh, int faces, double maxError, double& error, bool keepApart) {
    error = 0;
    TCollapser collapser(mesh);
    return collapser.Run(faces, maxError, keepApart, error);
}

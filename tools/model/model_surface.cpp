// model_surface.cpp - welding a triangle soup into closed surfaces wound
// outward, the count plan, refinement and padding.
#include "tools/model/model_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/demo/model.h"
#include "tools/model/model_orientation.h"

namespace {

using TTriangle = std::array<int, 3>;

// Points closer than this fraction of the box's diagonal are one point: a
// shared corner that the file gives twice, rounded two ways.
constexpr double kWeldTolerance = 1e-5;

struct TUnion {
    std::vector<int> Parent;
    explicit TUnion(int n) : Parent(n) { std::iota(Parent.begin(), Parent.end(), 0); }
    int Find(int i) {
        while (Parent[i] != i) i = Parent[i] = Parent[Parent[i]];
        return i;
    }
    void Join(int a, int b) { Parent[Find(a)] = Find(b); }
};

uint64_t EdgeKey(int a, int b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}
uint64_t UndirectedKey(int a, int b) { return a < b ? EdgeKey(a, b) : EdgeKey(b, a); }

std::string Count(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Joins the points that lie within `tolerance` of a point before them; the
// first point's name stays. The points go into cells of that size, so the
// candidates are in the 27 cells around a point.
void Weld(TMesh& mesh, double tolerance) {
    struct TCellHash {
        size_t operator()(const std::array<int64_t, 3>& k) const {
            return std::hash<int64_t>()(k[0] * 73856093 ^ k[1] * 19349663 ^ k[2] * 83492791);
        }
    };
    std::unordered_map<std::array<int64_t, 3>, std::vector<int>, TCellHash> cells;
    auto cellOf = [&](TVec3 p) {
        if (!(tolerance > 0)) return std::array<int64_t, 3>{0, 0, 0};
        return std::array<int64_t, 3>{static_cast<int64_t>(std::floor(p.X / tolerance)),
                                      static_cast<int64_t>(std::floor(p.Y / tolerance)),
                                      static_cast<int64_t>(std::floor(p.Z / tolerance))};
    };
    std::vector<int> to(mesh.Points.size());
    TMesh welded;
    for (size_t i = 0; i < mesh.Points.size(); ++i) {
        const TVec3 p = mesh.Points[i];
        const std::array<int64_t, 3> cell = cellOf(p);
        int found = -1;
        for (int dx = -1; dx <= 1 && found < 0; ++dx)
            for (int dy = -1; dy <= 1 && found < 0; ++dy)
                for (int dz = -1; dz <= 1 && found < 0; ++dz) {
                    const auto at = cells.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
                    if (at == cells.end()) continue;
                    for (int w : at->second)
                        if (Length(Sub(welded.Points[w], p)) <= tolerance) {
                            found = w;
                            break;
                        }
                }
        if (found < 0) {
            found = static_cast<int>(welded.Points.size());
            welded.Points.push_back(p);
            welded.Names.push_back(mesh.Names[i]);
            cells[cell].push_back(found);
        }
        to[i] = found;
    }
    for (const TTriangle& t : mesh.Triangles)
        welded.Triangles.push_back({to[t[0]], to[t[1]], to[t[2]]});
    mesh = std::move(welded);
}

// Drops faces with a corner twice or with collinear corners, and faces on
// the corners of another: one of those wound alike stays, and a pair wound
// against each other (both sides of a sheet) goes.
void DropDegenerate(TMesh& mesh, TCleanUp& cleanUp) {
    std::vector<TTriangle> kept;
    for (const TTriangle& t : mesh.Triangles) {
        const TVec3 a = mesh.Points[t[0]];
        const TVec3 n = Cross(Sub(mesh.Points[t[1]], a), Sub(mesh.Points[t[2]], a));
        if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0] || (n.X == 0 && n.Y == 0 && n.Z == 0))
            ++cleanUp.DegenerateFaces;
        else
            kept.push_back(t);
    }
    // Faces by their corners in ascending order; the rotation that starts at
    // the smallest corner tells the winding.
    std::map<TTriangle, std::vector<int>> byCorners;
    for (size_t f = 0; f < kept.size(); ++f) {
        TTriangle s = kept[f];
        std::sort(s.begin(), s.end());
        byCorners[s].push_back(static_cast<int>(f));
    }
    std::vector<bool> keep(kept.size(), true);
    for (const auto& [corners, faces] : byCorners) {
        if (faces.size() == 1) continue;
        auto ascending = [&](int f) {
            const TTriangle& t = kept[f];
            const int first = static_cast<int>(std::min_element(t.begin(), t.end()) - t.begin());
            return t[(first + 1) % 3] < t[(first + 2) % 3];
        };
        const bool firstAscending = ascending(faces[0]);
        const bool mixed = std::any_of(faces.begin(), faces.end(),
                                       [&](int f) { return ascending(f) != firstAscending; });
        for (size_t i = mixed ? 0 : 1; i < faces.size(); ++i) keep[faces[i]] = false;
        cleanUp.RepeatedFaces += static_cast<int>(faces.size() - (mixed ? 0 : 1));
    }
    mesh.Triangles.clear();
    for (size_t f = 0; f < kept.size(); ++f)
        if (keep[f]) mesh.Triangles.push_back(kept[f]);
}

// The faces on each undirected edge.
std::unordered_map<uint64_t, std::vector<int>> EdgeFaces(const TMesh& mesh) {
    std::unordered_map<uint64_t, std::vector<int>> edges;
    for (size_t f = 0; f < mesh.Triangles.size(); ++f) {
        const TTriangle& t = mesh.Triangles[f];
        for (int c = 0; c < 3; ++c)
            edges[UndirectedKey(t[c], t[(c + 1) % 3])].push_back(static_cast<int>(f));
    }
    return edges;
}

// True when face `f` runs the edge a -> b.
bool Runs(const TTriangle& t, int a, int b) {
    for (int c = 0; c < 3; ++c)
        if (t[c] == a && t[(c + 1) % 3] == b) return true;
    return false;
}

void Flip(TTriangle& t) { std::swap(t[1], t[2]); }

// Winds every face of each connected surface like its first face, marking
// the faces it turns in `turned`; false when a surface is one-sided.
bool WindConsistently(TMesh& mesh, const std::unordered_map<uint64_t, std::vector<int>>& edges,
                      std::vector<bool>& turned) {
    const int n = static_cast<int>(mesh.Triangles.size());
    std::vector<char> seen(n, 0);
    std::vector<int> queue;
    for (int start = 0; start < n; ++start) {
        if (seen[start]) continue;
        seen[start] = 1;
        queue.assign(1, start);
        while (!queue.empty()) {
            const int f = queue.back();
            queue.pop_back();
            const TTriangle t = mesh.Triangles[f];
            for (int c = 0; c < 3; ++c) {
                const int a = t[c], b = t[(c + 1) % 3];
                for (int g : edges.at(UndirectedKey(a, b))) {
                    if (g == f) continue;
                    // The neighbour must run the edge b -> a.
                    const bool against = Runs(mesh.Triangles[g], a, b);
                    if (!seen[g]) {
                        seen[g] = 1;
                        if (against) {
                            Flip(mesh.Triangles[g]);
                            turned[g] = !turned[g];
                        }
                        queue.push_back(g);
                    } else if (against) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

// The surfaces: faces joined across their edges.
TUnion SurfacesOf(const TMesh& mesh) {
    TUnion surfaces(static_cast<int>(mesh.Triangles.size()));
    std::unordered_map<uint64_t, int> first;
    for (size_t f = 0; f < mesh.Triangles.size(); ++f) {
        const TTriangle& t = mesh.Triangles[f];
        for (int c = 0; c < 3; ++c) {
            const auto [at, added] =
                first.emplace(UndirectedKey(t[c], t[(c + 1) % 3]), static_cast<int>(f));
            if (!added) surfaces.Join(static_cast<int>(f), at->second);
        }
    }
    return surfaces;
}

// The fans of faces around each vertex: faces that share an edge at the
// vertex belong to one fan. Calls `fan(v, faces)` for every fan after the
// first of a vertex.
template <typename F>
void ForEachExtraFan(const TMesh& mesh, F fan) {
    std::vector<std::vector<int>> around(mesh.Points.size());
    for (size_t f = 0; f < mesh.Triangles.size(); ++f)
        for (int c : mesh.Triangles[f]) around[c].push_back(static_cast<int>(f));
    for (size_t v = 0; v < around.size(); ++v) {
        const std::vector<int>& faces = around[v];
        if (faces.size() < 2) continue;
        TUnion fans(static_cast<int>(faces.size()));
        std::map<int, int> byOther;  // the other end of an edge at v -> a face on it
        for (size_t i = 0; i < faces.size(); ++i)
            for (int w : mesh.Triangles[faces[i]]) {
                if (w == static_cast<int>(v)) continue;
                const auto [at, added] = byOther.emplace(w, static_cast<int>(i));
                if (!added) fans.Join(static_cast<int>(i), at->second);
            }
        std::map<int, std::vector<int>> groups;
        for (size_t i = 0; i < faces.size(); ++i)
            groups[fans.Find(static_cast<int>(i))].push_back(faces[i]);
        if (groups.size() < 2) continue;
        bool first = true;
        for (const auto& [root, members] : groups) {
            if (!first) fan(static_cast<int>(v), members);
            first = false;
        }
    }
}

// Drops the points that no face uses.
void DropUnused(TMesh& mesh) {
    std::vector<int> to(mesh.Points.size(), -1);
    TMesh used;
    for (TTriangle& t : mesh.Triangles)
        for (int& c : t) {
            if (to[c] < 0) {
                to[c] = static_cast<int>(used.Points.size());
                used.Points.push_back(mesh.Points[c]);
                used.Names.push_back(mesh.Names[c]);
            }
            c = to[c];
        }
    mesh.Points = std::move(used.Points);
    mesh.Names = std::move(used.Names);
}

// The closest point to `p` on the triangle a, b, c.
TVec3 ClosestOnTriangle(TVec3 p, TVec3 a, TVec3 b, TVec3 c) {
    const TVec3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const TVec3 bp = Sub(p, b);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return Add(a, Scale(ab, d1 / (d1 - d3)));
    const TVec3 cp = Sub(p, c);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return Add(a, Scale(ac, d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return Add(b, Scale(Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    const double denom = 1 / (va + vb + vc);
    return Add(a, Add(Scale(ab, vb * denom), Scale(ac, vc * denom)));
}

}  // namespace

bool MakeClosedSurfaces(TMesh& mesh, TCleanUp& cleanUp, std::string& error) {
    cleanUp = {};
    Weld(mesh, kWeldTolerance * BoxDiagonal(mesh));
    cleanUp.Vertices = static_cast<int>(mesh.Points.size());
    DropDegenerate(mesh, cleanUp);
    if (mesh.Triangles.empty()) {
        error = "no face is left once the degenerate ones are dropped";
        return false;
    }
    const auto edges = EdgeFaces(mesh);
    long open = 0, crowded = 0;
    for (const auto& [key, faces] : edges) {
        if (faces.size() == 1) ++open;
        if (faces.size() > 2) ++crowded;
    }
    if (crowded) {
        error = "the surface branches: " + Count(crowded, "edge is", "edges are") +
                " shared by more than two faces";
        return false;
    }
    if (open) {
        error = "the surface is not closed: " + Count(open, "edge belongs", "edges belong") +
                " to one face only (vexa shows the outside of closed surfaces)";
        return false;
    }
    std::vector<bool> turned(mesh.Triangles.size(), false);
    if (!WindConsistently(mesh, edges, turned)) {
        error = "a surface is one-sided and cannot be wound consistently";
        return false;
    }
    // A vertex where surfaces touch gets a copy for each further fan.
    std::vector<std::pair<int, std::vector<int>>> extra;
    ForEachExtraFan(mesh, [&](int v, const std::vector<int>& faces) {
        extra.push_back({v, faces});
    });
    for (const auto& [v, faces] : extra) {
        const int copy = static_cast<int>(mesh.Points.size());
        mesh.Points.push_back(mesh.Points[v]);
        mesh.Names.push_back(mesh.Names[v]);
        for (int f : faces)
            for (int& c : mesh.Triangles[f])
                if (c == v) c = copy;
        ++cleanUp.SplitVertices;
    }
    // Outward: each surface encloses a positive volume.
    TUnion surfaces = SurfacesOf(mesh);
    std::map<int, std::vector<int>> members;
    for (size_t f = 0; f < mesh.Triangles.size(); ++f)
        members[surfaces.Find(static_cast<int>(f))].push_back(static_cast<int>(f));
    const double size = BoxDiagonal(mesh);
    for (const auto& [root, faces] : members) {
        // Six times the volume, measured from a corner of the surface, which
        // keeps the sum exact enough far from the origin.
        const TVec3 origin = mesh.Points[mesh.Triangles[faces[0]][0]];
        double volume = 0;
        for (int f : faces) {
            const TTriangle& t = mesh.Triangles[f];
            volume += Dot(Sub(mesh.Points[t[0]], origin),
                          Cross(Sub(mesh.Points[t[1]], origin), Sub(mesh.Points[t[2]], origin)));
        }
        if (!(std::fabs(volume) > 1e-12 * size * size * size)) {
            error = "a closed surface of " +
                    Count(static_cast<long>(faces.size()), "face", "faces") + " encloses no volume";
            return false;
        }
        if (volume < 0)
            for (int f : faces) {
                Flip(mesh.Triangles[f]);
                turned[f] = !turned[f];
            }
    }
    cleanUp.FlippedFaces = static_cast<int>(std::count(turned.begin(), turned.end(), true));
    DropUnused(mesh);
    return true;
}

TSurfaceShape ShapeOf(const TMesh& mesh) {
    TSurfaceShape shape;
    TUnion surfaces = SurfacesOf(mesh);
    for (size_t f = 0; f < mesh.Triangles.size(); ++f)
        if (surfaces.Find(static_cast<int>(f)) == static_cast<int>(f)) ++shape.Surfaces;
    shape.EulerCharacteristic =
        static_cast<int>(mesh.Points.size()) - static_cast<int>(mesh.Triangles.size()) / 2;
    return shape;
}

bool IsClosedSurface(const TMesh& mesh) {
    if (mesh.Triangles.size() % 2) return false;
    std::unordered_map<uint64_t, int> directed;
    std::vector<bool> used(mesh.Points.size(), false);
    for (const TTriangle& t : mesh.Triangles)
        for (int c = 0; c < 3; ++c) {
            if (t[c] < 0 || t[c] >= static_cast<int>(mesh.Points.size()) || t[c] == t[(c + 1) % 3])
                return false;
            used[t[c]] = true;
            if (++directed[EdgeKey(t[c], t[(c + 1) % 3])] > 1) return false;
        }
    for (const auto& [key, count] : directed)
        if (!directed.count((key << 32) | (key >> 32))) return false;
    if (std::find(used.begin(), used.end(), false) != used.end()) return false;
    bool oneFan = true;
    ForEachExtraFan(mesh, [&](int, const std::vector<int>&) { oneFan = false; });
    return oneFan;
}

TCountPlan PlanCounts(int chi) {
    for (int v = kVertexCount; v >= 4; --v) {
        const int f = 2 * v - 2 * chi;
        if (f > kFaceCount || f < 4) continue;
        TCountPlan plan{true, v, f, kVertexCount - v, kFaceCount - f};
        // Each point face takes up to three padding vertices.
        if (3 * plan.PaddingFaces >= plan.PaddingVertices) return plan;
    }
    return {};
}

void RefineMesh(TMesh& mesh, int vertices) {
    while (static_cast<int>(mesh.Points.size()) < vertices) {
        // The longest edge, the first of equals in face order.
        double longest = -1;
        int a = -1, b = -1;
        for (const TTriangle& t : mesh.Triangles)
            for (int c = 0; c < 3; ++c) {
                const int p = t[c], q = t[(c + 1) % 3];
                const double length = Length(Sub(mesh.Points[q], mesh.Points[p]));
                if (length > longest) longest = length, a = p, b = q;
            }
        const int m = static_cast<int>(mesh.Points.size());
        mesh.Points.push_back(Scale(Add(mesh.Points[a], mesh.Points[b]), 0.5));
        mesh.Names.push_back(mesh.Names[a]);
        // Both faces on the edge, each into two on either side of the midpoint.
        const size_t faces = mesh.Triangles.size();
        for (size_t f = 0; f < faces; ++f) {
            TTriangle& t = mesh.Triangles[f];
            for (int c = 0; c < 3; ++c) {
                const int p = t[c], q = t[(c + 1) % 3], r = t[(c + 2) % 3];
                if (!((p == a && q == b) || (p == b && q == a))) continue;
                t = {p, m, r};
                mesh.Triangles.push_back({m, q, r});
                break;
            }
        }
    }
}

void PadMesh(TMesh& mesh, const TCountPlan& plan) {
    const int surface = static_cast<int>(mesh.Points.size());
    int copies = plan.PaddingVertices;
    for (int i = 0; i < plan.PaddingFaces; ++i) {
        // A point face on vertex i of the surface and up to three copies of it.
        const int on = i % surface;
        TTriangle t{on, on, on};
        for (int c = 0; c < 3 && copies > 0; ++c, --copies) {
            t[c] = static_cast<int>(mesh.Points.size());
            mesh.Points.push_back(mesh.Points[on]);
            mesh.Names.push_back("padding");
        }
        mesh.Triangles.push_back(t);
    }
}

long CrossingPairs(const TMesh& mesh) {
    // The faces go into a grid of cells twice the size of their median box;
    // two faces are tested in the one cell that holds the low corner of the
    // overlap of their boxes, so each pair once. A face much larger than
    // the cells is tested against every face instead.
    struct TBox {
        TVec3 Lo, Hi;
    };
    const int n = static_cast<int>(mesh.Triangles.size());
    if (n < 2) return 0;
    std::vector<TBox> boxes(n);
    std::vector<double> sizes(n);
    TVec3 lo = mesh.Points[mesh.Triangles[0][0]];
    for (int f = 0; f < n; ++f) {
        const TTriangle& t = mesh.Triangles[f];
        TBox& b = boxes[f];
        b.Lo = b.Hi = mesh.Points[t[0]];
        for (int c : t) {
            const TVec3 p = mesh.Points[c];
            b.Lo = {std::min(b.Lo.X, p.X), std::min(b.Lo.Y, p.Y), std::min(b.Lo.Z, p.Z)};
            b.Hi = {std::max(b.Hi.X, p.X), std::max(b.Hi.Y, p.Y), std::max(b.Hi.Z, p.Z)};
        }
        sizes[f] = std::max({b.Hi.X - b.Lo.X, b.Hi.Y - b.Lo.Y, b.Hi.Z - b.Lo.Z});
        lo = {std::min(lo.X, b.Lo.X), std::min(lo.Y, b.Lo.Y), std::min(lo.Z, b.Lo.Z)};
    }
    std::nth_element(sizes.begin(), sizes.begin() + n / 2, sizes.end());
    const double cell = sizes[n / 2] > 0 ? 2 * sizes[n / 2] : 1;
    auto cellOf = [&](TVec3 p) {
        return std::array<int64_t, 3>{static_cast<int64_t>((p.X - lo.X) / cell),
                                      static_cast<int64_t>((p.Y - lo.Y) / cell),
                                      static_cast<int64_t>((p.Z - lo.Z) / cell)};
    };
    struct TCellHash {
        size_t operator()(const std::array<int64_t, 3>& k) const {
            return std::hash<int64_t>()(k[0] * 73856093 ^ k[1] * 19349663 ^ k[2] * 83492791);
        }
    };
    auto crosses = [&](int f, int g) {
        const TBox &a = boxes[f], &b = boxes[g];
        if (a.Lo.X > b.Hi.X || b.Lo.X > a.Hi.X || a.Lo.Y > b.Hi.Y || b.Lo.Y > a.Hi.Y ||
            a.Lo.Z > b.Hi.Z || b.Lo.Z > a.Hi.Z)
            return false;
        const TTriangle &s = mesh.Triangles[f], &t = mesh.Triangles[g];
        for (int p : s)
            for (int q : t)
                if (p == q) return false;
        const TVec3 ts[3] = {mesh.Points[s[0]], mesh.Points[s[1]], mesh.Points[s[2]]};
        const TVec3 tt[3] = {mesh.Points[t[0]], mesh.Points[t[1]], mesh.Points[t[2]]};
        return TrianglesCross(ts, tt);
    };
    std::unordered_map<std::array<int64_t, 3>, std::vector<int>, TCellHash> cells;
    std::vector<int> large;
    for (int f = 0; f < n; ++f) {
        const auto a = cellOf(boxes[f].Lo), b = cellOf(boxes[f].Hi);
        if ((b[0] - a[0] + 1) * (b[1] - a[1] + 1) * (b[2] - a[2] + 1) > 512) {
            large.push_back(f);
            continue;
        }
        for (int64_t x = a[0]; x <= b[0]; ++x)
            for (int64_t y = a[1]; y <= b[1]; ++y)
                for (int64_t z = a[2]; z <= b[2]; ++z) cells[{x, y, z}].push_back(f);
    }
    long crossings = 0;
    for (const auto& [key, faces] : cells)
        for (size_t i = 0; i < faces.size(); ++i)
            for (size_t j = i + 1; j < faces.size(); ++j) {
                const TBox &a = boxes[faces[i]], &b = boxes[faces[j]];
                const TVec3 overlap{std::max(a.Lo.X, b.Lo.X), std::max(a.Lo.Y, b.Lo.Y),
                                    std::max(a.Lo.Z, b.Lo.Z)};
                if (cellOf(overlap) == key && crosses(faces[i], faces[j])) ++crossings;
            }
    std::vector<bool> isLarge(n, false);
    for (int f : large) isLarge[f] = true;
    for (int f : large)
        for (int g = 0; g < n; ++g)
            if ((!isLarge[g] || g > f) && crosses(f, g)) ++crossings;
    return crossings;
}

double LargestDistance(const TMesh& from, const TMesh& to) {
    // Each face of `to` in a ball about its centroid; a face whose ball is
    // farther than the nearest face found so far is passed over. The face
    // nearest to one point is tried first for the next.
    struct TBall {
        TVec3 Centre;
        double Radius;
    };
    std::vector<TBall> balls;
    for (const TTriangle& t : to.Triangles) {
        const TVec3 c = Scale(Add(Add(to.Points[t[0]], to.Points[t[1]]), to.Points[t[2]]), 1.0 / 3);
        double r = 0;
        for (int k : t) r = std::max(r, Length(Sub(to.Points[k], c)));
        balls.push_back({c, r});
    }
    auto squared = [&](TVec3 p, size_t f) {
        const TTriangle& t = to.Triangles[f];
        const TVec3 q = ClosestOnTriangle(p, to.Points[t[0]], to.Points[t[1]], to.Points[t[2]]);
        return Dot(Sub(q, p), Sub(q, p));
    };
    double largest = 0;
    size_t guess = 0;
    if (to.Triangles.empty()) return 0;
    for (const TVec3& p : from.Points) {
        double nearest = squared(p, guess);
        for (size_t f = 0; f < to.Triangles.size(); ++f) {
            const TVec3 d = Sub(p, balls[f].Centre);
            const double reach = std::sqrt(nearest) + balls[f].Radius;
            if (Dot(d, d) > reach * reach) continue;
            const double s = squared(p, f);
            if (s < nearest) nearest = s, guess = f;
        }
        largest = std::max(largest, nearest);
    }
    return std::sqrt(largest);
}

double BoxDiagonal(const TMesh& mesh) {
    if (mesh.Points.empty()) return 0;
    TVec3 lo = mesh.Points[0], hi = lo;
    for (const TVec3& p : mesh.Points) {
        lo = {std::min(lo.X, p.X), std::min(lo.Y, p.Y), std::min(lo.Z, p.Z)};
        hi = {std::max(hi.X, p.X), std::max(hi.Y, p.Y), std::max(hi.Z, p.Z)};
    }
    return Length(Sub(hi, lo));
}

TVec3 BoxCentre(const TMesh& mesh) {
    if (mesh.Points.empty()) return {0, 0, 0};
    TVec3 lo = mesh.Points[0], hi = lo;
    for (const TVec3& p : mesh.Points) {
        lo = {std::min(lo.X, p.X), std::min(lo.Y, p.Y), std::min(lo.Z, p.Z)};
        hi = {std::max(hi.X, p.X), std::max(hi.Y, p.Y), std::max(hi.Z, p.Z)};
    }
    return Scale(Add(lo, hi), 0.5);
}

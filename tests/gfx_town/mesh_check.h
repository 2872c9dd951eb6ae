// Helpers for reading back what a gfx::Builder holds.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/town/builder.h"

namespace town_test {

// Reads the floats 3v to 3v + 2 of the flat array; v must be below vertexCount().
inline Vector3 pos(const gfx::Builder& b, int v) {
    return Vector3{b.positions[3 * v], b.positions[3 * v + 1], b.positions[3 * v + 2]};
}
inline Vector3 nrm(const gfx::Builder& b, int v) {
    return Vector3{b.normals[3 * v], b.normals[3 * v + 1], b.normals[3 * v + 2]};
}
// Reads four bytes per vertex, in r, g, b, a order.
inline Color col(const gfx::Builder& b, int v) {
    return Color{b.colors[4 * v], b.colors[4 * v + 1], b.colors[4 * v + 2], b.colors[4 * v + 3]};
}
// Alpha is compared too, which matters because the tests read a pattern id from alpha with
// gfx::patternOf.
inline bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Starts inverted so the first add sets both corners. A Bounds with nothing added keeps lo above
// hi.
struct Bounds {
    Vector3 lo{1e30f, 1e30f, 1e30f};
    Vector3 hi{-1e30f, -1e30f, -1e30f};
    void add(Vector3 p) {
        lo = Vector3{std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = Vector3{std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
};

// Bounds of triangles [first, first + count); count -1 means to the end.
inline Bounds bounds(const gfx::Builder& b, int firstTri = 0, int count = -1) {
    Bounds r;
    // Worked: bounds(b, 12, 12) visits vertices 36 to 71, that is triangles 12 to 23. When count
    // is -1, the range runs from vertex 3 * firstTri to the last vertex.
    const int end = count < 0 ? b.vertexCount() : 3 * (firstTri + count);
    for (int v = 3 * firstTri; v < end; ++v) r.add(pos(b, v));
    return r;
}

// Finite positions, unit normals, normals agreeing with the stored winding.
inline std::string checkSane(const gfx::Builder& b, bool flatNormals = true) {
    // Each vertex takes three position floats, three normal floats and four colour bytes, so the
    // position and normal arrays must be the same size.
    if (b.positions.size() != b.normals.size() || b.positions.size() / 3 != b.colors.size() / 4)
        return "array sizes differ";
    if (b.vertexCount() % 3 != 0) return "vertex count not a multiple of 3";
    for (int v = 0; v < b.vertexCount(); ++v) {
        const Vector3 p = pos(b, v), n = nrm(b, v);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return "non-finite position at " + std::to_string(v);
        const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // The negated comparison also fails a NaN length.
        if (!(std::fabs(len - 1.0f) < 1e-4f)) return "normal not unit at " + std::to_string(v);
    }
    // Passing false skips the per-triangle checks, for meshes whose normals are not flat.
    if (!flatNormals) return "";
    for (int t = 0; t < b.triangleCount(); ++t) {
        const Vector3 a = pos(b, 3 * t), c1 = pos(b, 3 * t + 1), c2 = pos(b, 3 * t + 2);
        const Vector3 e1{c1.x - a.x, c1.y - a.y, c1.z - a.z}, e2{c2.x - a.x, c2.y - a.y, c2.z - a.z};
        // g is the cross product e1 × e2, so counterclockwise corners a, c1, c2 give the face's
        // front-side normal.
        Vector3 g{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        const float len = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
        if (len <= 0.0f) return "zero-area triangle " + std::to_string(t);
        const Vector3 n = nrm(b, 3 * t);
        // d is the cosine of the angle between the winding normal and the stored one. Requiring at
        // least 0.999 allows about 2.6 degrees.
        const float d = (g.x * n.x + g.y * n.y + g.z * n.z) / len;
        if (d < 0.999f) return "normal disagrees with winding in triangle " + std::to_string(t);
        // All three vertices must carry bit-identical normals.
        for (int k = 1; k < 3; ++k) {
            const Vector3 nk = nrm(b, 3 * t + k);
            if (nk.x != n.x || nk.y != n.y || nk.z != n.z) return "normals differ in a triangle";
        }
    }
    // An empty string means every check passed; otherwise the first failure found is returned.
    return "";
}

// Closed and facing outward: after welding positions within tol, every directed edge is
// matched by exactly one reverse edge, and each connected piece encloses positive volume.
inline std::string checkClosedOutward(const gfx::Builder& b, float tol = 1e-4f) {
    const int nv = b.vertexCount();
    std::vector<int> id(nv);
    std::vector<Vector3> welded;
    // Welding is first-match and quadratic. The tolerance applies per axis, so points within a
    // cube of side 2 * tol merge, and the result depends on vertex order.
    for (int v = 0; v < nv; ++v) {
        const Vector3 p = pos(b, v);
        int found = -1;
        for (int w = 0; w < static_cast<int>(welded.size()); ++w) {
            const Vector3 q = welded[w];
            if (std::fabs(p.x - q.x) <= tol && std::fabs(p.y - q.y) <= tol && std::fabs(p.z - q.z) <= tol) {
                found = w;
                break;
            }
        }
        if (found < 0) {
            found = static_cast<int>(welded.size());
            welded.push_back(p);
        }
        id[v] = found;
    }
    const int nt = nv / 3;
    struct E {
        int a, b, tri;
    };
    std::vector<E> edges;
    for (int t = 0; t < nt; ++t) {
        for (int k = 0; k < 3; ++k) {
            // Directed edges follow the stored winding, k to k + 1 wrapping to 0.
            const int a = id[3 * t + k], c = id[3 * t + (k + 1) % 3];
            if (a == c) return "triangle collapses when welded";
            edges.push_back({a, c, t});
        }
    }
    // Union-find over triangles that share an edge.
    std::vector<int> parent(nt);
    for (int t = 0; t < nt; ++t) parent[t] = t;
    auto root = [&](int t) {
        while (parent[t] != t) t = parent[t] = parent[parent[t]];
        return t;
    };
    // In a closed, consistently wound surface every directed edge has a reverse of equal count.
    // The search is quadratic in the number of edges.
    for (const E& e : edges) {
        int forward = 0, backward = 0, partner = -1;
        for (const E& f : edges) {
            if (f.a == e.a && f.b == e.b) ++forward;
            if (f.a == e.b && f.b == e.a) {
                ++backward;
                partner = f.tri;
            }
        }
        if (forward != backward) return "open or inconsistently wound edge";
        // Only the last reverse edge found is unioned. Other reverse edges are linked when their
        // own triangles are visited.
        if (partner >= 0) parent[root(e.tri)] = root(partner);
    }
    std::vector<double> volume(nt, 0.0);
    for (int t = 0; t < nt; ++t) {
        const Vector3 a = pos(b, 3 * t), c1 = pos(b, 3 * t + 1), c2 = pos(b, 3 * t + 2);
        // This is the signed volume of the tetrahedron formed by the origin and the triangle, a ·
        // (c1 × c2) / 6, in double. Over a closed piece these sum to the enclosed volume wherever
        // the origin lies, and the sum is positive when faces wind outward.
        const double v = (double(a.x) * (double(c1.y) * c2.z - double(c1.z) * c2.y) -
                          double(a.y) * (double(c1.x) * c2.z - double(c1.z) * c2.x) +
                          double(a.z) * (double(c1.x) * c2.y - double(c1.y) * c2.x)) / 6.0;
        volume[root(t)] += v;
    }
    for (int t = 0; t < nt; ++t) {
        // Sums are kept only at roots, so only roots are tested; a zero volume also fails.
        if (root(t) == t && !(volume[t] > 0.0)) return "a closed piece faces inward";
    }
    return "";
}

}  // namespace town_test

// Mesh generators: CPU vertex data only; GenMesh* in models.cpp upload the result.
// Every shape winds its triangles counter-clockwise seen from outside, with unit outward normals.
#include <cmath>
#include <cstdlib>

#include "internal.h"
#include "raylib.h"

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;

// One vertex as put() spreads it across the mesh's three separate arrays: 3 position floats, 3
// normal floats and 2 texcoord floats.
struct Vtx {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
};

// Allocates the arrays of an unindexed mesh of `triangles` triangles.
Mesh allocMesh(int vertexCount, int triangleCount, bool indexed) {
    // Mesh{} leaves every array that is not allocated here null, including indices when indexed is
    // false. Callers fill exactly vertexCount vertices and triangleCount * 3 indices.
    Mesh m{};
    m.vertexCount = vertexCount;
    m.triangleCount = triangleCount;
    m.vertices = (float *)MemAlloc((unsigned)(vertexCount * 3 * sizeof(float)));
    m.normals = (float *)MemAlloc((unsigned)(vertexCount * 3 * sizeof(float)));
    m.texcoords = (float *)MemAlloc((unsigned)(vertexCount * 2 * sizeof(float)));
    if (indexed) m.indices = (unsigned short *)MemAlloc((unsigned)(triangleCount * 3 * sizeof(unsigned short)));
    return m;
}

void put(Mesh &m, int i, const Vtx &v) {
    m.vertices[i * 3 + 0] = v.px;
    m.vertices[i * 3 + 1] = v.py;
    m.vertices[i * 3 + 2] = v.pz;
    m.normals[i * 3 + 0] = v.nx;
    m.normals[i * 3 + 1] = v.ny;
    m.normals[i * 3 + 2] = v.nz;
    m.texcoords[i * 2 + 0] = v.u;
    m.texcoords[i * 2 + 1] = v.v;
}

// Appends triangle (a, b, c) to an unindexed mesh.
void tri(Mesh &m, int &n, const Vtx &a, const Vtx &b, const Vtx &c) {
    // n is the running vertex slot, shared across calls. Callers size the mesh to exactly 3 *
    // triangles vertices, so n ends equal to vertexCount.
    put(m, n++, a);
    put(m, n++, b);
    put(m, n++, c);
}

}  // namespace

namespace gamelib {

// The four consecutive vertices b..b+3 of each quad become triangles (b, b+1, b+2) and (b, b+2,
// b+3); for example, quad 1 gives 4,5,6,4,6,7. The unsigned short indices limit a mesh to 65536
// vertices.
void quadIndices(unsigned short *out, int quads) {
    for (int q = 0; q < quads; q++) {
        unsigned short b = (unsigned short)(q * 4);
        unsigned short *ix = out + q * 6;
        ix[0] = b;
        ix[1] = (unsigned short)(b + 1);
        ix[2] = (unsigned short)(b + 2);
        ix[3] = b;
        ix[4] = (unsigned short)(b + 2);
        ix[5] = (unsigned short)(b + 3);
    }
}

Mesh meshCube(float width, float height, float length) {
    // Six faces, each with its own four vertices: normal n, in-plane axes u and v with u x v = n.
    struct Face {
        float n[3], u[3], v[3];
    };
    static const Face kFaces[6] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},    // front  +z
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},  // back   -z
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   // top    +y
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},   // bottom -y
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   // right  +x
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   // left   -x
    };
    static const float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float half[3] = {width * 0.5f, height * 0.5f, length * 0.5f};

    Mesh m = allocMesh(24, 12, true);
    quadIndices(m.indices, 6);
    for (int f = 0; f < 6; f++) {
        const Face &F = kFaces[f];
        for (int c = 0; c < 4; c++) {
            Vtx v{};
            float p[3];
            // Each corner is the face centre n plus or minus u and v, scaled per axis by the half
            // extents. For example, the front face corner (1, 1) gives (0+1, 0+1, 1) * half =
            // (w/2, h/2, l/2).
            for (int k = 0; k < 3; k++) p[k] = (F.n[k] + kCorner[c][0] * F.u[k] + kCorner[c][1] * F.v[k]) * half[k];
            v.px = p[0];
            v.py = p[1];
            v.pz = p[2];
            v.nx = F.n[0];
            v.ny = F.n[1];
            v.nz = F.n[2];
            // u runs along the face's u axis and v is flipped, so corner (-1, 1) maps to texcoord
            // (0, 0) and corner (1, -1) maps to (1, 1).
            v.u = (kCorner[c][0] + 1.0f) * 0.5f;
            v.v = (1.0f - kCorner[c][1]) * 0.5f;
            put(m, f * 4 + c, v);
        }
    }
    return m;
}

Mesh meshSphere(float radius, int rings, int slices) {
    if (rings < 2) rings = 2;
    if (slices < 3) slices = 3;
    // Latitude bands from the +y pole down; the two pole bands have one triangle per slice.
    auto at = [&](int i, int j) {
        // Ring i runs from 0 at the +y pole to rings at the -y pole. Slice j = slices repeats j =
        // 0 in position but has u = 1, which closes the texture seam.
        float phi = kPi * (float)i / (float)rings;
        float theta = kTwoPi * (float)j / (float)slices;
        float s = std::sin(phi);
        Vtx v{};
        v.nx = s * std::cos(theta);
        v.ny = std::cos(phi);
        v.nz = s * std::sin(theta);
        // Pole points are set exactly, so every slice meets at one point instead of at slightly
        // different sin(kPi) values.
        if (i == 0 || i == rings) {
            v.nx = 0.0f;
            v.nz = 0.0f;
            v.ny = i == 0 ? 1.0f : -1.0f;
        }
        v.px = v.nx * radius;
        v.py = v.ny * radius;
        v.pz = v.nz * radius;
        v.u = (float)j / (float)slices;
        v.v = (float)i / (float)rings;
        return v;
    };
    // Each band gives two triangles per slice, but the two pole bands give one. For example, rings
    // 2 and slices 3 give 3 * (4 - 2) = 6 triangles and 18 vertices.
    int triangles = slices * (2 * rings - 2);
    Mesh m = allocMesh(triangles * 3, triangles, false);
    int n = 0;
    for (int i = 0; i < rings; i++) {
        for (int j = 0; j < slices; j++) {
            Vtx a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            // This triangle is skipped on the last band, where b and c both sit on the -y pole.
            // The next one is skipped on the first band, where a and d both sit on the +y pole.
            if (i != rings - 1) tri(m, n, a, c, b);
            if (i != 0) tri(m, n, a, d, c);
        }
    }
    return m;
}

Mesh meshCylinder(float radius, float height, int slices) {
    if (slices < 3) slices = 3;
    // Axis +y from y = 0 to y = height, side plus both caps.
    int triangles = 4 * slices;
    Mesh m = allocMesh(triangles * 3, triangles, false);
    int n = 0;
    // Side normals are horizontal (sin theta, 0, cos theta), and v runs from 0 at the top to 1 at
    // the bottom.
    auto side = [&](int j, bool top) {
        float theta = kTwoPi * (float)j / (float)slices;
        Vtx v{};
        v.nx = std::sin(theta);
        v.nz = std::cos(theta);
        v.px = v.nx * radius;
        v.pz = v.nz * radius;
        v.py = top ? height : 0.0f;
        v.u = (float)j / (float)slices;
        v.v = top ? 0.0f : 1.0f;
        return v;
    };
    // Reuses side's rim position and maps it onto a disc in texture space centred at (0.5, 0.5).
    // It then replaces the normal with plus or minus y.
    auto cap = [&](int j, bool top) {
        Vtx v = side(j, top);
        v.u = 0.5f + 0.5f * v.nx;
        v.v = 0.5f + 0.5f * v.nz;
        v.nx = 0.0f;
        v.nz = 0.0f;
        v.ny = top ? 1.0f : -1.0f;
        return v;
    };
    Vtx topCentre{0.0f, height, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f};
    Vtx bottomCentre{0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.5f, 0.5f};
    for (int j = 0; j < slices; j++) {
        Vtx a = side(j, false), b = side(j + 1, false), c = side(j + 1, true), d = side(j, true);
        tri(m, n, a, b, c);
        tri(m, n, a, c, d);
        tri(m, n, topCentre, cap(j, true), cap(j + 1, true));
        // The bottom cap takes the rim points in reverse order from the top cap, so it winds
        // counter-clockwise seen from below.
        tri(m, n, bottomCentre, cap(j + 1, false), cap(j, false));
    }
    return m;
}

Mesh meshTorus(float radius, float size, int radSeg, int sides) {
    // radius is the tube radius as a fraction of the major radius. It is clamped to 0.1..1, so at
    // 1 the tube just reaches the centre.
    if (radius > 1.0f) radius = 1.0f;
    else if (radius < 0.1f) radius = 0.1f;
    if (radSeg < 3) radSeg = 3;
    if (sides < 3) sides = 3;
    // Ring in the x-y plane around the z axis: major radius size/2, tube radius radius*size/2;
    // `sides` segments around the ring, `radSeg` around the tube.
    const float major = size * 0.5f;
    const float tube = radius * size * 0.5f;
    auto at = [&](int i, int k) {
        float u = kTwoPi * (float)i / (float)sides;
        float w = kTwoPi * (float)k / (float)radSeg;
        float cu = std::cos(u), su = std::sin(u), cw = std::cos(w), sw = std::sin(w);
        Vtx v{};
        v.nx = cw * cu;
        v.ny = cw * su;
        v.nz = sw;
        // The position is the ring centre at angle u plus the unit normal scaled by the tube
        // radius. The normal is the direction from the ring centre and so is already unit length.
        v.px = major * cu + tube * v.nx;
        v.py = major * su + tube * v.ny;
        v.pz = tube * v.nz;
        v.u = (float)i / (float)sides;
        v.v = (float)k / (float)radSeg;
        return v;
    };
    // Two triangles per grid cell. For example, sides 3 and radSeg 3 give 18 triangles and 54
    // vertices.
    int triangles = 2 * sides * radSeg;
    Mesh m = allocMesh(triangles * 3, triangles, false);
    int n = 0;
    for (int i = 0; i < sides; i++) {
        for (int k = 0; k < radSeg; k++) {
            Vtx a = at(i, k), b = at(i + 1, k), c = at(i + 1, k + 1), d = at(i, k + 1);
            tri(m, n, a, b, c);
            tri(m, n, a, c, d);
        }
    }
    return m;
}

Mesh meshPlane(float width, float length, int resX, int resZ) {
    if (resX < 1) resX = 1;
    if (resZ < 1) resZ = 1;
    // A grid of (resX+1) * (resZ+1) shared vertices centred on the origin in the plane y = 0, all
    // facing +y. This is why it uses indices rather than repeating vertices.
    int vx = resX + 1, vz = resZ + 1;
    Mesh m = allocMesh(vx * vz, 2 * resX * resZ, true);
    for (int z = 0; z < vz; z++) {
        for (int x = 0; x < vx; x++) {
            Vtx v{};
            v.px = ((float)x / (float)resX - 0.5f) * width;
            v.pz = ((float)z / (float)resZ - 0.5f) * length;
            v.ny = 1.0f;
            v.u = (float)x / (float)resX;
            v.v = (float)z / (float)resZ;
            put(m, z * vx + x, v);
        }
    }
    unsigned short *ix = m.indices;
    for (int z = 0; z < resZ; z++) {
        for (int x = 0; x < resX; x++) {
            unsigned short a = (unsigned short)(z * vx + x);
            unsigned short b = (unsigned short)((z + 1) * vx + x);
            unsigned short c = (unsigned short)((z + 1) * vx + x + 1);
            // Corners a and d lie on row z, and b and c on row z+1, giving triangles (a, b, c) and
            // (a, c, d). With resX 1, cell 0 uses 0,2,3 and 0,3,1.
            unsigned short d = (unsigned short)(z * vx + x + 1);
            *ix++ = a;
            *ix++ = b;
            *ix++ = c;
            *ix++ = a;
            *ix++ = c;
            *ix++ = d;
        }
    }
    return m;
}

// Frees every CPU-side array and nulls each pointer, so a repeated call frees nothing. The counts
// and any other fields are left as they were.
void freeMeshArrays(Mesh *mesh) {
    std::free(mesh->vertices);
    std::free(mesh->texcoords);
    std::free(mesh->texcoords2);
    std::free(mesh->normals);
    std::free(mesh->tangents);
    std::free(mesh->colors);
    std::free(mesh->indices);
    std::free(mesh->animVertices);
    std::free(mesh->animNormals);
    std::free(mesh->boneIds);
    std::free(mesh->boneWeights);
    std::free(mesh->boneMatrices);
    mesh->vertices = mesh->texcoords = mesh->texcoords2 = mesh->normals = mesh->tangents = nullptr;
    mesh->colors = nullptr;
    mesh->indices = nullptr;
    mesh->animVertices = mesh->animNormals = mesh->boneWeights = nullptr;
    mesh->boneIds = nullptr;
    mesh->boneMatrices = nullptr;
}

}  // namespace gamelib

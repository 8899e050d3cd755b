// mesh_files.cpp - the tests' meshes and their files.
#include "tests/support/mesh_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Turns every face of a closed mesh whose faces enclose a negative volume.
void Outward(TMesh& mesh) {
    // The sign of the volume settles the winding for the whole mesh: either every face is turned
    // or none is, so the faces must already agree with one another. Swapping corners 1 and 2
    // reverses a face and keeps its first corner.
    if (SignedVolume6(mesh.Points, mesh.Triangles) < 0)
        for (auto& t : mesh.Triangles) std::swap(t[1], t[2]);
}

// Nine significant digits are enough for a 32-bit float to come back exactly from the text; a
// double loses what lies beyond them.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// The lowest byte goes first whatever the machine's own order, as binary STL and glTF require:
// 0x01020304 becomes 04 03 02 01.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
// The value is narrowed to a float first; memcpy then takes its bit pattern without breaking the
// aliasing rules.
void PutFloat(std::string& out, double v) {
    const float f = static_cast<float>(v);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutU32(out, bits);
}

// Three bytes make 24 bits and so four digits. A last group of one or two bytes is filled up with
// zero bits and marked with two or one '=': the single byte 0x4D gives "TQ==".
std::string Base64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to an unsigned byte keeps bytes from 0x80 up from spreading their sign over the
        // other bits of n.
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

}  // namespace

TPolygonMesh Cube() {
    TPolygonMesh cube;
    // The bits of the index choose the signs: 4 for x, 2 for y, 1 for z. Point 5 is therefore (1,
    // -1, 1), and the face lists below rely on this numbering.
    for (int i = 0; i < 8; ++i)
        cube.Points.push_back({i & 4 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 1 ? 1.0 : -1.0});
    // Each square counter-clockwise seen from outside.
    cube.Faces = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    return cube;
}

TMesh Sphere(TVec3 centre, double radius, int segments, int rings) {
    TMesh mesh;
    // Takes a point of the unit sphere about the origin, then scales and moves it. A name goes in
    // with each point, so Names stays parallel to Points.
    auto add = [&](TVec3 p) {
        mesh.Points.push_back(Add(centre, Scale(p, radius)));
        mesh.Names.push_back("sphere");
    };
    add({0, 0, 1});
    for (int r = 1; r <= rings; ++r) {
        // Dividing by rings + 1 keeps the rings off the poles, which are points of their own:
        // three rings lie at 45, 90 and 135 degrees.
        const double theta = M_PI * r / (rings + 1);
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * M_PI * s / segments;
            add({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                 std::cos(theta)});
        }
    }
    add({0, 0, -1});
    const int south = 1 + segments * rings;
    // Index of point s on ring r, with rings counted from 1 because index 0 is the north pole. The
    // remainder closes the seam: with 8 segments, at(2, 8) is 9, the same point as at(2, 0).
    auto at = [&](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
    // Each segment gives one triangle at either pole and two for each gap between rings. With 8
    // segments and 3 rings that is 16 + 32 = 48 faces.
    for (int s = 0; s < segments; ++s) {
        mesh.Triangles.push_back({0, at(1, s), at(1, s + 1)});
        mesh.Triangles.push_back({south, at(rings, s + 1), at(rings, s)});
        for (int r = 1; r < rings; ++r) {
            mesh.Triangles.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
            mesh.Triangles.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
        }
    }
    Outward(mesh);
    return mesh;
}

TMesh Torus(double radius, double tube, int segments, int sides) {
    TMesh mesh;
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            const double u = 2 * M_PI * i / segments, v = 2 * M_PI * j / sides;
            // Distance from the z axis: radius + tube on the outer side, radius - tube on the
            // inner one.
            const double r = radius + tube * std::cos(v);
            mesh.Points.push_back({r * std::cos(u), r * std::sin(u), tube * std::sin(v)});
            mesh.Names.push_back("torus");
        }
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            // Corners of one square of the grid, where point (i, j) has index i * sides + j. Both
            // directions wrap round, so the surface has no border: with 4 segments and 3 sides,
            // the last square has a = 11, b = 2, c = 0 and d = 9.
            const int a = i * sides + j, b = ((i + 1) % segments) * sides + j;
            const int c = ((i + 1) % segments) * sides + (j + 1) % sides,
                      d = i * sides + (j + 1) % sides;
            mesh.Triangles.push_back({a, b, c});
            mesh.Triangles.push_back({a, c, d});
        }
    Outward(mesh);
    return mesh;
}

TMesh Bipyramid() {
    TMesh mesh;
    for (int k = 0; k < 6; ++k)
        mesh.Points.push_back({std::cos(M_PI * k / 3), std::sin(M_PI * k / 3), 0});
    // The two tips follow the hexagon's points 0 to 5, so they are 6 and 7 in the faces below.
    mesh.Points.push_back({0, 0, 1.5});
    mesh.Points.push_back({0, 0, -1.5});
    mesh.Names.assign(8, "bipyramid");
    for (int k = 0; k < 6; ++k) {
        mesh.Triangles.push_back({k, (k + 1) % 6, 6});
        // The lower face runs along the shared hexagon edge in the opposite direction to the upper
        // one, which keeps the winding consistent across that edge.
        mesh.Triangles.push_back({(k + 1) % 6, k, 7});
    }
    Outward(mesh);
    return mesh;
}

TMesh Spring() {
    std::vector<TVec3> curve;
    // 100 points a turn. The last one stops a step short of five turns, at height 0.3 * 4.99 =
    // 1.497.
    for (int i = 0; i < 500; ++i) {
        const double t = 5 * 2 * M_PI * i / 500;
        curve.push_back({std::cos(t), std::sin(t), 0.3 * t / (2 * M_PI)});
    }
    // The way back runs from near (1, 0, 1.5) down to near (1, 0, 0), where the coil began, and at
    // half way it is at (1.8, -0.35, 0.75), outside the coil's radius of 1. Starting at 1 and
    // stopping before 120 leaves out both ends, since the last would repeat the curve's first
    // point. The curve has 500 + 119 = 619 points, each giving 10 of the mesh's 6190.
    for (int i = 1; i < 120; ++i) {
        const double s = i / 120.0;
        curve.push_back(
            {1 + 0.8 * std::sqrt(std::sin(M_PI * s)), -0.35 * std::sin(M_PI * s), 1.5 * (1 - s)});
    }
    return Tube(curve, 10, 0.07, "spring");
}

TMesh Tetrahedra(int count) {
    TMesh mesh;
    for (int i = 0; i < count; ++i) {
        // Index of this tetrahedron's first point; its faces count from there, so no two
        // tetrahedra share a point.
        const int base = static_cast<int>(mesh.Points.size());
        const double x = 2.0 * i;
        for (TVec3 p : {TVec3{0, 0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, TVec3{0, 0, 1}}) {
            mesh.Points.push_back({x + p.X, p.Y, p.Z});
            mesh.Names.push_back("tetrahedron");
        }
        // These faces are already wound outward: {0, 2, 1}, the one in the plane z = 0, has its
        // normal along -z.
        for (std::array<int, 3> t : {std::array<int, 3>{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}})
            mesh.Triangles.push_back({base + t[0], base + t[1], base + t[2]});
    }
    return mesh;
}

TPolygonMesh Inverted(TPolygonMesh mesh) {
    // Reversing also changes which corner comes first, so Triangulated may cut the face along its
    // other diagonal: {0, 1, 3, 2} becomes {2, 3, 1, 0}, cut from 2 to 1 instead of from 0 to 3.
    for (auto& face : mesh.Faces) std::reverse(face.begin(), face.end());
    return mesh;
}

TPolygonMesh AsPolygons(const TMesh& mesh) {
    TPolygonMesh out;
    out.Points = mesh.Points;
    for (const auto& t : mesh.Triangles) out.Faces.push_back({t[0], t[1], t[2]});
    return out;
}

TMesh Triangulated(const TPolygonMesh& polygons) {
    TMesh mesh;
    mesh.Points = polygons.Points;
    mesh.Names.assign(mesh.Points.size(), "");
    // The square {0, 1, 3, 2} becomes {0, 1, 3} and {0, 3, 2}, with the winding kept. A fan covers
    // a convex face exactly; a face with fewer than three corners gives nothing.
    for (const auto& face : polygons.Faces)
        for (size_t c = 1; c + 1 < face.size(); ++c)
            mesh.Triangles.push_back({face[0], face[c], face[c + 1]});
    return mesh;
}

std::string ObjText(const TPolygonMesh& mesh, const std::string& name) {
    std::string out;
    if (!name.empty()) out.append("o ").append(name).append("\n");
    for (const TVec3& p : mesh.Points)
        out += "v " + Number(p.X) + " " + Number(p.Y) + " " + Number(p.Z) + "\n";
    for (const auto& face : mesh.Faces) {
        out += "f";
        // OBJ counts points from 1, so the cube's first face reads "f 1 2 4 3".
        for (int c : face) out.append(" ").append(std::to_string(c + 1));
        out += "\n";
    }
    return out;
}

std::string BinaryStl(const TMesh& mesh) {
    // The header is 80 bytes whose content is free, but it should not begin with "solid", the mark
    // of an ASCII STL. With the count and 50 bytes a triangle, 12 triangles take 84 + 600 = 684
    // bytes.
    std::string out(80, ' ');
    PutU32(out, static_cast<uint32_t>(mesh.Triangles.size()));
    for (const auto& t : mesh.Triangles) {
        // The normal follows from the winding by the right-hand rule, so turning a face turns its
        // normal too.
        const TVec3 n = Normalized(Cross(Sub(mesh.Points[t[1]], mesh.Points[t[0]]),
                                         Sub(mesh.Points[t[2]], mesh.Points[t[0]])));
        for (double v : {n.X, n.Y, n.Z}) PutFloat(out, v);
        for (int c : t)
            for (double v : {mesh.Points[c].X, mesh.Points[c].Y, mesh.Points[c].Z})
                PutFloat(out, v);
        PutU16(out, 0);
    }
    return out;
}

namespace {

// The body that ASCII PLY and OFF share: a line "x y z" for each point,
// then "3 a b c" for each triangle (0-based).
std::string PointAndTriangleLines(const TMesh& mesh) {
    std::string out;
    for (const TVec3& p : mesh.Points)
        out += Number(p.X) + " " + Number(p.Y) + " " + Number(p.Z) + "\n";
    for (const auto& t : mesh.Triangles)
        out += "3 " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " +
               std::to_string(t[2]) + "\n";
    return out;
}

}  // namespace

std::string AsciiPly(const TMesh& mesh) {
    // The counts must match the lines that follow, because a reader relies on them to tell points
    // from faces. The "3" that starts each face line is the list's uchar length.
    std::string out = "ply\nformat ascii 1.0\nelement vertex " +
                      std::to_string(mesh.Points.size()) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                      std::to_string(mesh.Triangles.size()) +
                      "\nproperty list uchar int vertex_indices\nend_header\n";
    return out + PointAndTriangleLines(mesh);
}

std::string OffText(const TMesh& mesh) {
    // The third count is that of the edges, which readers commonly ignore.
    std::string out = "OFF\n" + std::to_string(mesh.Points.size()) + " " +
                      std::to_string(mesh.Triangles.size()) + " 0\n";
    return out + PointAndTriangleLines(mesh);
}

std::string GltfText(const std::vector<TGltfObject>& objects) {
    std::string buffer, nodes, meshes, accessors, views, sceneNodes;
    // Views are added in pairs for each object, positions and then indices, so object k owns views
    // 2k and 2k + 1.
    auto view = [&](size_t offset, size_t length) {
        views += std::string(views.empty() ? "" : ",") +
                 "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                 ",\"byteLength\":" + std::to_string(length) + "}";
    };
    int accessor = 0;
    for (size_t k = 0; k < objects.size(); ++k) {
        const TGltfObject& o = objects[k];
        // The bounds start from the first point, so each object's mesh needs at least one.
        TVec3 lo = o.Mesh.Points[0], hi = lo;
        const size_t positions = buffer.size();
        for (const TVec3& p : o.Mesh.Points) {
            for (double v : {p.X, p.Y, p.Z}) PutFloat(buffer, v);
            lo = {std::min(lo.X, p.X), std::min(lo.Y, p.Y), std::min(lo.Z, p.Z)};
            hi = {std::max(hi.X, p.X), std::max(hi.Y, p.Y), std::max(hi.Z, p.Z)};
        }
        view(positions, buffer.size() - positions);
        // Everything put into the buffer is four bytes long, so each offset is a multiple of 4, as
        // glTF's alignment rule asks.
        const size_t indices = buffer.size();
        for (const auto& t : o.Mesh.Triangles)
            for (int c : t) PutU32(buffer, static_cast<uint32_t>(c));
        view(indices, buffer.size() - indices);
        // glTF's bounds are those of the floats in the buffer.
        auto f = [](double v) { return Number(static_cast<float>(v)); };
        const std::string sep = k ? "," : "";
        // The component types must agree with the bytes written above: 5126 is glTF's code for
        // floats, 5125 for unsigned 32-bit integers.
        accessors +=
            sep + "{\"bufferView\":" + std::to_string(2 * k) +
            ",\"componentType\":5126,\"count\":" + std::to_string(o.Mesh.Points.size()) +
            ",\"type\":\"VEC3\",\"min\":[" + f(lo.X) + "," + f(lo.Y) + "," + f(lo.Z) +
            "],\"max\":[" + f(hi.X) + "," + f(hi.Y) + "," + f(hi.Z) + "]}," +
            "{\"bufferView\":" + std::to_string(2 * k + 1) +
            ",\"componentType\":5125,\"count\":" + std::to_string(3 * o.Mesh.Triangles.size()) +
            ",\"type\":\"SCALAR\"}";
        // The name goes into the JSON as it is, so it must hold nothing that needs escaping, such
        // as a quote.
        meshes += sep + "{\"name\":\"" + o.Name + "\",\"primitives\":[{\"attributes\":{" +
                  "\"POSITION\":" + std::to_string(accessor) +
                  "},\"indices\":" + std::to_string(accessor + 1) + "}]}";
        accessor += 2;
        nodes += sep + "{\"name\":\"" + o.Name + "\",\"mesh\":" + std::to_string(k) +
                 ",\"translation\":[" + Number(o.Translation.X) + "," + Number(o.Translation.Y) +
                 "," + Number(o.Translation.Z) + "],\"scale\":[" + Number(o.Scale) + "," +
                 Number(o.Scale) + "," + Number(o.Scale) + "]}";
        sceneNodes += sep + std::to_string(k);
    }
    // The buffer's byteLength counts the raw bytes, not the longer base64 text.
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + sceneNodes +
           "]}],\"nodes\":[" + nodes + "],\"meshes\":[" + meshes + "],\"accessors\":[" + accessors +
           "],\"bufferViews\":[" + views +
           "],\"buffers\":[{\"byteLength\":" + std::to_string(buffer.size()) +
           ",\"uri\":\"data:application/octet-stream;base64," + Base64(buffer) + "\"}]}\n";
}

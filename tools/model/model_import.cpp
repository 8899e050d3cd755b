// model_import.cpp - a scene of assimp as one triangle soup.
#include "tools/model/model_import.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// A transform of the scene in double precision, rows of [R | t].
struct TTransform {
    // Starts as the identity, so the TTransform{} that ImportMesh hands to the root node leaves
    // that node's own transform unchanged.
    double M[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    static TTransform Of(const aiMatrix4x4& m) {
        TTransform t;
        // Indexing an aiMatrix4x4 gives a row, and only the first three are taken: the fourth is
        // treated as 0 0 0 1, so the transform is affine.
        const ai_real* rows[3] = {m[0], m[1], m[2]};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) t.M[i][j] = rows[i][j];
        return t;
    }
    // This transform after `inner`: the point goes through `inner` first.
    TTransform Then(const TTransform& inner) const {
        TTransform r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) {
                // The missing last row of `inner` is 0 0 0 1, so this transform's own shift enters
                // column 3 alone. With a scale of 2 and a shift of 5 here and a shift of 3 in
                // `inner`, the result shifts by 5 + 2 * 3 = 11.
                double sum = j == 3 ? M[i][3] : 0;
                for (int k = 0; k < 3; ++k) sum += M[i][k] * inner.M[k][j];
                r.M[i][j] = sum;
            }
        return r;
    }
    TVec3 Apply(const aiVector3D& p) const {
        // Widened before the products, so that a build of assimp with float coordinates is still
        // placed in double precision.
        const double x = p.x, y = p.y, z = p.z;
        return {M[0][0] * x + M[0][1] * y + M[0][2] * z + M[0][3],
                M[1][0] * x + M[1][1] * y + M[1][2] * z + M[1][3],
                M[2][0] * x + M[2][1] * y + M[2][2] * z + M[2][3]};
    }
};

bool Finite(TVec3 p) { return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z); }

// A name fit for the end of a vertex line: one word of at most 32 bytes.
std::string Word(const std::string& text) {
    // Bytes are judged one by one: "left arm" becomes "left_arm", and a letter of two UTF-8 bytes
    // becomes two underscores. Empty text gives an empty word, which Place takes as the sign to
    // try the next name.
    std::string word;
    for (char c : text) {
        if (word.size() == 32) break;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        word += plain ? c : '_';
    }
    return word;
}

// Walks the node tree and writes straight into the caller's mesh, report and error, so whatever
// was added before a failure stays there.
struct TPlacer {
    const aiScene* Scene;
    TMesh& Mesh;
    TImportReport& Report;
    std::string& Error;

    // Places this node's meshes, then its children's, depth first; the first bad vertex ends the
    // whole walk.
    bool Place(const aiNode* node, const TTransform& above) {
        // The node's own transform acts first and those above it after; swapping the two would
        // turn and scale about the wrong origin.
        const TTransform transform = above.Then(TTransform::Of(node->mTransformation));
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            // Several nodes may refer to one mesh, and each placing appends its own copy: 8
            // vertices placed twice add 16 points and count as 16.
            const aiMesh* m = Scene->mMeshes[node->mMeshes[i]];
            std::string name = Word(node->mName.C_Str());
            if (name.empty()) name = Word(m->mName.C_Str());
            if (name.empty()) name = "object";
            ++Report.Meshes;
            Report.Vertices += m->mNumVertices;
            // Taken before the points are appended, because face indices count from the start of
            // their own mesh: with 8 points already stored, index 2 becomes 10.
            const int base = static_cast<int>(Mesh.Points.size());
            for (unsigned v = 0; v < m->mNumVertices; ++v) {
                const aiVector3D& p = m->mVertices[v];
                const TVec3 placed = transform.Apply(p);
                // Testing the placed point as well catches a finite vertex that the transform
                // carries out of range.
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) ||
                    !Finite(placed)) {
                    const std::string meshName = m->mName.C_Str();
                    Error = "vertex " + std::to_string(v) + " of mesh " +
                            std::to_string(node->mMeshes[i]) +
                            (meshName.empty() ? "" : " (" + meshName + ")") +
                            " has a coordinate that is not a finite number";
                    return false;
                }
                Mesh.Points.push_back(placed);
                Mesh.Names.push_back(name);
            }
            for (unsigned f = 0; f < m->mNumFaces; ++f) {
                const aiFace& face = m->mFaces[f];
                // Polygons are already cut into triangles, so what has another count is a point or
                // a line. Its vertices were appended above and stay in the mesh, used by no
                // triangle.
                if (face.mNumIndices != 3) {
                    ++Report.PointsAndLines;
                    continue;
                }
                std::array<int, 3> t;
                for (int c = 0; c < 3; ++c) t[c] = base + static_cast<int>(face.mIndices[c]);
                Mesh.Triangles.push_back(t);
                ++Report.Triangles;
            }
        }
        for (unsigned c = 0; c < node->mNumChildren; ++c)
            if (!Place(node->mChildren[c], transform)) return false;
        return true;
    }
};

}  // namespace

TImportStatus ImportMesh(const std::string& path, TMesh& mesh, TImportReport& report,
                         std::string& error) {
    mesh = {};
    report = {};
    {
        // Opening the file first gives the system's own reason in errno. A directory may open as a
        // stream without an error, so stat finds it and EISDIR supplies the text.
        struct stat s;
        std::ifstream probe(path, std::ios::binary);
        if (!probe || stat(path.c_str(), &s) != 0 || S_ISDIR(s.st_mode)) {
            error = std::string("cannot read it: ") + std::strerror(probe ? EISDIR : errno);
            return TImportStatus::kUnreadable;
        }
    }
    // The importer owns the scene and frees it on return, so Place copies all that the mesh keeps.
    Assimp::Importer importer;
    // SortByPType splits a mesh of mixed primitives by kind, so one mesh of the file can count as
    // several in the report.
    const aiScene* scene = importer.ReadFile(
        path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType);
    if (!scene) {
        error = std::string("assimp cannot read it: ") + importer.GetErrorString();
        return TImportStatus::kUnreadable;
    }
    if (!scene->mRootNode || scene->mNumMeshes == 0) {
        error = "it holds no mesh";
        return TImportStatus::kNoMesh;
    }
    TPlacer placer{scene, mesh, report, error};
    if (!placer.Place(scene->mRootNode, TTransform{})) return TImportStatus::kNoMesh;
    // Reached when the nodes place none of the scene's meshes, or only empty ones.
    if (report.Vertices == 0) {
        error = "it holds no vertices";
        return TImportStatus::kNoMesh;
    }
    if (report.Triangles == 0) {
        error = "it holds " + std::to_string(report.Vertices) + " vertices but no faces";
        return TImportStatus::kNoMesh;
    }
    return TImportStatus::kRead;
}

// Y3D loading cost: a generated file of twenty 3,000-vertex meshes and a
// skinned model on a 60-bone skeleton (its skin 3,000 vertices with four
// influences each), read, parsed and built by the container's load step.
// Prints the file size and the milliseconds of one load, averaged over the runs.
// Usage: bench_y3dload [runs=20]

#include "bench/benchargs.h"
#include "engine/core/y3dconvert.h"
#include "engine/core/y3dfile.h"
#include "engine/core/y3dfile.pb.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/filesystem.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace ZB50;

namespace {

// The check in main expects kMeshes + 1 mesh items, the extra one coming from the skin.
constexpr int kMeshes = 20;
constexpr int kVertices = 3000;
constexpr int kBones = 60;
constexpr int kInfluences = 4;

// The indices run 0 to 2999 in order, so read in threes they form 1,000 triangles sharing no
// vertex. The generator comes by reference, so each mesh continues the sequence and gets different
// coordinates.
void FillMesh(ZbProtoBuf::Mesh& mesh, const std::string& name, std::mt19937& random) {
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    mesh.set_name(name);
    mesh.set_vertex_type(ZbProtoBuf::Vertex::POSITION_NORMAL_UV);
    for (int i = 0; i < kVertices; ++i) {
        ZbProtoBuf::Vertex* v = mesh.add_vertices();
        WriteVec3(TVec3(coordinate(random), coordinate(random), coordinate(random)), *v->mutable_position());
        WriteVec3(TVec3(0, 0, 1), *v->mutable_normal());
        WriteVec2(coordinate(random), coordinate(random), *v->mutable_uv());
        mesh.add_indices(static_cast<std::uint32_t>(i));
    }
}

std::string MakeFile() {
    // The fixed seed makes repeated runs of one build load the same contents, which keeps their
    // times comparable.
    std::mt19937 random(1);
    ZbProtoBuf::Y3dFile file;
    for (int m = 0; m < kMeshes; ++m)
        FillMesh(*file.add_meshes(), "mesh" + std::to_string(m), random);

    ZbProtoBuf::Skin& skin = *file.add_skins();
    skin.set_name("body");
    FillMesh(*skin.mutable_mesh(), "bodyMesh", random);
    // Both ends are included, hence kBones - 1: indices run from 0 to 59, each naming a bone added
    // further down.
    std::uniform_int_distribution<int> bone(0, kBones - 1);
    for (int i = 0; i < kVertices; ++i) {
        ZbProtoBuf::Skin::VertexSkinData& data = *skin.add_vertex_skin_data();
        for (int k = 0; k < kInfluences; ++k) {
            data.add_bone_indices(static_cast<std::uint32_t>(bone(random)));
            // Four weights of 0.25 add up to exactly 1 for each vertex.
            data.add_weights(1.0f / kInfluences);
        }
    }

    ZbProtoBuf::Model& model = *file.add_models();
    model.set_name("figure");
    ZbProtoBuf::Skeleton& skeleton = *model.mutable_skeleton();
    skeleton.set_name("rig");
    // One loop fills the skin's bone names and matrices and the skeleton's bones, so index b means
    // the same bone in all three lists.
    for (int b = 0; b < kBones; ++b) {
        const std::string name = "bone" + std::to_string(b);
        skin.add_bone_names(name);
        WriteMat4(TMat4(), *skin.add_bone_matrices());
        ZbProtoBuf::Skeleton::Bone& entry = *skeleton.add_bones();
        entry.set_name(name);
        entry.set_node_id("node" + std::to_string(b));
        // Builds a single chain, the deepest hierarchy 60 bones allow: bone 0 gets -1, for no
        // parent, and bone 59 gets 58. A parent always precedes its child.
        entry.set_parent_index(b - 1);
        WriteVec3(TVec3(0, 0.5f, 0), *entry.mutable_translation());
        // A unit quaternion holds the sine and cosine of half the angle, so this turns each bone
        // 0.1 radians about x.
        WriteVec4(TVec4(std::sin(0.05f), 0, 0, std::cos(0.05f)), *entry.mutable_rotation()->mutable_value());
    }
    ZbProtoBuf::Model::MeshData& part = *model.add_mesh_data();
    // This is the skin's name, not that of its mesh, bodyMesh.
    part.set_mesh_name("body");
    // Calling the mutable accessor is enough to mark the 3D part as present, with its fields at
    // their defaults.
    part.mutable_effect()->mutable_effect3d();
    WriteMat4(TMat4(), *model.mutable_transform());

    std::string bytes;
    file.SerializeToString(&bytes);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = BenchArg(argc, argv, 1, 20);
    const std::string bytes = MakeFile();

    // Kept so the working directory can be put back before the temporary folder is removed.
    const auto previous = std::filesystem::current_path();
    const auto folder =
        std::filesystem::temp_directory_path() / ("zb-y3dload-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder / "assets");
    std::filesystem::current_path(folder);
    int status = 0;
    {
        // The braces close the stream, and so flush the file, before anything loads it.
        std::ofstream out(folder / "assets" / "bench.y3d", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    InitFileSystem();
    TAssetManager manager;

    std::printf("y3d_bytes=%zu\n", bytes.size());
    double total = 0;
    for (int i = 0; i < runs && status == 0; ++i) {
        // A fresh container each time; the last one's items leave the cache with it.
        auto container = std::make_shared<TY3dFile>("bench.y3d");
        const auto start = std::chrono::steady_clock::now();
        // Only this call is timed; building the container and checking its items stay outside. The
        // first failed check sets status, which ends the loop and becomes the exit code.
        const bool loaded = container->Process();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!loaded || container->GetMeshItems().GetSize() != kMeshes + 1 ||
            container->GetModelItems().IsEmpty()) {
            std::printf("y3d_load_ms=failed\n");
            status = 1;
        }
    }
    if (status == 0) std::printf("y3d_load_ms=%.2f\n", total / runs);

    std::filesystem::current_path(previous);
    // With an error code, remove_all does not throw for a failed removal, and the benchmark's own
    // status stands.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status;
}

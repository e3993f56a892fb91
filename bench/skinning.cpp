// Skins a 20,000-vertex mesh with four influences per vertex on a 60-bone
// skeleton, and poses that skeleton from three blended animation instances;
// prints the milliseconds of one skinning and the microseconds of one pose
// (animation blend plus world matrices), averaged over the runs.
// Usage: bench_skinning [skin runs=50] [pose runs=2000]

#include "bench/benchargs.h"
#include "engine/core/skeletalanimation.h"
#include "engine/core/skeleton.h"
#include "engine/core/skinmesh.h"
#include "engine/platform/clock.h"
#include "engine/platform/quat.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace ZB50;

namespace {

// Builds a synthetic skeleton, mesh and set of animations in code, then times two separate loops
// over them. The factories are tied together by names: NodeId gives the key shared by skeleton
// nodes and animation channels, while the mesh lists the bone names that MakeSkeleton assigns.
// Skinning is timed first, on the skeleton as it was built, and posing afterwards, so neither
// figure contains the other's work. Fixed seeds and a clock set by hand give each run of the
// program the same input.
constexpr int kVertices = 20000;
constexpr int kBones = 60;
constexpr int kInstances = 3;
constexpr int kKeys = 30;
constexpr float kDuration = 1.0f;

TString NodeId(int i) {
    return TString::Format("node%d", i);
}

std::shared_ptr<TSkeleton> MakeSkeleton() {
    std::vector<TBone> bones;
    for (int i = 0; i < kBones; ++i) {
        // The sine and cosine take half of the turn, so 0.05 means 0.1 radian about z per bone.
        // Bone i hangs from bone i - 1, with -1 marking bone 0 as the root, so the turns add up
        // along one chain and bone 59 ends about 6 radians round.
        TMat4 local = TQuat(0.0f, 0.0f, std::sin(0.05f), std::cos(0.05f)).ToMatrix();
        local.m[1][3] = 0.5f;
        bones.emplace_back(TString::Format("bone%d", i), NodeId(i), i - 1, local);
    }
    return std::make_shared<TSkeleton>("bench", bones);
}

std::shared_ptr<TSkinMesh> MakeSkin(std::mt19937& random) {
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::uniform_int_distribution<int> bone(0, kBones - 1);
    auto vertices = std::make_unique<TVertexNormalUv[]>(kVertices);
    std::vector<TSkinVertex> skin(kVertices);
    std::vector<std::uint16_t> indices;
    for (int i = 0; i < kVertices; ++i) {
        vertices[i].x = coordinate(random);
        vertices[i].y = coordinate(random);
        vertices[i].z = coordinate(random);
        vertices[i].nz = 1.0f;
        // Bones are drawn independently, so a vertex may name the same bone twice. The weights
        // have to sum to 1, which four influences of 0.25 do.
        for (int k = 0; k < kSkinInfluences; ++k) {
            skin[i].bones[k] = static_cast<std::uint16_t>(bone(random));
            skin[i].weights[k] = 0.25f;
        }
        // Indices are 16 bits wide. At 20,000 vertices the remainder changes nothing; beyond
        // 65,536 it would start again at 0.
        indices.push_back(static_cast<std::uint16_t>(i % 65536));
    }
    const auto inner =
        std::make_shared<TMeshImpl>("benchMesh", std::move(vertices), kVertices, indices, kPrimPointList);
    std::vector<TMat4> binds(kBones);
    std::vector<TString> names;
    for (int i = 0; i < kBones; ++i)
        names.push_back(TString::Format("bone%d", i));
    return std::make_shared<TSkinMesh>("benchSkin", inner, skin, binds, names);
}

std::shared_ptr<TSkeletalAnimation> MakeAnimation(int seed) {
    std::vector<TSkeletalAnimation::TChannel> channels(kBones);
    for (int b = 0; b < kBones; ++b) {
        channels[b].key = NodeId(b);
        for (int k = 0; k < kKeys; ++k) {
            // The seed shifts the angles so that the blended instances differ: key 0 of bone 0
            // gets 0.00, 0.07 and 0.14 for the seeds 0, 7 and 14 that main passes. Sine and cosine
            // of one angle keep the quaternion at unit length.
            const float angle = 0.01f * static_cast<float>(k + seed + b);
            channels[b].rotations.emplace_back(std::sin(angle), 0.0f, 0.0f, std::cos(angle));
            channels[b].translations.emplace_back(0.0f, 0.5f, 0.01f * static_cast<float>(k));
            channels[b].scales.emplace_back(1.0f, 1.0f, 1.0f);
        }
    }
    return std::make_shared<TSkeletalAnimation>("benchAnimation", channels, kDuration);
}

} // namespace

int main(int argc, char** argv) {
    const int skinRuns = BenchArg(argc, argv, 1, 50), poseRuns = BenchArg(argc, argv, 2, 2000);
    std::mt19937 random(1);
    const auto skeleton = MakeSkeleton();
    const auto skin = MakeSkin(random);

    const auto clock = CreateClock();
    TQfLinkList<std::shared_ptr<T3dAnimationInstance>> instances;
    for (int i = 0; i < kInstances; ++i)
        instances.PushBack(T3dAnimationInstance::Create(MakeAnimation(i * 7), clock, 1.0f + static_cast<float>(i)));

    skin->Skin(skeleton); // makes the copy and the bone map once
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < skinRuns; ++i)
        skin->Skin(skeleton);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("skin_ms=%.3f\n", seconds * 1000.0 / skinRuns);

    start = std::chrono::steady_clock::now();
    for (int i = 0; i < poseRuns; ++i) {
        // A new time for each run keeps the pose changing; 2000 runs go through 0 to 999 twice.
        // The blend has to precede UpdateWorld, which turns the new pose into world matrices.
        clock->SetTime(i % 1000);
        skeleton->ApplyAnimations(instances);
        skeleton->UpdateWorld();
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("pose_us=%.3f\n", seconds * 1e6 / poseRuns);
    // Keeps the work from being optimised away.
    volatile float sink = skin->GetNormalUvVertices()[0].x + skeleton->GetBones().back().GetWorld().m[0][3];
    (void)sink;
    return 0;
}

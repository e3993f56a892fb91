// The animation pass of the COLLADA reader. Only whole-matrix animation of
// nodes is read: each key matrix is split into a translation, the lengths of
// its three axes and a rotation. All animations of one library merge into
// one skeletal animation, keyed by node id. Key times are not kept but the
// last, which sets the duration: the engine plays keys evenly spaced.

#include "engine/core/colladareader.h"
#include "engine/core/colladatext.h"
#include "engine/platform/quat.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <tinyxml.h>
#include <unordered_map>

namespace ZB50 {
namespace {

constexpr const char* kAnimationName = "animation";
constexpr std::string_view kTransformTarget = "/transform";
constexpr std::string_view kMatrixTarget = "/matrix";
constexpr int kAxes = 3;
constexpr std::size_t kMatrixValues = 16;
constexpr int kTranslationColumn = 3;

bool Is(const char* text, const char* expected) {
    return text && std::strcmp(text, expected) == 0;
}

// The node id a channel's target animates; false for a target that is no
// whole node matrix.
bool TargetNode(const char* target, TString& nodeId) {
    if (!target) return false;
    const std::string_view text(target);
    std::size_t at = text.find(kTransformTarget);
    if (at == std::string_view::npos) at = text.find(kMatrixTarget);
    if (at == std::string_view::npos) return false;
    // One element of the matrix, as in "node/transform(0)(3)".
    if (text.find('(', at) != std::string_view::npos) return false;
    nodeId = TString(target, static_cast<std::int32_t>(at));
    return true;
}

// The animation's samplers by id, the first of each id: a channel naming one
// that is missing costs a look-up, not a walk of its siblings.
class TSamplerIndex {
public:
    explicit TSamplerIndex(const TiXmlElement& animation) : mAnimation(animation) {}

    const TiXmlElement* Find(const TString& id) {
        if (!mIndexed) {
            mIndexed = true;
            for (const TiXmlElement* sampler = IterateChildElements(&mAnimation, "sampler", nullptr); sampler;
                 sampler = IterateChildElements(&mAnimation, "sampler", sampler))
                if (const char* own = sampler->Attribute("id")) mById.emplace(own, sampler);
        }
        const auto it = mById.find(std::string_view(id.c_str(), static_cast<std::size_t>(id.ByteLength())));
        return it == mById.end() ? nullptr : it->second;
    }

private:
    const TiXmlElement& mAnimation;
    bool mIndexed = false;
    TColladaElementsById mById;
};

float ColumnLength(const TMat4& m, int c) {
    return TVec3(m.m[0][c], m.m[1][c], m.m[2][c]).Length();
}

} // namespace

bool TColladaReader::ReadAnimationLibraries() {
    bool ok = true;
    for (const TiXmlElement* library = IterateChildElements(mRoot, "library_animations", nullptr); library;
         library = IterateChildElements(mRoot, "library_animations", library))
        ok = ReadAnimationLibrary(*library) && ok;
    return ok;
}

bool TColladaReader::ReadAnimationLibrary(const TiXmlElement& library) {
    std::vector<TSkeletalAnimation::TChannel> channels;
    float duration = 0.0f;
    bool ok = true;
    // Animations nested in an animation are not read.
    for (const TiXmlElement* animation = IterateChildElements(&library, "animation", nullptr); animation;
         animation = IterateChildElements(&library, "animation", animation))
        ok = ReadAnimation(*animation, channels, duration) && ok;
    if (!channels.empty())
        mAnimations.push_back(std::make_shared<TSkeletalAnimation>(kAnimationName, channels, duration));
    return ok;
}

bool TColladaReader::ReadAnimation(const TiXmlElement& animation,
                                   std::vector<TSkeletalAnimation::TChannel>& channels, float& duration) {
    bool ok = true;
    for (const TiXmlElement* source = IterateChildElements(&animation, "source", nullptr); source;
         source = IterateChildElements(&animation, "source", source))
        ok = ReadSource(*source) && ok;

    TSamplerIndex samplers(animation);
    for (const TiXmlElement* channel = IterateChildElements(&animation, "channel", nullptr); channel;
         channel = IterateChildElements(&animation, "channel", channel)) {
        TString samplerId;
        TString nodeId;
        if (!ColladaReferenceId(channel->Attribute("source"), samplerId) ||
            !TargetNode(channel->Attribute("target"), nodeId))
            continue;
        const TiXmlElement* sampler = samplers.Find(samplerId);
        if (!sampler) continue;
        const TColladaFloatAccessor* times = nullptr;
        const TColladaFloatAccessor* values = nullptr;
        for (const TiXmlElement* input = IterateChildElements(sampler, "input", nullptr); input;
             input = IterateChildElements(sampler, "input", input)) {
            const char* semantic = input->Attribute("semantic");
            if (Is(semantic, "INPUT"))
                times = GetInputFloatAccessor(*input);
            else if (Is(semantic, "OUTPUT"))
                values = GetInputFloatAccessor(*input);
        }
        // Keys need a time each and a whole matrix each.
        if (!times || !values) continue;
        const std::int32_t n = times->GetCount();
        if (n < 1 || !times->IsValidIndex(n - 1) || values->GetCount() < n ||
            !values->IsValidIndex(values->GetCount() - 1) || values->GetSelectedCount() != kMatrixValues)
            continue;
        // Channels naming one sampler, or samplers naming one source, each
        // keep keys of their own.
        if (!mBudget.Take(static_cast<std::uint64_t>(n), sizeof(TVec4) + 2 * sizeof(TVec3),
                          TString::Format("channel of %d keys for \"%s\"", n, nodeId.c_str()))) {
            ok = false;
            continue;
        }
        // Only the keys that have a time are read: what is built is what is charged.
        std::vector<TMat4> keys(static_cast<std::size_t>(n));
        if (!ReadMatrixKeys(keys, *values, mUnitScale, n)) continue;
        duration = std::max(duration, times->Get(n - 1, 0));

        TSkeletalAnimation::TChannel made;
        made.key = nodeId;
        for (std::int32_t k = 0; k < n; ++k) {
            TMat4 m = keys[static_cast<std::size_t>(k)];
            made.translations.emplace_back(m.m[0][kTranslationColumn], m.m[1][kTranslationColumn],
                                           m.m[2][kTranslationColumn]);
            for (int r = 0; r < kAxes; ++r)
                m.m[r][kTranslationColumn] = 0.0f;
            float lengths[kAxes];
            for (int c = 0; c < kAxes; ++c) {
                lengths[c] = ColumnLength(m, c);
                // A zero column stays zero.
                if (lengths[c] != 0.0f)
                    for (int r = 0; r < kAxes; ++r)
                        m.m[r][c] /= lengths[c];
            }
            made.scales.emplace_back(lengths[0], lengths[1], lengths[2]);
            TQuat rotation;
            rotation.FromMatrix(m);
            rotation.Normalize();
            made.rotations.push_back(rotation);
        }
        channels.push_back(std::move(made));
    }
    return ok;
}

} // namespace ZB50

// Skin controllers of a COLLADA document. A skin gives its joint and weight
// pairs per position of the geometry; every engine vertex made from that
// position takes them, cut to the four heaviest and normalised. A skin that
// breaks its own lists (short "v", indices outside their sources, weights
// that sum to nothing, joints and bind matrices that differ in number) makes
// no skinned mesh and fails the file, rather than reading outside a list.

#include "engine/core/colladareader.h"
#include "engine/core/colladatext.h"
#include "engine/core/skinmesh.h"
#include "engine/platform/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tinyxml.h>

namespace ZB50 {
namespace {

constexpr std::size_t kMatrixValues = 16;
constexpr int kMatrixSide = 4;
constexpr int kTranslationColumn = 3;
// The joint index that stands for the bind shape itself.
constexpr std::int32_t kBindShapeJoint = -1;

bool Is(const char* text, const char* expected) {
    return text && std::strcmp(text, expected) == 0;
}

TString AttributeOf(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return TString(value ? value : "");
}

struct TInfluence {
    float weight;
    std::uint16_t joint;
};

// Heavier first; equal weights by the larger joint, so the bind shape
// (0xFFFF) leads its ties.
bool Heavier(const TInfluence& a, const TInfluence& b) {
    if (a.weight != b.weight) return a.weight > b.weight;
    return a.joint > b.joint;
}

// The skin vertex one position gives, with its weights' sum for the check
// of the positions a mesh uses.
struct TPositionSkin {
    TSkinVertex vertex;
    float sum = 0.0f;
    bool given = false;
};

// Reads every position's influences once, however many meshes share them;
// false when the lists do not hold what the counts promise. skin names the
// skin for the log.
bool ReadInfluences(const TColladaVertexWeights& in, std::int64_t jointCount, std::vector<TPositionSkin>& out,
                    const TString& skin) {
    std::int64_t base = 0;
    std::vector<TInfluence> influences;
    out.assign(in.vcount.size(), TPositionSkin());
    for (std::size_t j = 0; j < in.vcount.size(); ++j) {
        // Both factors are ints and base stays within v: no overflow.
        const std::int64_t n = in.vcount[j];
        if (n < 0 || base + n * in.stride > static_cast<std::int64_t>(in.v.size())) {
            LogLine(
                TString::Format("%s refused: vcount %lld at position %zu does not fit the %zu values of v",
                                skin.c_str(), static_cast<long long>(n), j, in.v.size()));
            return false;
        }
        influences.clear();
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t at = base + i * in.stride;
            const std::int32_t joint = in.v[static_cast<std::size_t>(at + in.jointOffset)];
            const std::int32_t weight = in.v[static_cast<std::size_t>(at + in.weightOffset)];
            if (joint != kBindShapeJoint && (joint < 0 || joint >= jointCount)) {
                LogLine(TString::Format("%s refused: joint index %d at position %zu is outside its %lld joints",
                                        skin.c_str(), joint, j, static_cast<long long>(jointCount)));
                return false;
            }
            if (!in.weights->IsValidIndex(weight)) {
                LogLine(TString::Format("%s refused: weight index %d at position %zu is outside its %d weights",
                                        skin.c_str(), weight, j, in.weights->GetCount()));
                return false;
            }
            influences.push_back({in.weights->Get(weight, 0), static_cast<std::uint16_t>(joint)});
        }
        base += n * in.stride;
        if (n == 0) continue;
        std::sort(influences.begin(), influences.end(), Heavier);
        const std::size_t kept = std::min<std::size_t>(influences.size(), kSkinInfluences);
        TPositionSkin& position = out[j];
        position.given = true;
        for (std::size_t l = 0; l < kept; ++l)
            position.sum += influences[l].weight;
        for (std::size_t l = 0; l < kept; ++l) {
            position.vertex.bones[l] = influences[l].joint;
            position.vertex.weights[l] = influences[l].weight / position.sum;
        }
        for (std::size_t l = kept; l < kSkinInfluences; ++l)
            position.vertex.weights[l] = 0.0f;
    }
    return true;
}

// Fills the skin vertices of one mesh from the positions it was made from;
// false when one of them has weights that sum to nothing.
bool SpreadInfluences(const std::vector<TPositionSkin>& positions, const TColladaVertexOrigins& origins,
                      std::vector<TSkinVertex>& vertices, const TString& skin) {
    for (const auto& [j, made] : origins) {
        if (j >= positions.size() || !positions[j].given) continue;
        const TPositionSkin& position = positions[j];
        if (!(position.sum != 0.0f) || !std::isfinite(position.sum)) {
            LogLine(TString::Format("%s refused: the weights at position %u sum to %g", skin.c_str(), j,
                                    static_cast<double>(position.sum)));
            return false;
        }
        for (std::uint32_t w : made) {
            if (w >= vertices.size()) return false;
            vertices[w] = position.vertex;
        }
    }
    return true;
}

} // namespace

bool ReadMatrixKeys(std::vector<TMat4>& matrices, const TColladaFloatAccessor& accessor, float factor) {
    return ReadMatrixKeys(matrices, accessor, factor, accessor.GetCount());
}

bool ReadMatrixKeys(std::vector<TMat4>& matrices, const TColladaFloatAccessor& accessor, float factor,
                    std::int32_t count) {
    if (accessor.GetStride() == static_cast<std::int32_t>(kMatrixValues) && accessor.GetSelectedCount() == 0)
        return true;
    if (accessor.GetSelectedCount() != kMatrixValues) return false;
    if (count < 0 || count > accessor.GetCount() || matrices.size() < static_cast<std::size_t>(count))
        return false;
    for (std::int32_t i = 0; i < count; ++i)
        if (!accessor.IsValidIndex(i)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        TMat4& m = matrices[static_cast<std::size_t>(i)];
        for (int r = 0; r < kMatrixSide; ++r)
            for (int c = 0; c < kMatrixSide; ++c)
                m.m[r][c] = accessor.Get(i, static_cast<std::size_t>(kMatrixSide * r + c));
        for (int r = 0; r < kTranslationColumn; ++r)
            m.m[r][kTranslationColumn] *= factor;
    }
    return true;
}

const std::vector<TColladaMeshRecord>* TColladaReader::FindControllerRecords(const TString& controllerId) {
    auto records = mControllerRecords.find(controllerId);
    if (records == mControllerRecords.end() || records->second.empty()) {
        // A controller that made nothing would make nothing again: each
        // instance reading it anew would only repeat its lines and its work.
        if (!mReadControllers.insert(controllerId).second) return nullptr;
        // Indexed once: a scan per instance would grow with instances times controllers.
        if (!mControllersIndexed) {
            mControllersIndexed = true;
            for (const TiXmlElement* library = IterateChildElements(mRoot, "library_controllers", nullptr);
                 library; library = IterateChildElements(mRoot, "library_controllers", library))
                for (const TiXmlElement* controller = IterateChildElements(library, "controller", nullptr);
                     controller; controller = IterateChildElements(library, "controller", controller))
                    mControllersById.emplace(controller->Attribute("id") ? controller->Attribute("id") : "",
                                             controller);
        }
        const auto found = mControllersById.find(
            std::string_view(controllerId.c_str(), static_cast<std::size_t>(controllerId.ByteLength())));
        if (found == mControllersById.end()) return nullptr;
        ReadController(*found->second);
        records = mControllerRecords.find(controllerId);
        if (records == mControllerRecords.end() || records->second.empty()) return nullptr;
    }
    return &records->second;
}

// A skin read once for every mesh of its geometry: its bind matrices (in
// metres, the bind shape applied), joint names and the skin vertex of each
// position.
struct TColladaSkin {
    std::vector<TMat4> binds;
    std::vector<TString> names;
    std::uint64_t nameBytes = 0;
    std::vector<TPositionSkin> positions;
};

void TColladaReader::ReadController(const TiXmlElement& controller) {
    const TiXmlElement* skin = controller.FirstChildElement("skin");
    if (!skin) return;
    TString geometryId;
    ColladaReferenceId(skin->Attribute("source"), geometryId);
    // The geometry's own records, not a copy: controllers past the budget
    // are refused below without one.
    const std::vector<TColladaMeshRecord>* records = FindGeometryRecords(geometryId);
    if (!records) return;
    const TString id = AttributeOf(controller, "id");
    if (mSkinsPastBudget) {
        mOk = false;
        return;
    }
    // The skin and its weight lists are read once, not once per mesh.
    TColladaSkin read;
    bool complete = false;
    if (!ReadSkin(id, *skin, read, complete) || !complete) return;
    for (const TColladaMeshRecord& record : *records)
        switch (BuildSkinMesh(id, read, record)) {
        case TColladaSkinMade::kMade:
            break;
        case TColladaSkinMade::kRefused:
            mOk = false;
            break;
        case TColladaSkinMade::kPastBudget:
            // The rest would be refused as well or crowd out what follows;
            // later controllers are not read at all.
            mSkinsPastBudget = true;
            mOk = false;
            return;
        }
}

bool TColladaReader::ReadSkin(const TString& controllerId, const TiXmlElement& skin, TColladaSkin& out,
                              bool& complete) {
    bool ok = true;
    for (const TiXmlElement* source = IterateChildElements(&skin, "source", nullptr); source;
         source = IterateChildElements(&skin, "source", source))
        ok = ReadSource(*source) && ok;

    // A skin that breaks its lists fails the file; one without weights or
    // bind matrices only makes no mesh.
    const auto refuse = [this] {
        mOk = false;
        return false;
    };
    const auto refuseWith = [&](const char* why) {
        LogLine(TString::Format("Collada %s: skin \"%s\" refused: %s", mBaseName.c_str(), controllerId.c_str(),
                                why));
        return refuse();
    };
    // A source refused (an accessor outside its array, say) fails the file
    // here too, though a skin's other failures stay within its scene.
    if (!ok) return refuse();
    TMat4 bindShape;
    if (const TiXmlElement* shape = skin.FirstChildElement("bind_shape_matrix"))
        if (!ParseColladaMatrix(ColladaElementText(shape), mUnitScale, bindShape))
            return refuseWith("its bind_shape_matrix is no 16 numbers");

    const TiXmlElement* weightsElement = skin.FirstChildElement("vertex_weights");
    const TiXmlElement* jointsElement = skin.FirstChildElement("joints");
    if (!weightsElement || !jointsElement) return refuseWith("it lacks vertex_weights or joints");

    // Each input sits at its own offset in a group; the group is as wide
    // as the largest offset.
    TColladaVertexWeights in;
    std::int32_t lastOffset = -1;
    for (const TiXmlElement* input = IterateChildElements(weightsElement, "input", nullptr); input;
         input = IterateChildElements(weightsElement, "input", input)) {
        std::int32_t offset = 0;
        if (!ReadInputOffset(*input, offset)) return refuse();
        lastOffset = std::max(lastOffset, offset);
        const char* semantic = input->Attribute("semantic");
        if (Is(semantic, "JOINT")) {
            in.joints = GetInputNameAccessor(*input);
            in.jointOffset = offset;
        } else if (Is(semantic, "WEIGHT")) {
            in.weights = GetInputFloatAccessor(*input);
            in.weightOffset = offset;
        }
    }
    in.stride = lastOffset + 1;

    const TiXmlElement* vcount = weightsElement->FirstChildElement("vcount");
    const TiXmlElement* v = weightsElement->FirstChildElement("v");
    if (!vcount || !v) return ok;
    int count = 0;
    if (!ColladaIntAttributeInRange(mBaseName, *weightsElement, "count")) return refuse();
    weightsElement->QueryIntAttribute("count", &count);
    if (count < 0) return refuseWith("its vertex_weights count is negative");
    if (!ParseIntList(ColladaElementText(v), in.v)) return refuseWith("its v is no list of numbers");
    if (!ParseIntListCounted(ColladaElementText(vcount), count, in.vcount)) {
        LogLine(TString::Format("Collada %s: skin \"%s\" refused: its vcount is no list of %d counts",
                                mBaseName.c_str(), controllerId.c_str(), count));
        return refuse();
    }

    const TColladaNameAccessor* boneNames = nullptr;
    const TColladaFloatAccessor* inverseBinds = nullptr;
    for (const TiXmlElement* input = IterateChildElements(jointsElement, "input", nullptr); input;
         input = IterateChildElements(jointsElement, "input", input)) {
        const char* semantic = input->Attribute("semantic");
        if (Is(semantic, "JOINT"))
            boneNames = GetInputNameAccessor(*input);
        else if (Is(semantic, "INV_BIND_MATRIX"))
            inverseBinds = GetInputFloatAccessor(*input);
    }
    if (!inverseBinds || !in.weights) return ok;
    if (!in.joints || !boneNames) return refuseWith("a JOINT input names no source of joint names");
    if (!in.v.empty() && in.stride < 1) return refuseWith("its vertex_weights have no inputs");

    if (!ReadSkinLists(controllerId, bindShape, *boneNames, *inverseBinds, in, out)) return refuse();
    complete = true;
    return true;
}

bool TColladaReader::ReadSkinLists(const TString& controllerId, const TMat4& bindShape,
                                   const TColladaNameAccessor& boneNames,
                                   const TColladaFloatAccessor& inverseBinds, const TColladaVertexWeights& in,
                                   TColladaSkin& out) {
    const TString skin = TString::Format("Collada %s: skin \"%s\"", mBaseName.c_str(), controllerId.c_str());
    // Counts are believed only as far as their arrays reach.
    const std::int32_t bindCount = inverseBinds.GetCount();
    const std::int32_t nameCount = boneNames.GetCount();
    if (bindCount != nameCount || nameCount >= kSkinNoBone) {
        LogLine(TString::Format("%s refused: %d bind matrices for %d joints (at most %d)", skin.c_str(), bindCount,
                                nameCount, kSkinNoBone - 1));
        return false;
    }
    if (nameCount > 0 && (!boneNames.IsValidIndex(nameCount - 1) || !inverseBinds.IsValidIndex(bindCount - 1)))
        return false;
    // Every mesh of the skin keeps its bones, so the first is priced before
    // the shared joint and bind-matrix sources are read for it: controllers
    // past the budget would each read them in vain.
    const std::uint64_t boneBytes = sizeof(TMat4) + sizeof(TSkinBone) + sizeof(TString);
    if (static_cast<std::uint64_t>(nameCount) > (mBudget.GetLimit() - mBudget.GetUsed()) / boneBytes) {
        mBudget.Take(static_cast<std::uint64_t>(nameCount), boneBytes,
                     TString::Format("skin \"%s\" of %d bones", controllerId.c_str(), nameCount));
        mSkinsPastBudget = true;
        return false;
    }

    for (std::int32_t i = 0; i < nameCount; ++i) {
        out.names.push_back(boneNames.GetName(i, 0));
        out.nameBytes += sizeof(TString) + static_cast<std::uint64_t>(out.names.back().ByteLength());
    }
    // Bind matrices: the joint's inverse bind pose with its translation in
    // metres, then the bind shape.
    out.binds.resize(static_cast<std::size_t>(bindCount));
    if (!ReadMatrixKeys(out.binds, inverseBinds, 1.0f)) {
        LogLine(TString::Format("%s refused: its bind matrices select %zu values, not 16", skin.c_str(),
                                inverseBinds.GetSelectedCount()));
        return false;
    }
    for (TMat4& m : out.binds) {
        if (mUnitScale != 1.0f) {
            m = m.Inverse();
            for (int r = 0; r < kTranslationColumn; ++r)
                m.m[r][kTranslationColumn] *= mUnitScale;
            m = m.Inverse();
        }
        m = Multiply(m, bindShape);
    }
    const std::int64_t jointCount = std::min<std::int64_t>(in.joints->GetCount(), nameCount);
    return ReadInfluences(in, jointCount, out.positions, skin);
}

TColladaSkinMade TColladaReader::BuildSkinMesh(const TString& controllerId, const TColladaSkin& read,
                                               const TColladaMeshRecord& record) {
    const TColladaVertexOrigins* origins = FindVertexOrigins(record.mesh);
    auto inner = std::dynamic_pointer_cast<TMeshImpl>(record.mesh);
    if (!origins || !inner) return TColladaSkinMade::kRefused;
    // Every controller makes a skin for every mesh of its geometry, each with
    // its own bones and, once drawn, its own posed copy of the vertices,
    // however many controllers name the same geometry and sources.
    const auto vertexCount = static_cast<std::size_t>(std::max(inner->GetVertexCount(), 0));
    const std::uint64_t bytes = vertexCount * (sizeof(TSkinVertex) + sizeof(TVertexNormalUv)) +
                                read.binds.size() * (sizeof(TMat4) + sizeof(TSkinBone)) + read.nameBytes;
    if (!mBudget.Take(bytes, 1,
                      TString::Format("skin \"%s\" of %zu vertices and %zu bones", controllerId.c_str(),
                                      vertexCount, read.binds.size())))
        return TColladaSkinMade::kPastBudget;

    std::vector<TSkinVertex> vertices(vertexCount);
    const TString skin = TString::Format("Collada %s: skin \"%s\"", mBaseName.c_str(), controllerId.c_str());
    if (!SpreadInfluences(read.positions, *origins, vertices, skin)) return TColladaSkinMade::kRefused;

    auto mesh = std::make_shared<TSkinMesh>(controllerId, inner, vertices, read.binds, read.names);
    if (!CacheMesh(controllerId, mesh)) return TColladaSkinMade::kPastBudget;
    mControllerRecords[controllerId].push_back({mesh, record.material, TString(), TString()});
    mMeshes.push_back(mesh);
    return TColladaSkinMade::kMade;
}

} // namespace ZB50

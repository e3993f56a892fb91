// The scene pass of the COLLADA reader. Nodes that instance a geometry or a
// controller add that item's meshes, bound to their materials and tagged with
// the node's id, to their visual scene; every visual scene the document's
// "scene" instances becomes one skinned model, with the skeleton built from
// the nodes below the lowest common ancestor of the scene's skeleton roots.

#include "engine/core/3deffect.h"
#include "engine/core/colladareader.h"
#include "engine/core/colladatext.h"
#include "engine/core/model.h"
#include "engine/core/skeleton.h"

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <tinyxml.h>
#include <unordered_map>
#include <vector>

namespace ZB50 {
namespace {

// Node trees deeper than this are not walked: nothing real nests so far,
// and the walks recurse.
constexpr int kMaxNodeDepth = 512;
constexpr const char* kNotABone = "NOT_A_BONE";

TString AttributeOf(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return TString(value ? value : "");
}

TString ReferenceOf(const char* reference) {
    TString id;
    ColladaReferenceId(reference, id);
    return id;
}

} // namespace

// The nodes of one visual scene, each with its parent, and the first node of
// each id in depth-first order: one walk of the scene, then a common ancestor
// is a climb of at most kMaxNodeDepth steps per root.
class TColladaSceneNodes {
public:
    explicit TColladaSceneNodes(const TiXmlElement& scene) {
        for (const TiXmlElement* node = IterateChildElements(&scene, "node", nullptr); node;
             node = IterateChildElements(&scene, "node", node))
            Add(*node, kNone, 0);
    }

    static constexpr std::size_t kNone = SIZE_MAX;

    // The nearest node with an id that holds both (itself or below it);
    // empty when the ids share none or one is missing.
    TString CommonAncestor(const TString& a, const TString& b) const {
        if (a == b) return a;
        const std::size_t common = CommonAncestor(Find(a), Find(b));
        return common == kNone ? TString() : TString(mNodes[common].element->Attribute("id"));
    }

    // The same by node index: the index of the nearest node with an id that
    // holds both, kNone when there is none.
    std::size_t CommonAncestor(std::size_t x, std::size_t y) const {
        if (x == kNone || y == kNone) return kNone;
        while (mNodes[x].depth > mNodes[y].depth)
            x = mNodes[x].parent;
        while (mNodes[y].depth > mNodes[x].depth)
            y = mNodes[y].parent;
        while (x != y) {
            x = mNodes[x].parent;
            y = mNodes[y].parent;
            if (x == kNone || y == kNone) return kNone;
        }
        for (; x != kNone; x = mNodes[x].parent)
            if (const char* id = mNodes[x].element->Attribute("id"); id && *id) return x;
        return kNone;
    }

    std::size_t Find(const TString& id) const {
        const auto it = mById.find(std::string_view(id.c_str(), static_cast<std::size_t>(id.ByteLength())));
        return it == mById.end() ? kNone : it->second;
    }

    // The node Find gives for the id of the node at index (which has one),
    // its id hashed once however often it is asked.
    std::size_t FirstOfId(std::size_t index) {
        const auto [known, added] = mFirstOfId.try_emplace(index, kNone);
        if (added) known->second = mById.find(mNodes[index].element->Attribute("id"))->second;
        return known->second;
    }

    const char* IdOf(std::size_t index) const { return mNodes[index].element->Attribute("id"); }

private:
    struct TNode {
        const TiXmlElement* element;
        std::size_t parent;
        int depth;
    };

    void Add(const TiXmlElement& node, std::size_t parent, int depth) {
        const std::size_t index = mNodes.size();
        mNodes.push_back({&node, parent, depth});
        if (const char* id = node.Attribute("id"); id && *id) mById.emplace(id, index);
        if (depth >= kMaxNodeDepth) return;
        for (const TiXmlElement* child = IterateChildElements(&node, "node", nullptr); child;
             child = IterateChildElements(&node, "node", child))
            Add(*child, index, depth + 1);
    }

    std::vector<TNode> mNodes;
    std::unordered_map<std::string_view, std::size_t, TKeyedHash> mById;
    std::unordered_map<std::size_t, std::size_t> mFirstOfId;
};

namespace {

// What a model keeps per part beyond its label's text: the part and its
// list links.
constexpr std::uint64_t kModelPartBytes = sizeof(TModel::TModelMeshData) + 2 * sizeof(void*);
// A map entry's links and colour beside its key and value.
constexpr std::uint64_t kMapEntryBytes = 4 * sizeof(void*);

// What a skeleton keeps per bone: the bone, its name and node id, and its
// entries in the two maps by name and by node id.
std::uint64_t BoneBytes(const TString& name, const TString& nodeId) {
    return sizeof(TBone) + 2 * (kMapEntryBytes + sizeof(TString) + sizeof(int)) +
           2 * static_cast<std::uint64_t>(name.ByteLength() + nodeId.ByteLength());
}

std::uint64_t SkeletonBytes(const TSkeleton& skeleton) {
    std::uint64_t bytes = 0;
    for (const TBone& bone : skeleton.GetBones())
        bytes += BoneBytes(bone.GetName(), bone.GetNodeId());
    return bytes;
}

// Enters the node and those below it that have an id, the first of each id.
void IndexNodes(const TiXmlElement& node, TColladaElementsById& byId, int depth) {
    if (const char* id = node.Attribute("id"); id && *id) byId.emplace(id, &node);
    if (depth >= kMaxNodeDepth) return;
    for (const TiXmlElement* child = IterateChildElements(&node, "node", nullptr); child;
         child = IterateChildElements(&node, "node", child))
        IndexNodes(*child, byId, depth + 1);
}

} // namespace

bool TColladaReader::BuildModels() {
    for (const TiXmlElement* library = IterateChildElements(mRoot, "library_visual_scenes", nullptr); library;
         library = IterateChildElements(mRoot, "library_visual_scenes", library))
        for (const TiXmlElement* scene = IterateChildElements(library, "visual_scene", nullptr); scene;
             scene = IterateChildElements(library, "visual_scene", scene))
            ReadVisualScene(*scene);
    if (mInstancesRefused > 1)
        LogLine(TString::Format("Collada %s: %zu more instances refused past the build limit",
                                mBaseName.c_str(), mInstancesRefused - 1));
    if (mInstanceNodes > 0)
        LogLine(TString::Format("Collada %s: %lld instance_node element%s, the first in node \"%s\", not built "
                                "(library nodes are not placed; instance their geometry in the scene)",
                                mBaseName.c_str(), static_cast<long long>(mInstanceNodes),
                                mInstanceNodes == 1 ? "" : "s", mFirstInstanceNode.c_str()));

    for (const TiXmlElement* scene = IterateChildElements(mRoot, "scene", nullptr); scene;
         scene = IterateChildElements(mRoot, "scene", scene)) {
        const TiXmlElement* instance = scene->FirstChildElement("instance_visual_scene");
        if (!instance) continue;
        const TString sceneId = ReferenceOf(instance->Attribute("url"));
        const auto records = mSceneRecords.find(sceneId);
        if (records == mSceneRecords.end() || records->second.empty()) continue;

        // Every scene element copies all parts of its visual scene, and the
        // skeleton, into a model of its own. The cost of a scene's model is
        // counted once: one refused is refused again without a recount.
        const auto known = mModelCosts.find(sceneId);
        if (known != mModelCosts.end() && !mBudget.Take(known->second.first, 1, known->second.second)) {
            mOk = false;
            continue;
        }
        // One skeleton per model: a record of another root is left out.
        std::vector<const TColladaMeshRecord*> taken;
        TString root;
        std::uint64_t bytes = 0;
        for (const TColladaMeshRecord& record : records->second) {
            if (!record.mesh) continue;
            if (!root.IsEmpty() && !record.skeletonRoot.IsEmpty() && record.skeletonRoot != root) continue;
            if (!record.skeletonRoot.IsEmpty()) root = record.skeletonRoot;
            taken.push_back(&record);
            bytes += kModelPartBytes + static_cast<std::uint64_t>(record.node.ByteLength());
        }
        std::shared_ptr<TSkeleton> skeleton;
        if (!root.IsEmpty()) skeleton = GetSkeleton(root);
        if (skeleton) bytes += SkeletonBytes(*skeleton);
        if (known == mModelCosts.end()) {
            const TString what = TString::Format("model \"%s\" of %zu parts", sceneId.c_str(), taken.size());
            mModelCosts.emplace(sceneId, std::pair(bytes, what));
            if (!mBudget.Take(bytes, 1, what)) {
                mOk = false;
                continue;
            }
        }
        TModel::TMeshDataList parts;
        for (const TColladaMeshRecord* record : taken) {
            TModel::TModelMeshData part(record->mesh);
            part.effect = FindEffect(record->material);
            part.label = record->node;
            parts.PushBack(part);
        }
        mModels.push_back(std::make_shared<TSkinnedModel>(sceneId, skeleton, parts, TMat4()));
    }
    return true;
}

// The search for one scene's skeleton root: the root so far and, once the
// scene has a second root, its nodes and the root's place among them, so an
// id is hashed once per change of root, not once per skeleton.
struct TColladaSkeletonSearch {
    explicit TColladaSkeletonSearch(const TiXmlElement& s) : scene(s) {}

    const TiXmlElement& scene;
    TString root;
    std::unique_ptr<TColladaSceneNodes> nodes;
    std::size_t rootIndex = TColladaSceneNodes::kNone;
    bool rootFound = false;

    void Add(const TString& named) {
        if (root.IsEmpty()) {
            root = named;
            return;
        }
        if (named == root) return;
        // Built at the second skeleton root: a scene of one needs no search.
        if (!nodes) nodes = std::make_unique<TColladaSceneNodes>(scene);
        if (!rootFound) {
            rootIndex = nodes->Find(root);
            rootFound = true;
        }
        const std::size_t common = nodes->CommonAncestor(nodes->Find(named), rootIndex);
        if (common == TColladaSceneNodes::kNone) return;
        // The first node of each id stands for it: the same one means the same id.
        const std::size_t first = nodes->FirstOfId(common);
        if (first == rootIndex) return;
        root = TString(nodes->IdOf(common));
        rootIndex = first;
    }
};

void TColladaReader::ReadVisualScene(const TiXmlElement& scene) {
    TColladaSkeletonSearch search(scene);
    for (const TiXmlElement* node = IterateChildElements(&scene, "node", nullptr); node;
         node = IterateChildElements(&scene, "node", node))
        FindSkeletonRoot(*node, search, 0);
    // Looked up once per scene: ids sharing a long prefix make each look-up
    // cost that prefix.
    std::vector<TColladaMeshRecord>* list = nullptr;
    for (const TiXmlElement* node = IterateChildElements(&scene, "node", nullptr); node;
         node = IterateChildElements(&scene, "node", node)) {
        if (!list) list = &mSceneRecords[AttributeOf(scene, "id")];
        ReadNode(*node, *list, search.root, 0);
    }
}

void TColladaReader::FindSkeletonRoot(const TiXmlElement& node, TColladaSkeletonSearch& search, int depth) {
    for (const TiXmlElement* instance = IterateChildElements(&node, "instance_controller", nullptr); instance;
         instance = IterateChildElements(&node, "instance_controller", instance))
        for (const TiXmlElement* skeleton = IterateChildElements(instance, "skeleton", nullptr); skeleton;
             skeleton = IterateChildElements(instance, "skeleton", skeleton)) {
            const TString named = ReferenceOf(skeleton->GetText());
            if (!named.IsEmpty()) search.Add(named);
        }
    if (depth >= kMaxNodeDepth) return;
    for (const TiXmlElement* child = IterateChildElements(&node, "node", nullptr); child;
         child = IterateChildElements(&node, "node", child))
        FindSkeletonRoot(*child, search, depth + 1);
}

TString TColladaReader::FindCommonAncestor(const TiXmlElement& scene, const TString& a,
                                           const TString& b) const {
    return TColladaSceneNodes(scene).CommonAncestor(a, b);
}

void TColladaReader::ReadNode(const TiXmlElement& node, std::vector<TColladaMeshRecord>& list,
                              const TString& root, int depth) {
    const TString nodeId = AttributeOf(node, "id");
    for (const TiXmlElement* instance = IterateChildElements(&node, "instance_controller", nullptr); instance;
         instance = IterateChildElements(&node, "instance_controller", instance))
        ReadInstance(nodeId, *instance, root, list);
    for (const TiXmlElement* instance = IterateChildElements(&node, "instance_geometry", nullptr); instance;
         instance = IterateChildElements(&node, "instance_geometry", instance))
        ReadInstance(nodeId, *instance, TString(), list);
    for (const TiXmlElement* instance = IterateChildElements(&node, "instance_node", nullptr); instance;
         instance = IterateChildElements(&node, "instance_node", instance))
        if (mInstanceNodes++ == 0) mFirstInstanceNode = nodeId;
    if (depth >= kMaxNodeDepth) return;
    for (const TiXmlElement* child = IterateChildElements(&node, "node", nullptr); child;
         child = IterateChildElements(&node, "node", child))
        ReadNode(*child, list, root, depth + 1);
}

void TColladaReader::ReadInstance(const TString& nodeId, const TiXmlElement& instance, const TString& root,
                                  std::vector<TColladaMeshRecord>& list) {
    const TString url = ReferenceOf(instance.Attribute("url"));
    // A controller instance of a scene without skeleton finds no geometry
    // of its id and adds nothing.
    const std::vector<TColladaMeshRecord>* records =
        root.IsEmpty() ? FindGeometryRecords(url) : FindControllerRecords(url);
    if (!records) return;

    // The first binding of each symbol counts.
    const TiXmlElement* bind = instance.FirstChildElement("bind_material");
    const TiXmlElement* common = bind ? bind->FirstChildElement("technique_common") : nullptr;
    std::map<TString, TString> targets;
    for (const TiXmlElement* material = IterateChildElements(common, "instance_material", nullptr); material;
         material = IterateChildElements(common, "instance_material", material)) {
        const TString symbol = AttributeOf(*material, "symbol");
        if (!targets.count(symbol)) targets.emplace(symbol, ReferenceOf(material->Attribute("target")));
    }
    // Every instance copies all records of the geometry or controller it
    // names: one element can stand for a thousand meshes. It is priced
    // before anything is copied, so one refused costs no copy.
    const TRecordsPrice& price = PriceOf(*records);
    std::uint64_t bytes =
        price.count * (sizeof(TColladaMeshRecord) + static_cast<std::uint64_t>(nodeId.ByteLength()) +
                       static_cast<std::uint64_t>(root.ByteLength())) +
        price.materialBytes;
    for (const auto& [symbol, target] : targets)
        if (const auto bound = price.bySymbol.find(symbol); bound != price.bySymbol.end())
            bytes = bytes - bound->second * static_cast<std::uint64_t>(symbol.ByteLength()) +
                    bound->second * static_cast<std::uint64_t>(target.ByteLength());
    // After the first refusal's line the rest are only counted: a file of
    // many instances would otherwise write a line for each.
    const bool refusedQuietly = mInstancesRefused > 0 && bytes > mBudget.GetLimit() - mBudget.GetUsed();
    if (refusedQuietly ||
        !mBudget.Take(bytes, 1,
                      TString::Format("instance of \"%s\" with %zu meshes", url.c_str(), records->size()))) {
        ++mInstancesRefused;
        mOk = false;
        return;
    }
    for (const TColladaMeshRecord& record : *records) {
        TColladaMeshRecord& copy = list.emplace_back(record);
        copy.node = nodeId;
        if (!root.IsEmpty()) copy.skeletonRoot = root;
        if (const auto bound = targets.find(record.material); bound != targets.end())
            copy.material = bound->second;
    }
}

const TColladaReader::TRecordsPrice& TColladaReader::PriceOf(const std::vector<TColladaMeshRecord>& records) {
    // Stored records have neither node id nor skeleton root: an instance
    // gives them its own.
    TRecordsPrice& price = mRecordPrices[&records];
    if (price.count == records.size()) return price;
    price = TRecordsPrice();
    for (const TColladaMeshRecord& record : records) {
        ++price.count;
        price.materialBytes += static_cast<std::uint64_t>(record.material.ByteLength());
        ++price.bySymbol[record.material];
    }
    return price;
}

const std::vector<TColladaMeshRecord>* TColladaReader::FindGeometryRecords(const TString& geometryId) const {
    const auto it = mGeometryRecords.find(geometryId);
    return it == mGeometryRecords.end() || it->second.empty() ? nullptr : &it->second;
}

std::shared_ptr<TSkeleton> TColladaReader::GetSkeleton(const TString& rootId) {
    const auto it = mSkeletonsByRoot.find(rootId);
    if (it != mSkeletonsByRoot.end()) return it->second;
    // Every scene's nodes, indexed once: a look-up per root, not a walk.
    if (!mNodesIndexed) {
        mNodesIndexed = true;
        for (const TiXmlElement* library = IterateChildElements(mRoot, "library_visual_scenes", nullptr);
             library; library = IterateChildElements(mRoot, "library_visual_scenes", library))
            for (const TiXmlElement* scene = IterateChildElements(library, "visual_scene", nullptr); scene;
                 scene = IterateChildElements(library, "visual_scene", scene))
                for (const TiXmlElement* node = IterateChildElements(scene, "node", nullptr); node;
                     node = IterateChildElements(scene, "node", node))
                    IndexNodes(*node, mNodesById, 0);
    }
    const auto found =
        mNodesById.find(std::string_view(rootId.c_str(), static_cast<std::size_t>(rootId.ByteLength())));
    return found == mNodesById.end() ? nullptr : BuildSkeleton(*found->second, rootId);
}

std::shared_ptr<TSkeleton> TColladaReader::BuildSkeleton(const TiXmlElement& node, const TString& rootId) {
    // Every root builds all bones below it, so roots down one long chain of
    // nodes would build the square of its length: the bones are charged,
    // and the walk stops once they cannot fit. After one refusal no further
    // skeleton is walked: each would walk what is left of the budget again.
    std::shared_ptr<TSkeleton>& skeleton = mSkeletonsByRoot[rootId];
    if (mSkeletonsRefused) return skeleton;
    std::vector<TBone> bones;
    std::uint64_t bytes = 0;
    ReadBone(bones, node, -1, 0, bytes, mBudget.GetLimit() - mBudget.GetUsed());
    if (!mBudget.Take(
            bytes, 1,
            TString::Format("skeleton \"%s\" of %zu bones or more", rootId.c_str(), bones.size()))) {
        mSkeletonsRefused = true;
        mOk = false;
        return skeleton;
    }
    const TString name = bones.empty() ? TString(kNotABone) : bones.front().GetName();
    skeleton = std::make_shared<TSkeleton>(name, bones);
    return skeleton;
}

void TColladaReader::ReadBone(std::vector<TBone>& bones, const TiXmlElement& node, int parent, int depth,
                              std::uint64_t& bytes, std::uint64_t room) {
    if (bytes > room) return;
    TMat4 local;
    if (const TiXmlElement* matrix = node.FirstChildElement("matrix")) {
        // A node lies below as many roots as it has nodes above it: its text
        // is read once.
        const auto [known, added] = mBoneMatrices.try_emplace(matrix);
        if (added && !ParseColladaMatrix(ColladaElementText(matrix), mUnitScale, known->second)) {
            // A matrix that cannot be read leaves the bone where its parent is.
            known->second = TMat4();
            mOk = false;
        }
        local = known->second;
    }
    // A node without id, and everything below it, is no bone.
    const TString id = AttributeOf(node, "id");
    if (id.IsEmpty()) return;
    TString name = AttributeOf(node, "sid");
    if (name.IsEmpty()) name = kNotABone;
    const int index = static_cast<int>(bones.size());
    bones.emplace_back(name, id, parent, local);
    bytes += BoneBytes(name, id);
    if (depth >= kMaxNodeDepth) return;
    for (const TiXmlElement* child = IterateChildElements(&node, "node", nullptr); child;
         child = IterateChildElements(&node, "node", child))
        ReadBone(bones, *child, index, depth + 1, bytes, room);
}

} // namespace ZB50

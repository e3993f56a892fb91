#pragma once

// The COLLADA reader: turns one parsed document into engine objects. It lives
// for one load step and reads the document in passes (geometries, then
// scenes with the controllers and materials they need, then animations); a
// pass that meets something it cannot read leaves that item out, clears the
// ok flag and goes on, so a damaged file still hands out what it could build.

#include "engine/core/buildbudget.h"
#include "engine/core/colladaarrays.h"
#include "engine/core/mesh.h"
#include "engine/core/skeletalanimation.h"
#include "engine/platform/color.h"
#include "engine/platform/keyedhash.h"
#include "engine/platform/matrix.h"
#include "engine/platform/tstring.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class TiXmlElement;

namespace ZB50 {

class TAnimation;
class TBone;
class TCamera;
class TColladaSceneNodes;
struct TColladaSkeletonSearch;
struct TColladaSkin;
class TModel;
class TSkeleton;
class TTexture;
class T3dEffect;

// One mesh of a geometry, controller or scene instance.
struct TColladaMeshRecord {
    std::shared_ptr<TMesh> mesh;
    // The primitive element's material symbol, or the material id a scene
    // instance binds to it.
    TString material;
    // Root node id of the skeleton of a mesh instanced through a controller.
    TString skeletonRoot;
    TString node;
};

// Position index -> the engine vertices made from that position, in the
// order they were made (skin weights are given per position).
using TColladaVertexOrigins = std::map<std::uint32_t, std::vector<std::uint32_t>>;

// One input of a primitive element: its accessor (null when the input is
// absent or names a source the document lacks) and its place in each index
// group of the "p" list.
struct TColladaInput {
    const TColladaFloatAccessor* accessor = nullptr;
    std::int32_t offset = 0;
    // A normal or colour input whose source is missing still shapes the
    // vertices: zero normals, white colours.
    bool missingSource = false;

    bool IsGiven() const { return accessor != nullptr || missingSource; }
};

// What one primitive element gives to build its mesh.
struct TColladaPrimitives {
    TString geometry;          // its geometry's id, for the log
    const char* element = ""; // "triangles", "lines", ...
    TString material;
    TColladaInput positions;
    // By "set" number, lowest first; the first with an accessor is used.
    std::map<std::int32_t, TColladaInput> texCoords;
    TColladaInput normals;
    TColladaInput colors;
    // Index values per vertex in "indices".
    std::int32_t stride = 0;
    std::vector<std::int32_t> indices;
    std::int32_t primitiveType = kPrimTriangleList;
};

// A sampler parameter of an effect. One made by a look-up of a sid that
// names no sampler keeps no texture and -1 for filter and wraps.
struct TColladaSampler {
    std::shared_ptr<TTexture> texture;
    std::int32_t filter = -1;
    std::int32_t wrapS = -1;
    std::int32_t wrapT = -1;
};

// What a skin's "vertex_weights" gives: the joint and weight accessors, the
// places of joint and weight in each index group, the group's width and the
// "v" and "vcount" lists.
struct TColladaVertexWeights {
    const TColladaNameAccessor* joints = nullptr;
    const TColladaFloatAccessor* weights = nullptr;
    std::int32_t jointOffset = 0;
    std::int32_t weightOffset = 0;
    std::int32_t stride = 0;
    std::vector<std::int32_t> v;
    std::vector<std::int32_t> vcount;
};

// What became of one mesh of a skin: made, refused (the skin's weights do not
// fit it), or past the build budget (which stops the skin's other meshes).
enum class TColladaSkinMade { kMade, kRefused, kPastBudget };

// The engine texture filter of a magnification filter text (linear for
// texts it does not know, and for none).
std::int32_t ParseSamplerFilter(std::string_view text);
// The engine address mode of a wrap text (wrap for texts it does not know,
// and for none).
std::int32_t ParseSamplerWrap(std::string_view text);
// The colour of the element's "color" child: as many of r, g, b, a as its
// text gives, the rest 0; (0, 0, 0, 0) without element or child. False for a
// "color" child without text.
bool ReadColladaColor(const TiXmlElement* element, TColor& out);
// The number of the element's "float" child, 0 without element or child.
// False for a "float" child without text.
bool ReadColladaShininess(const TiXmlElement* element, float& out);
// One matrix per element of the accessor, its sixteen values row by row as
// written, the translation column times factor. An accessor of stride 16
// that selects nothing leaves the matrices as they are. False, changing
// nothing, when it selects other than sixteen values, an element lies
// outside its array or the list is shorter than the accessor.
bool ReadMatrixKeys(std::vector<TMat4>& matrices, const TColladaFloatAccessor& accessor, float factor);
// The same for the accessor's first count elements only (count at most its
// count).
bool ReadMatrixKeys(std::vector<TMat4>& matrices, const TColladaFloatAccessor& accessor, float factor,
                    std::int32_t count);

// Beyond the values its text holds, a document builds within a TBuildBudget:
// padding of short index lists, the mesh records each instance copies and the
// model parts each scene copies, skins (one per mesh of a geometry and
// controller), skeletons (one per root, each with every bone below it), one
// texture per image file, and animation keys (one list per channel, however
// many name one sampler). Look-ups by id go through indexes built once.
// Elements by id, the views pointing into the document.
using TColladaElementsById = std::unordered_map<std::string_view, const TiXmlElement*, TKeyedHash>;

class TColladaReader {
public:
    // Reads the whole document below root (not owned; it must outlive the
    // reader). An empty texture folder means "textures" beside the file.
    // What it builds beyond the document's own values stays within
    // buildLimit bytes (FileBuildLimit of the document's size).
    TColladaReader(const TString& baseName, const TiXmlElement* root, const TString& textureFolder,
                   std::uint64_t buildLimit = kBuildFloor);
    TColladaReader(const TColladaReader&) = delete;
    TColladaReader& operator=(const TColladaReader&) = delete;

    bool IsOk() const { return mOk; }
    std::vector<std::shared_ptr<TCamera>>& GetCameras() { return mCameras; }
    std::vector<std::shared_ptr<TMesh>>& GetMeshes() { return mMeshes; }
    std::vector<std::shared_ptr<TAnimation>>& GetAnimations() { return mAnimations; }
    std::vector<std::shared_ptr<TModel>>& GetModels() { return mModels; }

    float GetUnitScale() const { return mUnitScale; }
    const TString& GetTextureFolder() const { return mTextureFolder; }
    const TColladaArrays& GetArrays() const { return mArrays; }
    const TBuildBudget& GetBudget() const { return mBudget; }
    // Null when the mesh was not built by this reader.
    const TColladaVertexOrigins* FindVertexOrigins(const std::shared_ptr<TMesh>& mesh) const;
    const std::map<TString, std::vector<TColladaMeshRecord>>& GetGeometryRecords() const {
        return mGeometryRecords;
    }

    // Reads the source's arrays and accessor; false when one of them failed.
    bool ReadSource(const TiXmlElement& source);
    // The accessor of the source an input's "source" names; null when none.
    const TColladaFloatAccessor* GetInputFloatAccessor(const TiXmlElement& input) const;
    const TColladaNameAccessor* GetInputNameAccessor(const TiXmlElement& input) const;
    // An input's place in its index group; false, with a log line, when the
    // "offset" is missing or no whole number from 0 below the largest int.
    bool ReadInputOffset(const TiXmlElement& input, std::int32_t& offset) const;

    // The geometry pass: every mesh of the first geometry library.
    bool ReadGeometries();
    bool ReadMesh(const TString& geometryId, const TiXmlElement& mesh);
    const TColladaFloatAccessor* FindPositionAccessor(const TiXmlElement& mesh) const;
    // False, building nothing, when the element cannot make a mesh.
    bool ReadPrimitives(const TString& geometryId, const TColladaFloatAccessor* positions,
                        const TiXmlElement& element, std::int32_t primitiveType);
    // Makes the mesh, caches it and records it under the geometry id; false
    // when an index lies outside its accessor or the vertices do not fit.
    bool BuildMesh(const TString& geometryId, const TColladaPrimitives& primitives);
    bool BuildNormalUvVertices(const TColladaPrimitives& primitives, std::vector<TVertexNormalUv>& vertices,
                               std::vector<std::uint16_t>& indices, TColladaVertexOrigins& origins) const;
    bool BuildColorUvVertices(const TColladaPrimitives& primitives, std::vector<TVertexColorUv>& vertices,
                              std::vector<std::uint16_t>& indices, TColladaVertexOrigins& origins) const;

    // The effect bound to a material id (empty when none); the first call
    // reads the image, effect and material libraries.
    std::shared_ptr<T3dEffect> FindEffect(const TString& materialId);
    // The skeleton below the node of that id, built once; empty when no
    // node has it or its bones would pass the budget.
    std::shared_ptr<TSkeleton> GetSkeleton(const TString& rootId);
    // The controller's skinned-mesh records, reading the controller first;
    // null when it gives none.
    const std::vector<TColladaMeshRecord>* FindControllerRecords(const TString& controllerId);
    // The geometry's records; null when it has none.
    const std::vector<TColladaMeshRecord>* FindGeometryRecords(const TString& geometryId) const;
    // The lowest common ancestor of two node ids in the scene; empty when
    // they share none.
    TString FindCommonAncestor(const TiXmlElement& scene, const TString& a, const TString& b) const;

private:
    void ReadColladaDocument(const TString& textureFolder);

    // Scenes: every instanced visual scene becomes a model.
    bool BuildModels();
    void ReadVisualScene(const TiXmlElement& scene);
    void FindSkeletonRoot(const TiXmlElement& node, TColladaSkeletonSearch& search, int depth);
    void ReadNode(const TiXmlElement& node, std::vector<TColladaMeshRecord>& list, const TString& root,
                  int depth);
    void ReadInstance(const TString& nodeId, const TiXmlElement& instance, const TString& root,
                      std::vector<TColladaMeshRecord>& list);
    // What every copy of a geometry's or controller's records costs beyond
    // its node id and skeleton root: the records, their materials, and how
    // many records have each material symbol (which a binding replaces).
    struct TRecordsPrice {
        std::uint64_t count = 0;
        std::uint64_t materialBytes = 0;
        std::map<TString, std::uint64_t> bySymbol;
    };
    const TRecordsPrice& PriceOf(const std::vector<TColladaMeshRecord>& records);
    std::shared_ptr<TSkeleton> BuildSkeleton(const TiXmlElement& node, const TString& rootId);
    // Adds the bones below node and their cost to bytes, stopping once bytes
    // passes room.
    void ReadBone(std::vector<TBone>& bones, const TiXmlElement& node, int parent, int depth,
                  std::uint64_t& bytes, std::uint64_t room);

    // Skin controllers.
    // Makes the skinned meshes of the controller's skin, once per controller.
    void ReadController(const TiXmlElement& controller);
    // Reads the skin into out; complete tells whether it gives what a mesh
    // needs. False, with mOk cleared, when its lists do not hold together.
    bool ReadSkin(const TString& controllerId, const TiXmlElement& skin, TColladaSkin& out, bool& complete);
    bool ReadSkinLists(const TString& controllerId, const TMat4& bindShape,
                       const TColladaNameAccessor& boneNames, const TColladaFloatAccessor& inverseBinds,
                       const TColladaVertexWeights& weights, TColladaSkin& out);
    // Makes, caches and records the skinned mesh of one geometry record.
    TColladaSkinMade BuildSkinMesh(const TString& controllerId, const TColladaSkin& read,
                                   const TColladaMeshRecord& record);

    // Images, effects and materials.
    bool ReadImageLibraries();
    bool ReadImages(const TiXmlElement& parent);
    bool ReadImage(const TiXmlElement& image);
    bool ReadEffectLibraries();
    bool ReadEffect(const TiXmlElement& effect);
    bool ReadSurfaces(const TiXmlElement& profile);
    bool ReadSamplers(const TiXmlElement& profile);
    bool ReadTechnique(const TiXmlElement& profile, const TString& effectId);
    bool ReadShading(const TiXmlElement& shading, T3dEffect& effect);
    bool ReadMaterialLibraries();
    bool ReadMaterial(const TiXmlElement& material);

    // Animations: one skeletal animation per animation library.
    bool ReadAnimationLibraries();
    bool ReadAnimationLibrary(const TiXmlElement& library);
    bool ReadAnimation(const TiXmlElement& animation, std::vector<TSkeletalAnimation::TChannel>& channels,
                       float& duration);

    // Enters the mesh in the asset cache under the id, with "_" appended
    // while the name is taken; false, entering nothing, when the name would
    // pass the budget (one geometry of n meshes makes names of n² / 2 bytes)
    // or take more than 511 underscores.
    bool CacheMesh(const TString& id, const std::shared_ptr<TMesh>& mesh);

    template <class TVertex, class TFill>
    bool BuildVertices(const TColladaPrimitives& primitives, const TColladaInput& attribute,
                       const char* attributeName, TFill fill,
                       std::vector<TVertex>& vertices, std::vector<std::uint16_t>& indices,
                       TColladaVertexOrigins& origins) const;

    std::vector<std::shared_ptr<TCamera>> mCameras;
    std::vector<std::shared_ptr<TMesh>> mMeshes;
    std::vector<std::shared_ptr<TAnimation>> mAnimations;
    std::vector<std::shared_ptr<TModel>> mModels;
    bool mOk = true;
    TColladaArrays mArrays;
    TBuildBudget mBudget;
    TString mBaseName;
    TString mTextureFolder;
    float mUnitScale = 1.0f;
    const TiXmlElement* mRoot = nullptr;
    std::map<TString, std::shared_ptr<TTexture>> mTexturesById;
    std::map<std::string, std::shared_ptr<TTexture>> mTexturesByFile;
    bool mTexturesRefused = false;
    std::map<TString, std::shared_ptr<T3dEffect>> mEffectsById;
    std::map<TString, std::shared_ptr<TSkeleton>> mSkeletonsByRoot;
    // Scene nodes and controllers by id (the first of each id), indexed at
    // the first look-up; the views point into the document.
    TColladaElementsById mNodesById;
    TColladaElementsById mControllersById;
    // Bone matrices by element, read once however many skeletons hold them.
    std::unordered_map<const TiXmlElement*, TMat4> mBoneMatrices;
    bool mNodesIndexed = false;
    bool mSkeletonsRefused = false;
    bool mControllersIndexed = false;
    // Set once a skin is refused for the budget: no further skin is read.
    bool mSkinsPastBudget = false;
    std::map<std::shared_ptr<TMesh>, TColladaVertexOrigins> mVertexOrigins;
    std::map<TString, std::vector<TColladaMeshRecord>> mSceneRecords;
    std::map<TString, std::vector<TColladaMeshRecord>> mGeometryRecords;
    std::map<TString, std::vector<TColladaMeshRecord>> mControllerRecords;
    // Instances refused for the budget (the first with its line).
    std::size_t mInstancesRefused = 0;
    // Library nodes placed by instance_node are not built: counted, and
    // named with the first node that places one.
    std::int64_t mInstanceNodes = 0;
    TString mFirstInstanceNode;
    // Each record list's price, worked out at its first instance.
    std::map<const std::vector<TColladaMeshRecord>*, TRecordsPrice> mRecordPrices;
    std::set<TString> mReadControllers;
    std::map<TString, TColladaSampler> mSamplersBySid;
    // What a model of each scene id costs, and its name in a refusal.
    std::map<TString, std::pair<std::uint64_t, TString>> mModelCosts;
    // The cache name given last for each id: the next search starts past it.
    std::map<TString, TString> mCacheNames;
    // Ids refused a further cache name (one line each).
    std::set<TString> mCacheNamesRefused;
    bool mMaterialsRead = false;
};

} // namespace ZB50

#pragma once

// The COLLADA reader: turns one parsed document into engine objects. It lives
// for one load step and reads the document in passes (geometries, then
// scenes with the controllers and materials they need, then animations); a
// pass that meets something it cannot read leaves that item out, clears the
// ok flag and goes on, so a damaged file still hands out what it could build.

#include "engine/core/colladaarrays.h"
#include "engine/core/mesh.h"
#include "engine/platform/tstring.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TiXmlElement;

namespace ZB50 {

class TAnimation;
class TCamera;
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
// absent) and its place in each index group of the "p" list.
struct TColladaInput {
    const TColladaFloatAccessor* accessor = nullptr;
    std::int32_t offset = 0;
};

// What one primitive element gives to build its mesh.
struct TColladaPrimitives {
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

class TColladaReader {
public:
    // Reads the whole document below root (not owned; it must outlive the
    // reader). An empty texture folder means "textures" beside the file.
    TColladaReader(const TString& baseName, const TiXmlElement* root, const TString& textureFolder);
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

private:
    void ReadColladaDocument(const TString& textureFolder);
    // Visual scenes with the controllers, skeletons and materials they use.
    bool ReadScenes();
    bool ReadAnimations();

    template <class TVertex, class TFill>
    bool BuildVertices(const TColladaPrimitives& primitives, const TColladaInput& attribute, TFill fill,
                       std::vector<TVertex>& vertices, std::vector<std::uint16_t>& indices,
                       TColladaVertexOrigins& origins) const;

    std::vector<std::shared_ptr<TCamera>> mCameras;
    std::vector<std::shared_ptr<TMesh>> mMeshes;
    std::vector<std::shared_ptr<TAnimation>> mAnimations;
    std::vector<std::shared_ptr<TModel>> mModels;
    bool mOk = true;
    TColladaArrays mArrays;
    TString mBaseName;
    TString mTextureFolder;
    float mUnitScale = 1.0f;
    const TiXmlElement* mRoot = nullptr;
    std::map<TString, std::shared_ptr<TTexture>> mTexturesById;
    std::map<TString, std::shared_ptr<T3dEffect>> mEffectsById;
    std::map<TString, std::shared_ptr<TSkeleton>> mSkeletonsByRoot;
    std::map<std::shared_ptr<TMesh>, TColladaVertexOrigins> mVertexOrigins;
    std::map<TString, std::vector<TColladaMeshRecord>> mSceneRecords;
    std::map<TString, std::vector<TColladaMeshRecord>> mGeometryRecords;
    std::map<TString, std::vector<TColladaMeshRecord>> mControllerRecords;
    bool mMaterialsRead = false;
};

} // namespace ZB50

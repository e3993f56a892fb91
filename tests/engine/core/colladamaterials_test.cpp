/*
 * Checks how the COLLADA reader turns effects, materials, samplers and images into the effect on a
 * model's part. Small XML builders nest into one document around a single square. Most tests read
 * that document through the base fixture and inspect the resulting part's effect, while the image
 * tests construct the reader themselves so that they can set its build limit and ask for effects
 * directly. Texture loads run in a queue, so a test has to wait for the loader to go idle before
 * it looks at the state of a queued load.
 */
#include "engine/core/3deffect.h"
#include "engine/core/colladareader.h"
#include "engine/graphics/basiceffect.h"
#include "engine/graphics/texture.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/loader.h"
#include "tests/engine/core/colladareadtest.h"
#include "tests/support/imagefixtures.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <tinyxml.h>
#include <vector>

namespace ZB50 {
namespace {

using namespace ZB50::testing::collada;

// A square in material symbol "m", bound to the material "mat" in scene S,
// with the given image, effect and material libraries.
std::string BoundSquare(const std::string& libraries, const std::string& symbol = "m",
                        const std::string& target = "mat") {
    // The symbol goes only into the primitive's material attribute. Any symbol other than "m"
    // therefore leaves the part unbound, because the binding below does not follow it.
    const std::string geometry =
        Library(Geometry("g", Source("pos", kSquare, 4, "XYZ"),
                         Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0), kTwoTriangles, symbol)));
    const std::string node = Node(
        "n", "", "<instance_geometry url=\"#g\">" + BindMaterial({{"m", target}}) + "</instance_geometry>");
    return Document(geometry + libraries + VisualScenes(VisualScene("S", node)) + SceneOf("S"));
}

// Only an effect with the id "fx" is reached, since the material added here is always "mat" and
// always instances "fx". The caller's effects must contain that id for the square to find one.
std::string Effects(const std::string& effects) {
    return "<library_effects>" + effects + "</library_effects><library_materials>" + Material("mat", "fx") +
           "</library_materials>";
}

// A sampler "smp" over the surface "srf" of image "wood".
std::string SamplerParams(const std::string& samplerBody) {
    // A texture reaches its image in three steps: texture "smp" names the sampler, the sampler's
    // source names "srf", and the surface's init_from names the image id "wood". samplerBody adds
    // the filter and wrap elements after the source; when it is empty the sampler states none.
    return "<newparam sid=\"srf\"><surface type=\"2D\"><init_from>wood</init_from></surface></newparam>"
           "<newparam sid=\"smp\"><sampler2D><source>srf</source>" +
           samplerBody + "</sampler2D></newparam>";
}

// The id stays "wood" whatever the path, so SamplerParams keeps resolving while a test varies only
// the file name.
std::string Images(const std::string& path) {
    return "<library_images><image id=\"wood\"><init_from>" + path + "</init_from></image></library_images>";
}

class ColladaMaterialsTest : public ColladaReadTest {
protected:
    // Files registered in memory must not outlast their test: two tests register
    // models/textures/wood.png, and another one needs that same name to be absent when it starts.
    void TearDown() override { ResetFileLayer(); }

    // The effect of the one part of the one model.
    std::shared_ptr<T3dEffect> PartEffect(const std::string& text) {
        // A gtest ASSERT cannot be used in a function that returns a value, so failures here are
        // recorded without stopping the test. Callers have to check the result for null before
        // they use it.
        auto model = OneModel(text);
        if (!model || Parts(*model).size() != 1) {
            ADD_FAILURE() << "no single part";
            return nullptr;
        }
        // The cast gives null both for a part without an effect and for an effect of another type.
        // Tests that expect a null effect therefore call Read and look at the parts themselves, as
        // this helper would count it as a failure.
        auto effect = std::dynamic_pointer_cast<T3dEffect>(Parts(*model)[0].effect);
        EXPECT_NE(effect, nullptr);
        return effect;
    }
};

TEST_F(ColladaMaterialsTest, ColoursShininessAndShadeModesAreRead) {
    struct Case {
        const char* shading;
        std::int32_t shadeMode;
    } cases[] = {{"lambert", kShadeGouraud},
                 {"constant", kShadeFlat},
                 {"phong", kShadeGouraud},
                 {"blinn", kShadeGouraud}};
    for (const Case& c : cases) {
        // Only the element's name changes between the cases, so a different shade mode can come
        // from nothing else. Diffuse has three values and ambient is left out to cover both
        // incomplete forms.
        const std::string shading = std::string("<") + c.shading + ">" + Color("emission", "0.1 0.2 0.3 1") +
                                    Color("diffuse", "0.5 0.25 0") + Color("specular", "1 1 1 1") +
                                    "<shininess><float>20</float></shininess></" + c.shading + ">";
        auto effect = PartEffect(BoundSquare(Effects(Effect("fx", shading))));
        ASSERT_NE(effect, nullptr) << c.shading;
        const TMaterial& material = effect->GetMaterial();
        EXPECT_EQ(effect->GetShadeMode(), c.shadeMode) << c.shading;
        // A colour of three values leaves alpha 0; a missing one is all 0.
        EXPECT_EQ(Rgba(material.diffuse), Rgba(TColor(0.5f, 0.25f, 0, 0))) << c.shading;
        EXPECT_EQ(Rgba(material.ambient), Rgba(TColor())) << c.shading;
        EXPECT_EQ(Rgba(material.emissive), Rgba(TColor(0.1f, 0.2f, 0.3f, 1))) << c.shading;
        EXPECT_EQ(Rgba(material.specular), Rgba(TColor(1, 1, 1, 1))) << c.shading;
        EXPECT_FLOAT_EQ(material.power, 20.0f) << c.shading;
        // Both faces always; no texture without one in the diffuse colour.
        EXPECT_EQ(effect->GetCullMode(), kCullNone) << c.shading;
        EXPECT_EQ(effect->GetTexture(), nullptr) << c.shading;
    }
}

TEST_F(ColladaMaterialsTest, TexturedDiffuseTakesTheSamplersTextureFilterAndWraps) {
    // One byte is no image, but this test compares only the texture object and the sampler's
    // modes, never its pixels or size.
    RegisterMemoryFile("models/textures/wood.png", "x", 1);
    // Only the file name of the image path is used.
    for (const char* path : {"wood.png", "C:/art/wood.png", "..\\art\\wood.png"}) {
        // The two wraps differ so that swapping S and T would show: MIRROR must arrive in U, and
        // BORDER, which becomes clamp, in V.
        const std::string sampler =
            "<wrap_s>MIRROR</wrap_s><wrap_t>BORDER</wrap_t><magfilter>NEAREST</magfilter>";
        auto effect = PartEffect(BoundSquare(
            Images(path) + Effects(Effect("fx",
                                          "<phong><diffuse><color>0.2 0.3 0.4 1</color>"
                                          "<texture texture=\"smp\" texcoord=\"uv\"/></diffuse></phong>",
                                          SamplerParams(sampler)))));
        ASSERT_NE(effect, nullptr) << path;
        // The texture replaces the colour written beside it: diffuse becomes opaque white rather
        // than 0.2 0.3 0.4.
        EXPECT_EQ(Rgba(effect->GetMaterial().diffuse), Rgba(TColor(1, 1, 1, 1))) << path;
        ASSERT_NE(effect->GetTexture(), nullptr) << path;
        // This compares pointers: the effect must hold the very object that a lookup by name
        // returns, not a second texture of the same file.
        EXPECT_EQ(effect->GetTexture(), TTexture::Get("models/textures/wood.png")) << path;
        EXPECT_EQ(effect->GetTextureFilter(), kFilterPoint) << path;
        EXPECT_EQ(effect->GetAddressU(), kAddressMirror) << path;
        EXPECT_EQ(effect->GetAddressV(), kAddressClamp) << path;
    }
}

TEST_F(ColladaMaterialsTest, ATextureNamingNoSamplerGivesNoTextureAndUnsetModes) {
    RegisterMemoryFile("models/textures/wood.png", "x", 1);
    // "wood" is the image's id, not a sampler's sid.
    auto effect = PartEffect(BoundSquare(
        Images("wood.png") +
        Effects(Effect("fx",
                       "<lambert><diffuse><texture texture=\"wood\" texcoord=\"uv\"/></diffuse></lambert>",
                       SamplerParams("")))));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetTexture(), nullptr);
    // -1 means that no sampler was read at all. A sampler that is found but has an empty filter or
    // wrap text gives linear and wrap instead, as the table test below shows.
    EXPECT_EQ(effect->GetTextureFilter(), -1);
    EXPECT_EQ(effect->GetAddressU(), -1);
    EXPECT_EQ(effect->GetAddressV(), -1);
}

TEST_F(ColladaMaterialsTest, ImagePathsThatNameNoFileLoadNoTexture) {
    // What follows the last slash or backslash is empty, "." or ".." in each case: "art/.." leaves
    // "..", and the path ending in a backslash leaves nothing. The sampler itself resolves, so a
    // null texture comes from the path alone.
    for (const char* path : {"", ".", "..", "art/..", "C:\\art\\"}) {
        auto effect = PartEffect(BoundSquare(
            Images(path) +
            Effects(Effect("fx",
                           "<lambert><diffuse><texture texture=\"smp\" texcoord=\"uv\"/></diffuse></lambert>",
                           SamplerParams("")))));
        ASSERT_NE(effect, nullptr) << path;
        EXPECT_EQ(effect->GetTexture(), nullptr) << path;
    }
}

TEST_F(ColladaMaterialsTest, AnImageNotLoadedIsQueuedUnderItsFileName) {
    const std::string document =
        BoundSquare(Images("C:/art/wood.png") +
                    Effects(Effect("fx", "<lambert><diffuse><texture texture=\"smp\"/></diffuse></lambert>",
                                   SamplerParams(""))));
    test::PngFixture png;
    // Width and height differ so that the size checks below would notice the two being swapped.
    png.width = 2;
    png.height = 3;
    png.rows.assign(2 * 3 * 3, 0x80);
    const test::Bytes wood = test::MakePng(png);

    // Missing: the part draws on a blank named after the file, whose queued
    // load fails for now.
    auto effect = PartEffect(document);
    ASSERT_NE(effect, nullptr);
    auto blank = std::dynamic_pointer_cast<TSurfaceTexture>(effect->GetTexture());
    ASSERT_NE(blank, nullptr);
    EXPECT_STREQ(blank->GetName().c_str(), "models/textures/wood.png");
    ASSERT_NE(manager.GetLoader(), nullptr);
    // The load runs in the queue, so its state is settled only once the loader is idle. Checking
    // earlier would depend on timing.
    manager.GetLoader()->WaitIdle();
    EXPECT_EQ(blank->GetLoadState(), kAssetFailed);
    // The file turns up: the blank's next load takes its image.
    RegisterMemoryFile("models/textures/wood.png", wood.data(), static_cast<std::uint32_t>(wood.size()));
    // This load is called directly rather than queued, so its result is checked at once without
    // waiting for the loader.
    blank->Load();
    EXPECT_EQ(blank->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(blank->GetWidth(), 2);
    EXPECT_EQ(blank->GetHeight(), 3);

    // Cached but never loaded: the reader queues its load.
    auto pending = std::make_shared<TSurfaceTexture>();
    pending->SetFileName("models/textures/wood.png");
    // The entry goes in under the name the reader builds from the image path. The second read must
    // then pick up this object instead of the blank from the first read, which the test still
    // holds.
    manager.Add("models/textures/wood.png", pending, false);
    effect = PartEffect(document);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetTexture(), pending);
    // The test never calls Load on this texture. Reaching the loaded state after the wait shows
    // that the reader queued it, and the file registered above is still there to be read.
    manager.GetLoader()->WaitIdle();
    EXPECT_EQ(pending->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(pending->GetWidth(), 2);
}

TEST_F(ColladaMaterialsTest, FilterAndWrapTables) {
    // Point filtering comes only from NONE, NEAREST and NEAREST_MIPMAP_NEAREST; a LINEAR in either
    // half of a mipmap name gives linear. Matching is case-sensitive, so "nearest" falls to the
    // linear default just as empty text does.
    const std::pair<const char*, std::int32_t> filters[] = {
        {"NONE", kFilterPoint},
        {"NEAREST", kFilterPoint},
        {"LINEAR", kFilterLinear},
        {"NEAREST_MIPMAP_NEAREST", kFilterPoint},
        {"LINEAR_MIPMAP_NEAREST", kFilterLinear},
        {"NEAREST_MIPMAP_LINEAR", kFilterLinear},
        {"LINEAR_MIPMAP_LINEAR", kFilterLinear},
        {"nearest", kFilterLinear},
        {"", kFilterLinear},
    };
    for (const auto& [text, value] : filters)
        EXPECT_EQ(ParseSamplerFilter(text), value) << text;
    // Unknown or empty text falls back to wrap. BORDER and NONE have no mode of their own here and
    // become clamp.
    const std::pair<const char*, std::int32_t> wraps[] = {
        {"WRAP", kAddressWrap},    {"MIRROR", kAddressMirror}, {"CLAMP", kAddressClamp},
        {"BORDER", kAddressClamp}, {"NONE", kAddressClamp},    {"wrap", kAddressWrap},
        {"", kAddressWrap},
    };
    for (const auto& [text, value] : wraps)
        EXPECT_EQ(ParseSamplerWrap(text), value) << text;
}

TEST_F(ColladaMaterialsTest, OneEffectObjectServesAMaterialInEveryModel) {
    const std::string geometry =
        Library(Geometry("g", Source("pos", kSquare, 4, "XYZ"),
                         Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0), kTwoTriangles, "m")));
    const std::string instance =
        "<instance_geometry url=\"#g\">" + BindMaterial({{"m", "mat"}}) + "</instance_geometry>";
    // "mat2" sits in a second library_materials element and instances the same "fx", so the reader
    // has to search beyond the first library to find it.
    const std::string libraries = Effects(Effect("fx", "<lambert/>")) + "<library_materials>" +
                                  Material("mat2", "fx") + "</library_materials>";
    const std::string other =
        "<instance_geometry url=\"#g\">" + BindMaterial({{"m", "mat2"}}) + "</instance_geometry>";
    ASSERT_TRUE(Read(Document(geometry + libraries +
                              VisualScenes(VisualScene("A", Node("a", "", instance)) +
                                           VisualScene("B", Node("b", "", instance + other))) +
                              SceneOf("A") + SceneOf("B"))));
    EXPECT_TRUE(ok);
    ASSERT_EQ(items.models.size(), 2u);
    const auto a = Parts(*items.models[0]);
    const auto b = Parts(*items.models[1]);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 2u);
    ASSERT_NE(a[0].effect, nullptr);
    // Scene B draws the square once through "mat" and once through "mat2", yet both parts hold the
    // object from scene A. Sharing thus follows the effect, not the material's id or the model.
    for (const auto& part : b)
        EXPECT_EQ(part.effect, a[0].effect);
}

TEST_F(ColladaMaterialsTest, BrokenEffectsAndMaterialsFailTheFileAndDrawWithoutEffect) {
    const std::pair<const char*, std::string> cases[] = {
        {"no technique", "<library_effects><effect id=\"fx\"><profile_COMMON/></effect></library_effects>"
                         "<library_materials>" +
                             Material("mat", "fx") + "</library_materials>"},
        {"no shading element", Effects(Effect("fx", "<extra/>"))},
        {"colour without text", Effects(Effect("fx", "<phong><diffuse><color/></diffuse></phong>"))},
        {"shininess without text", Effects(Effect("fx", "<phong><shininess><float/></shininess></phong>"))},
        {"material without effect", "<library_effects>" + Effect("fx", "<lambert/>") +
                                        "</library_effects><library_materials><material id=\"mat\"/>"
                                        "</library_materials>"},
    };
    for (const auto& [name, libraries] : cases) {
        // Read succeeding and ok being true are separate results: a broken effect clears ok, but
        // the model is still built with its one part, which only lacks an effect.
        ASSERT_TRUE(Read(BoundSquare(libraries))) << name;
        EXPECT_FALSE(ok) << name;
        ASSERT_EQ(items.models.size(), 1u) << name;
        ASSERT_EQ(Parts(*items.models[0]).size(), 1u) << name;
        EXPECT_EQ(Parts(*items.models[0])[0].effect, nullptr) << name;
    }
    // A missing effect profile or an unbound material is no fault.
    ASSERT_TRUE(
        Read(BoundSquare("<library_effects><effect id=\"fx\"><profile_GLSL/></effect></library_effects>"
                         "<library_materials>" +
                         Material("mat", "fx") + "</library_materials>")));
    EXPECT_TRUE(ok);
}

TEST_F(ColladaMaterialsTest, AnUnboundSymbolThatIsAMaterialIdStillGetsItsEffect) {
    // The part's symbol "mat" is bound by no instance_material.
    auto effect = PartEffect(BoundSquare(Effects(Effect("fx", "<constant/>")), "mat", "other"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetShadeMode(), kShadeFlat);
}

// Images that name one file, whatever their folders, share its texture and
// its one load; past the build budget no further texture is made, with one
// line for the first refused.
class ColladaImageTest : public ColladaMaterialsTest {
protected:
    // Effect "fx<i>" samples image "img<i>" of the file paths[i].
    static std::string ImagesAndEffects(const std::vector<std::string>& paths) {
        std::string images = "<library_images>";
        std::string effects = "<library_effects>";
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string n = std::to_string(i);
            images += "<image id=\"img" + n + "\"><init_from>" + paths[i] + "</init_from></image>";
            // Every effect reuses the sids "srf" and "smp", so they must be resolved within their
            // own effect: in "fx1" the chain ends at "img1". A search over the whole document
            // would give each effect the same image.
            effects += Effect("fx" + n, "<lambert><diffuse><texture texture=\"smp\"/></diffuse></lambert>",
                              "<newparam sid=\"srf\"><surface type=\"2D\"><init_from>img" + n +
                                  "</init_from></surface></newparam><newparam sid=\"smp\"><sampler2D>"
                                  "<source>srf</source></sampler2D></newparam>");
        }
        return Document(images + "</library_images>" + effects + "</library_effects>");
    }

    std::vector<TTextureRef> Textures(const std::vector<std::string>& paths, std::uint64_t limit,
                                      bool& read) {
        // The reader works on elements owned by this document, so the document is declared first
        // and is destroyed after the reader.
        TiXmlDocument document;
        document.Parse(ImagesAndEffects(paths).c_str());
        TColladaReader reader("models/robot", document.RootElement(), TString(), limit);
        std::vector<TTextureRef> textures;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // Effects are asked for in the order of paths, so textures[i] belongs to paths[i] and
            // the budget is used up from the front. An effect that is not found leaves a null
            // entry, which keeps the indices aligned.
            auto effect = reader.FindEffect(TString(("fx" + std::to_string(i)).c_str()));
            textures.push_back(effect ? effect->GetTexture() : TTextureRef());
        }
        // The state is taken after all the lookups, because a texture is refused during FindEffect
        // and not when the reader is constructed.
        read = reader.IsOk();
        // Queued loads finish before the helper returns, so none is still running when TearDown
        // resets the file layer.
        manager.GetLoader()->WaitIdle();
        return textures;
    }
};

TEST_F(ColladaImageTest, ImagesOfOneFileShareItsTexture) {
    bool read = false;
    // The first three paths differ in folder and separator but all end in wood.png, so they share
    // one texture. stone.png is the counter-check that different names stay apart.
    const auto textures =
        Textures({"art/wood.png", "C:\\other\\wood.png", "wood.png", "stone.png"}, kBuildFloor, read);
    EXPECT_TRUE(read);
    ASSERT_EQ(textures.size(), 4u);
    ASSERT_NE(textures[0], nullptr);
    EXPECT_EQ(textures[1], textures[0]);
    EXPECT_EQ(textures[2], textures[0]);
    ASSERT_NE(textures[3], nullptr);
    EXPECT_NE(textures[3], textures[0]);
    auto stone = std::dynamic_pointer_cast<TSurfaceTexture>(textures[3]);
    ASSERT_NE(stone, nullptr);
    EXPECT_STREQ(stone->GetName().c_str(), "models/textures/stone.png");
}

TEST_F(ColladaImageTest, TexturesPastTheBudgetAreRefusedWithOneLine) {
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i)
        paths.push_back(std::string("w").append(std::to_string(i)).append(".png"));
    // An image of a file already read still shares its texture.
    paths.push_back("w0.png");
    // Starting from true means that the false expected below must have been set by Textures.
    bool read = true;
    // The limit of 64 * 1024 is the 65536 bytes quoted in the log line. For all 1000 distinct
    // names to fit, a texture could count for no more than 65 bytes.
    const auto textures = Textures(paths, 64 * 1024, read);
    EXPECT_FALSE(read);
    ASSERT_NE(textures.front(), nullptr);
    // The last path repeats w0.png after the budget has run out. It still gets the first texture,
    // since reusing one builds nothing new.
    EXPECT_EQ(textures.back(), textures.front());
    // With 1001 paths this is index 999, w999.png, the last distinct name and so one that falls
    // past the budget.
    EXPECT_EQ(textures[paths.size() - 2], nullptr);
    EXPECT_EQ(log.Count("refused: the file may build at most 65536 bytes beyond its own values"), 1)
        << log.Text();
    // Many textures are refused but only the first is named, so the log does not grow with the
    // number of images.
    EXPECT_EQ(log.Count("Collada models/robot: texture \"models/textures/w"), 1) << log.Text();
}

} // namespace
} // namespace ZB50

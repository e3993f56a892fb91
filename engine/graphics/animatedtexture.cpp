/*
 * Loads an animation file and its image sheet, and presents the result as one texture that shows
 * one frame at a time. Get checks the name and the asset cache, Create registers the object and
 * reads its options, and Process does the load: animation data first, then the sheet, then one
 * proxy texture per frame cut from that sheet. If frame textures are already registered under this
 * animation's name, they are used and no sheet is loaded. Drawing and the size and frame queries
 * call EnsureLoaded first, so a deferred load happens on first use.
 */
#include "engine/graphics/animatedtexture.h"

#include "engine/graphics/imagefile.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/assetnames.h"
#include "engine/platform/filesystem.h"

#include <cstring>
#include <string>

namespace ZB50 {

namespace {

constexpr const char* kXmlExtension = ".xml";
constexpr const char* kMaskOption = "mask=";
constexpr const char* kImageOption = "image=";
constexpr const char* kProxyLoadOption = "proxyload";
constexpr const char* kKeepSurfaceOption = "keepsurface";
constexpr const char* kNoRotateOption = "norotate";
// Sheet options: loaded here, on this thread, never queued.
constexpr const char* kSheetOptions = "?noqueue";
constexpr const char* kMaskedSheetOptions = "?alpha,noqueue";

// The text after the first "?", or "".
std::string OptionsText(const TString& name) {
    const char* mark = std::strchr(name.c_str(), '?');
    return mark ? std::string(mark + 1) : std::string();
}

// Requests the load through the loader, or runs it here when there is no
// asset manager to queue with.
void StartLoad(TAnimatedTexture& texture, bool now) {
    // A queued load needs a shared owner, which an object not held by a shared pointer can't give;
    // such a texture is loaded directly too.
    if (GetAssetManager() != nullptr && !texture.weak_from_this().expired()) {
        texture.RequestLoad(now);
        return;
    }
    // With now false nothing happens here: the state stays not loaded and the next EnsureLoaded
    // does the work.
    if (now) texture.SetLoadState(texture.Process() ? kAssetLoaded : kAssetFailed);
}

// Base "walk" and index 3 give "walk[3]". LoadSheet and FindFrameProxies look frames up under this
// same name, so the format must stay the same for all of them.
TString FrameTextureName(const TString& base, int32_t index) {
    return TString::Format("%s[%d]", base.c_str(), index);
}

} // namespace

void RegisterAnimatedTextureCreators(TAssetManager& manager) {
    const TAssetCreator creator = [](const TString& name, bool loadNow) -> TAssetPtr {
        return TAnimatedTexture::Get(name, loadNow);
    };
    for (const char* extension : {"xml", "anm"})
        manager.SetCreator(extension, creator);
}

TClassId TAnimatedTexture::GetClassId() {
    return MakeClassId(&TAnimatedTexture::GetClassId);
}

// Returns the lower-case file name with its extension, or an empty string when no such file
// exists. "Walk" becomes "walk.xml", and "walk.xml" stays as it is.
TString TAnimatedTexture::ResolveAnimationFile(const TString& name) {
    TString file = StripAssetOptions(name);
    file.ToLower();
    const std::string bytes = file.c_str();
    const size_t extension = std::strlen(kXmlExtension);
    if (bytes.size() < extension || bytes.compare(bytes.size() - extension, extension, kXmlExtension) != 0)
        file += kXmlExtension;
    return FileExists(file) ? file : TString();
}

TAnimatedTexturePtr TAnimatedTexture::Get(const TString& name, bool atOnce) {
    if (ResolveAnimationFile(name).IsEmpty()) return {};
    // The lookup uses the full name with its options, so the same file asked for with other
    // options is a separate texture. A cached asset of another class gives an empty result instead
    // of being replaced.
    if (TAssetManager* manager = GetAssetManager())
        if (TAssetPtr cached = manager->Find(name))
            return cached->IsKindOf(GetClassId()) ? std::static_pointer_cast<TAnimatedTexture>(cached)
                                                  : TAnimatedTexturePtr();

    // A mask that can't be found refuses the whole texture here, before Create registers anything
    // under the name. For "mask=glow,norotate" the value starts at 5 and the comma is at 9, so the
    // name tested is the 4 characters "glow".
    const std::string options = OptionsText(name);
    const size_t mask = options.find(kMaskOption);
    if (mask != std::string::npos) {
        const size_t start = mask + std::strlen(kMaskOption);
        const size_t end = options.find_first_of(",?", start);
        const std::string maskName = options.substr(start, end == std::string::npos ? end : end - start);
        if (ResolveImageFile(maskName.c_str()).IsEmpty()) return {};
    }

    TAnimatedTexturePtr texture = Create(name, atOnce);
    if (atOnce) {
        texture->EnsureLoaded();
        // Read only after the load above. A companion that is already loading, loaded or failed is
        // left alone.
        if (const TAssetPtr& companion = texture->mData.companion;
            companion && companion->GetLoadState() == kAssetNotLoaded)
            companion->RequestLoad(true);
    }
    return texture;
}

TAnimatedTexturePtr TAnimatedTexture::Create(const TString& name, bool atOnce) {
    auto texture = std::make_shared<TAnimatedTexture>();
    texture->mData.fullName = name;
    // Registered before the load starts, so a lookup of the same name in the meantime finds this
    // object and doesn't create a second one.
    if (TAssetManager* manager = GetAssetManager()) manager->Add(name, texture, false);

    TAssetOptions options;
    ParseAssetOptions(name, options);
    for (const TString& option : options) {
        const char* text = option.c_str();
        if (std::strcmp(text, kKeepSurfaceOption) == 0)
            texture->mData.keepSurface = true;
        else if (std::strcmp(text, kProxyLoadOption) == 0)
            texture->mProxyLoad = true;
        else if (std::strcmp(text, kNoRotateOption) == 0)
            texture->mData.noRotate = true;
        else if (std::strncmp(text, kImageOption, std::strlen(kImageOption)) == 0)
            texture->mGivenImage = text + std::strlen(kImageOption);
    }
    texture->mData.imageName = texture->mGivenImage;
    // With the proxyload option the load waits for the first EnsureLoaded, which Get calls
    // straight away when atOnce is set.
    if (!texture->mProxyLoad) StartLoad(*texture, atOnce);
    return texture;
}

void TAnimatedTexture::EnsureLoaded() {
    // Only the not-loaded state starts a load, so a failed texture isn't tried again on every
    // draw.
    if (GetLoadState() == kAssetNotLoaded) StartLoad(*this, true);
}

bool TAnimatedTexture::Process() {
    // Cleared on each run because LoadSheet sets it only when it finds ready-made frames; a value
    // left from an earlier run would make this one skip its proxies.
    mFramesFromCache = false;
    // This must come first: the sheet step reads the image, mask and folder names, and the proxy
    // step reads the frame list.
    if (!mData.LoadAnimation(mGivenImage, TString(), weak_from_this())) return false;
    if (!LoadSheet()) return false;
    if (!mProxyLoad && !mFramesFromCache) MakeFrameProxies();
    return true;
}

bool TAnimatedTexture::LoadSheet() {
    // An atlas already made the frames: take its textures (an unfilled frame
    // list would leave the texture drawing nothing).
    const TString base = StripAssetOptions(mData.fullName);
    // Frame 0 stands for the whole set: if it is registered, the other frames are looked up too
    // and no sheet is opened.
    if (TAssetManager* manager = GetAssetManager(); manager && manager->Find(FrameTextureName(base, 0))) {
        FindFrameProxies();
        mFramesFromCache = true;
        // No sheet is set on this path, so the first frame's alpha answers for the texture in
        // HasAlpha.
        if (!mData.frameTextures.empty() && mData.frameTextures[0])
            mData.alpha = mData.frameTextures[0]->HasAlpha();
        return true;
    }

    TString image = mData.imageName;
    TString extra;
    // Splits options off the image name so they can follow the fixed sheet options:
    // "hero.png?alpha" becomes "hero.png" and ",alpha", and the sheet is then requested as
    // "hero.png?noqueue,alpha".
    if (const int32_t mark = image.FindChar('?'); mark >= 0) {
        extra = TString(",") + image.Mid(mark + 1, image.Length() - mark - 1);
        image = image.Mid(0, mark);
    }

    std::shared_ptr<TSurfaceTexture> sheet;
    if (!mData.maskName.IsEmpty()) {
        // The animation's own folder is tried first, then the name as given.
        sheet = TSurfaceTexture::GetWithMask(mData.folder + image + kMaskedSheetOptions + extra,
                                             mData.folder + mData.maskName, false);
        if (!sheet)
            sheet = TSurfaceTexture::GetWithMask(image + kMaskedSheetOptions + extra, mData.maskName, false);
    } else {
        sheet = TSurfaceTexture::GetOrLoad(mData.folder + image + kSheetOptions + extra, false);
        if (!sheet) sheet = TSurfaceTexture::GetOrLoad(image + kSheetOptions + extra, false);
    }
    if (!sheet) return false;
    // Loaded here, on the loader thread that runs this step; a sheet shared
    // with another animation and already loaded is used as it is.
    if (sheet->GetLoadState() != kAssetLoaded) {
        // Process is called directly and not through the loader, so both outcomes have to be
        // recorded in the sheet's load state here.
        if (!sheet->Process()) {
            sheet->SetLoadState(kAssetFailed);
            return false;
        }
        sheet->SetLoadState(kAssetLoaded);
    }
    mData.sheet = sheet;
    mData.alpha = sheet->HasAlpha();
    return true;
}

void TAnimatedTexture::MakeFrameProxies() {
    const TString base = StripAssetOptions(mData.fullName);
    mData.frameTextures.clear();
    // One texture is added per frame, in order, since the current frame index is used for both
    // lists.
    for (int32_t i = 0; i < static_cast<int32_t>(mData.frames.size()); ++i)
        mData.frameTextures.push_back(TProxyTexture::Create(
            FrameTextureName(base, i), mData.sheet, mData.frames[static_cast<size_t>(i)].GetRect(), false));
}

void TAnimatedTexture::FindFrameProxies() {
    const TString base = StripAssetOptions(mData.fullName);
    TAssetManager* manager = GetAssetManager();
    mData.frameTextures.clear();
    for (int32_t i = 0; i < static_cast<int32_t>(mData.frames.size()); ++i) {
        TAssetPtr found = manager
                              ? AssetCast(manager->Find(FrameTextureName(base, i)), TTexture::GetClassId())
                              : TAssetPtr();
        // A frame that isn't found still takes up an empty slot. Skipping it would shift every
        // later texture to the wrong frame; Draw simply shows nothing for an empty one.
        mData.frameTextures.push_back(std::static_pointer_cast<TTexture>(found));
    }
}

const TAnimationFrame* TAnimatedTexture::CurrentFrame() const {
    const int32_t index = mData.currentFrame;
    if (index < 0 || static_cast<size_t>(index) >= mData.frames.size()) return nullptr;
    return &mData.frames[static_cast<size_t>(index)];
}

TTexturePtr TAnimatedTexture::GetCurrentFrameTexture() const {
    const int32_t index = mData.currentFrame;
    if (index < 0 || static_cast<size_t>(index) >= mData.frameTextures.size()) return {};
    return mData.frameTextures[static_cast<size_t>(index)];
}

void TAnimatedTexture::Draw(const TDrawSpec& spec) {
    // Frame -1 means hidden, and returns before a deferred load would be started.
    if (mData.currentFrame == -1) return;
    EnsureLoaded();
    const TAnimationFrame* frame = CurrentFrame();
    const TTexturePtr texture = GetCurrentFrameTexture();
    if (!frame || !texture) return;
    TDrawSpec copy = spec;
    // The frame's registration point is the default anchor; a caller that sets the flag keeps its
    // own origin.
    if ((copy.flags & kDrawOrigin) == 0) {
        copy.flags |= kDrawOrigin;
        copy.origin =
            TVec2(static_cast<float>(frame->registrationX), static_cast<float>(frame->registrationY));
    }
    // The frame's own transform goes first.
    if (frame->HasTransform()) copy.matrix = Multiply(frame->GetTransformMatrix(), spec.matrix);
    // Frame and caller alpha multiply: 0.5 on both draws at 0.25.
    copy.alpha *= frame->alpha;
    texture->Draw(copy);
}

void TAnimatedTexture::DrawSprite(float x, float y, float alpha, float scale, float angle,
                                  std::int32_t flags) {
    TDrawSpec spec = MakeDrawSpec(x, y, alpha, scale, flags);
    spec.matrix.Rotate(angle);
    Draw(spec);
}

void TAnimatedTexture::CopyTo(int x, int y, const TRect* source, TTexture* target) {
    EnsureLoaded();
    if (const TTexturePtr texture = GetCurrentFrameTexture()) texture->CopyTo(x, y, source, target);
}

bool TAnimatedTexture::Lock(std::uint32_t*& pixels, int& pitch, int mode) {
    if (mData.sheet) return mData.sheet->Lock(pixels, pitch, mode);
    if (const TTexturePtr texture = GetCurrentFrameTexture()) return texture->Lock(pixels, pitch, mode);
    return false;
}

void TAnimatedTexture::Unlock() {
    if (mData.sheet) mData.sheet->Unlock();
}

// This is the current frame's width, not the sheet's, so it can change with SetFrame. It is 0 when
// the frame is hidden or has no texture.
int TAnimatedTexture::GetWidth() {
    EnsureLoaded();
    const TAnimationFrame* frame = CurrentFrame();
    return frame && GetCurrentFrameTexture() ? frame->w : 0;
}

int TAnimatedTexture::GetHeight() {
    EnsureLoaded();
    const TAnimationFrame* frame = CurrentFrame();
    return frame && GetCurrentFrameTexture() ? frame->h : 0;
}

bool TAnimatedTexture::IsSlow() const {
    return mData.sheet ? mData.sheet->IsSlow() : false;
}

bool TAnimatedTexture::IsRenderTarget() const {
    return mData.sheet ? mData.sheet->IsRenderTarget() : false;
}

bool TAnimatedTexture::HasAlpha() {
    return mData.sheet ? mData.sheet->HasAlpha() : mData.alpha;
}

// With a sheet this fills the whole image, and so every frame cut from it, unlike CopyTo, which
// works on the current frame alone.
void TAnimatedTexture::Fill() {
    if (mData.sheet)
        mData.sheet->Fill();
    else if (const TTexturePtr texture = GetCurrentFrameTexture())
        texture->Fill();
}

bool TAnimatedTexture::Save(const TString& fileName, float quality) {
    if (mData.sheet) return mData.sheet->Save(fileName, quality);
    if (const TTexturePtr texture = GetCurrentFrameTexture()) return texture->Save(fileName, quality);
    return false;
}

bool TAnimatedTexture::IsRotated() const {
    const TTexturePtr texture = GetCurrentFrameTexture();
    return texture ? texture->IsRotated() : false;
}

void TAnimatedTexture::SetFrame(int32_t index) {
    // The load comes first because the range test below depends on the loaded frame count. With 4
    // frames, -1 to 3 are accepted and 4 leaves the current frame unchanged.
    EnsureLoaded();
    // Only -1 and real frames: a current index below -1 would pass the
    // "not -1" tests of drawing and index the frames out of range.
    if (index == -1 || (index >= 0 && index < mData.frameCount)) mData.currentFrame = index;
}

int32_t TAnimatedTexture::GetFrameCount() {
    EnsureLoaded();
    return mData.frameCount;
}

TRect TAnimatedTexture::GetFrameRect(int32_t index) {
    EnsureLoaded();
    // Tested against the list as well as the count, so a count larger than the list can't index
    // past its end; an index outside either gives an empty rectangle.
    if (index < 0 || index >= mData.frameCount || static_cast<size_t>(index) >= mData.frames.size())
        return TRect();
    return mData.frames[static_cast<size_t>(index)].GetRect();
}

TPoint TAnimatedTexture::GetFrameOrigin(int32_t index) {
    EnsureLoaded();
    if (index < 0 || index >= mData.frameCount || static_cast<size_t>(index) >= mData.frames.size())
        return TPoint();
    const TAnimationFrame& frame = mData.frames[static_cast<size_t>(index)];
    return TPoint(frame.registrationX, frame.registrationY);
}

TKeyFramedAnimationPtr TAnimatedTexture::GetAnimation(const TString& timeline) {
    EnsureLoaded();
    // An unknown name gives an empty pointer, which makes TAnimatedSprite::PlayAnimation stop the
    // running animation. Using find also avoids adding an empty timeline to the map.
    auto it = mData.timelines.find(timeline);
    return it == mData.timelines.end() ? TKeyFramedAnimationPtr() : it->second;
}

} // namespace ZB50

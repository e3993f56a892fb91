/*
 * Turns a texture name such as "sky?slow" into a filled texture: the name is split at its first
 * "?", the bare part is matched to a file, the file is decoded, a mask may replace its alpha, and
 * the pixels are uploaded. PNG and JPEG files can be decoded earlier on a second thread, which
 * leaves them in a map guarded by one mutex. Both sides key that map by the resolved name without
 * options, so a load finds the entry and takes it over. A decoded buffer has one owner at a time
 * and goes back to the reader that made it, picked by the file's extension.
 */
#include "engine/graphics/imagefile.h"

#include "engine/graphics/jpeg2000codec.h"
#include "engine/graphics/jpegcodec.h"
#include "engine/graphics/pngcodec.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/texturedata.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/platform/thread.h"

#include <array>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ZB50 {

namespace {

// Tried in this order when the bare name has no file of its own.
constexpr std::array<const char*, 4> kImageExtensions = {".pvr", ".jpg", ".png", ".jp2"};
constexpr const char* kMaskOption = "mask=";
constexpr const char* kSideMaskSuffix = ".mask.png";

bool EndsWith(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    // The length test comes first, as the subtraction would wrap for a text shorter than the
    // suffix. The comparison is case-sensitive.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// A decoded image as engine pixels, in the reader's own buffer (released the
// reader's way), so a large image is not copied on its way to the device.
struct TDecoded {
    TDecoded() = default;
    // raw is owned, so a copy would release the same buffer twice.
    TDecoded(const TDecoded&) = delete;
    TDecoded& operator=(const TDecoded&) = delete;
    ~TDecoded() { FreeImagePixels(raw, fileName); }

    // The four bytes are blue, green, red, alpha in memory, which on a little-endian machine reads
    // as 0xAARRGGBB; MergeMask relies on that layout.
    std::uint32_t* Pixels() const { return reinterpret_cast<std::uint32_t*>(raw); }
    // Pixels, not bytes: multiply by kImageBytesPerPixel for the size in memory.
    std::size_t Count() const { return std::size_t(width) * std::size_t(height); }

    std::uint8_t* raw = nullptr;
    TString fileName; // picks how raw is released
    int width = 0, height = 0;
    bool hasAlpha = false;
    std::uint64_t price = 0; // the reader's, also when it failed after accepting the file
};

// Takes over a reader's buffer of width x height engine pixels.
bool TakePixels(std::uint8_t* raw, int width, int height, const TString& fileName, TDecoded& out) {
    // On refusal the buffer is released here, because out has not become its owner; out.raw stays
    // as it was.
    if (raw == nullptr || width <= 0 || height <= 0) {
        FreeImagePixels(raw, fileName);
        return false;
    }
    out.raw = raw;
    out.fileName = fileName;
    out.width = width;
    out.height = height;
    return true;
}

bool DecodePng(const std::string& name, TDecoded& out, std::uint64_t memoryLimit, std::uint32_t maxSide) {
    std::uint8_t* raw = nullptr;
    int w = 0, h = 0;
    bool alpha = false;
    if (!LoadPngForTexture(TString(name.c_str()), raw, w, h, alpha, memoryLimit, &out.price, maxSide))
        return false;
    out.hasAlpha = alpha;
    return TakePixels(raw, w, h, TString(name.c_str()), out);
}

bool DecodeJpeg(const std::string& name, TDecoded& out, std::uint64_t memoryLimit, std::uint32_t maxSide) {
    std::uint8_t* raw = nullptr;
    int w = 0, h = 0;
    if (!LoadJpegImage(TString(name.c_str()), raw, w, h, memoryLimit, &out.price, maxSide)) return false;
    out.hasAlpha = false;
    return TakePixels(raw, w, h, TString(name.c_str()), out);
}

// Takes no memory limit, unlike the other two: those also decode masks, which get a reduced limit,
// while a JPEG 2000 file is never accepted as a mask.
bool DecodeJpeg2000(const std::string& name, TDecoded& out, std::uint32_t maxSide = kMaxImageDimension) {
    std::uint8_t* raw = nullptr;
    int w = 0, h = 0;
    bool alpha = false;
    if (!LoadJpeg2000Image(TString(name.c_str()), raw, w, h, alpha, kMaxImageMemory, &out.price, maxSide))
        return false;
    out.hasAlpha = alpha;
    return TakePixels(raw, w, h, TString(name.c_str()), out);
}

// Each image pixel's alpha byte becomes the mask pixel's red byte, over the
// overlap of the two.
void MergeMask(TDecoded& image, const TDecoded& mask, const TString& fileName, const TString& maskName) {
    if (image.width != mask.width || image.height != mask.height)
        LogLine(
            TString::Format("ERROR: Attempting to merge two textures that don't have identical dimensions! "
                            "[%s][%s]",
                            fileName.c_str(), maskName.c_str()));
    // With a 512x512 image and a 256x256 mask, the top left 256x256 pixels get new alpha and the
    // rest keep theirs. Each row pointer steps by its own image's width, so differing sizes stay
    // aligned.
    const int w = std::min(image.width, mask.width);
    const int h = std::min(image.height, mask.height);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = image.Pixels() + std::size_t(y) * std::size_t(image.width);
        const std::uint32_t* maskRow = mask.Pixels() + std::size_t(y) * std::size_t(mask.width);
        for (int x = 0; x < w; ++x) {
            // An image pixel 0xFF102030 under a mask pixel 0xFF800000 gives red 0x80 and becomes
            // 0x80102030.
            const std::uint32_t red = (maskRow[x] >> 16) & 0xFFu;
            row[x] = (row[x] & 0x00FFFFFFu) | (red << 24);
        }
    }
}

// The largest side a texture's image may have: a slow texture, or any when
// "autoslow" makes the larger ones slow, as large as the readers allow.
std::uint32_t TextureSideLimit(bool slow) {
    // The || binds before the ?:, so either condition gives 16384; otherwise the limit is 2048.
    return slow || GetSettingBool("autoslow") ? kMaxImageDimension : std::uint32_t(GetMaxTextureSize());
}

bool IsSlowByOptions(const std::string& options) {
    return Has(options, "slow") || Has(options, "simple");
}

// The readers refuse an image above maxSide from its header, before they
// decode anything.
bool DecodeImageFile(const std::string& file, TDecoded& out, std::uint32_t maxSide) {
    // Other extensions answer false: LoadImage sends ".pvr" and ".jp2" files down paths of their
    // own.
    if (EndsWith(file, ".png")) return DecodePng(file, out, kMaxImageMemory, maxSide);
    if (EndsWith(file, ".jpg")) return DecodeJpeg(file, out, kMaxImageMemory, maxSide);
    return false;
}

// Files decoded ahead, by their resolved file name, until a load takes them.
class TImagesAhead : public TThread {
public:
    // Run uses the mutex and the map, so the thread must have ended before the members are
    // destroyed.
    ~TImagesAhead() override { Join(); }

    // Each file with the side limit its name's options set.
    void Start(std::vector<std::pair<std::string, std::uint32_t>> files) {
        {
            std::unique_lock lock(mMutex);
            mReady.wait(lock, [&] { return !mRunning; });
        }
        Join();
        if (files.empty()) return;
        {
            std::lock_guard guard(mMutex);
            for (const auto& file : files)
                mImages.emplace(file.first, std::unique_ptr<TEntry>());
            mFiles = std::move(files);
            mRunning = true;
        }
        // Without a thread nobody would fill the empty entries, and a Take would wait on them
        // forever.
        if (!TThread::Start(0)) Drop();
    }

    void Run(const std::atomic<bool>* stop) override {
        std::vector<std::pair<std::string, std::uint32_t>> files;
        {
            std::lock_guard guard(mMutex);
            // Works on a copy, so the loop can decode without holding the lock.
            files = mFiles;
        }
        for (const auto& [file, maxSide] : files) {
            // The stop flag is looked at between files; a decoding under way is finished first.
            if (stop->load()) break;
            auto entry = std::make_unique<TEntry>();
            // Decodes outside the lock into an entry no other thread can see; it is published
            // whole under the lock below.
            entry->decoded = DecodeImageFile(file, entry->image, maxSide);
            std::lock_guard guard(mMutex);
            auto it = mImages.find(file);
            // The entry may be gone when a file was listed twice and a load took the first result;
            // the second is then freed with entry.
            if (it != mImages.end()) it->second = std::move(entry);
            mReady.notify_all();
        }
        std::lock_guard guard(mMutex);
        // What was never started stays with its load.
        for (auto it = mImages.begin(); it != mImages.end();)
            it = it->second ? std::next(it) : mImages.erase(it);
        mFiles.clear();
        mRunning = false;
        mReady.notify_all();
    }

    // True with the pixels when the file was decoded ahead; false when it was
    // not asked for, or its decoding failed (the load then decodes and reports).
    bool Take(const std::string& file, TDecoded& out) {
        std::unique_lock lock(mMutex);
        auto it = mImages.find(file);
        if (it == mImages.end()) return false;
        mReady.wait(lock, [&] {
            // The lock is released during the wait and Run may erase entries meanwhile, so the
            // iterator is looked up again at each wake.
            it = mImages.find(file);
            return it == mImages.end() || it->second != nullptr;
        });
        if (it == mImages.end()) return false;
        const std::unique_ptr<TEntry> entry = std::move(it->second);
        // An entry is handed out once, whether its decoding succeeded or not; a later load of the
        // same file decodes it anew.
        mImages.erase(it);
        out.price = entry->image.price;
        if (!entry->decoded) return false;
        TDecoded& image = entry->image;
        // Ownership moves to out: the entry's destructor then finds null and releases nothing. The
        // file name must go along, as it picks the release.
        out.raw = std::exchange(image.raw, nullptr);
        out.fileName = image.fileName;
        out.width = image.width;
        out.height = image.height;
        out.hasAlpha = image.hasAlpha;
        return true;
    }

    void Drop() {
        // Joins before locking: Run needs the mutex to store its results, so joining with it held
        // would deadlock.
        Join();
        std::lock_guard guard(mMutex);
        mImages.clear();
        mFiles.clear();
        mRunning = false;
    }

private:
    struct TEntry {
        TDecoded image;
        bool decoded = false;
    };

    std::mutex mMutex;
    std::condition_variable mReady;
    std::vector<std::pair<std::string, std::uint32_t>> mFiles;
    // True from Start until Run has cleaned up; a second Start waits for it to fall.
    bool mRunning = false;
    // An empty entry is a decoding not finished yet.
    std::map<std::string, std::unique_ptr<TEntry>> mImages;
};

TImagesAhead& ImagesAhead() {
    static TImagesAhead images;
    return images;
}

// Decoded with the file name: a load takes pixels decoded ahead when there are.
bool DecodeForLoad(const std::string& file, TDecoded& out, std::uint32_t maxSide) {
    return ImagesAhead().Take(file, out) || DecodeImageFile(file, out, maxSide);
}

} // namespace

void DecodeImagesAhead(const std::vector<TString>& names) {
    std::vector<std::pair<std::string, std::uint32_t>> files;
    for (const TString& name : names) {
        const TString resolved = ResolveImageFile(name);
        // Must be the same string LoadImage builds for its file, since it is the key Take looks
        // up. A name with no file resolves to an empty one, which the extension tests skip.
        const std::string file = ImageBareName(resolved).c_str();
        if (EndsWith(file, ".png") || EndsWith(file, ".jpg"))
            files.emplace_back(file, TextureSideLimit(IsSlowByOptions(ImageNameOptions(resolved).c_str())));
    }
    ImagesAhead().Start(std::move(files));
}

void DropImagesDecodedAhead() {
    ImagesAhead().Drop();
}

int GetMaxTextureSize() {
    return kMaxTextureSize;
}

TString ImageNameOptions(const TString& name) {
    const char* s = name.c_str();
    // Searches from the left, so a second "?" stays within the options: "a?slow?alpha" gives
    // "?slow?alpha".
    const char* q = std::strchr(s, '?');
    return q ? TString(q) : TString();
}

TString ImageBareName(const TString& name) {
    const char* s = name.c_str();
    const char* q = std::strchr(s, '?');
    return q ? TString(s, int32_t(q - s)) : name;
}

TString ResolveImageFile(const TString& name) {
    const std::string bare = ImageBareName(name).c_str();
    const std::string options = ImageNameOptions(name).c_str();
    if (bare.empty()) return TString();
    // An existing file with an unknown extension ends the search with an empty result; the other
    // extensions are not tried on it.
    if (FileExists(TString(bare.c_str()))) {
        for (const char* ext : kImageExtensions)
            if (EndsWith(bare, ext)) return name;
        return TString();
    }
    for (const char* ext : kImageExtensions) {
        // The extension is appended, never exchanged. With both sky.jpg and sky.png present,
        // "sky?slow" becomes "sky.jpg?slow", as ".jpg" is tried first.
        const std::string candidate = bare + ext;
        if (FileExists(TString(candidate.c_str()))) return TString((candidate + options).c_str());
    }
    return TString();
}

void FreeImagePixels(std::uint8_t* pixels, const TString& fileName) {
    if (pixels == nullptr) return;
    const std::string name = ImageBareName(fileName).c_str();
    if (EndsWith(name, ".png"))
        ReleasePngPixels(pixels);
    else if (EndsWith(name, ".jp2"))
        ReleaseJpeg2000Pixels(pixels);
    else
        ReleaseJpegPixels(pixels);
}

// Applies the options, finds the files, decodes and merges, then creates and fills the texture.
// The flags change before any file is looked for, so they stay changed when the load fails.
bool TTextureData::LoadImage(const TString& fileNameArg, const TString& maskNameArg) {
    bool maskOn = !maskNameArg.IsEmpty();
    std::string maskName = maskNameArg.c_str();
    std::string bare = ImageBareName(fileNameArg).c_str();
    std::string options = ImageNameOptions(fileNameArg).c_str();

    // Name options: plain substring tests on the text after the "?".
    if (IsSlowByOptions(options)) flags |= kTexSlow;
    if (Has(options, "norotate")) flags2 |= kTexNoRotate;
    // Tested before "alpha", which is a part of "noalpha" and would match it too. Both options
    // clear kTexAlphaFromFile, so the file's own alpha no longer decides.
    const bool noAlpha = Has(options, "noalpha");
    if (noAlpha) {
        flags &= std::uint8_t(~(kTexAlpha | kTexAlphaFromFile));
    } else if (Has(options, "alpha")) {
        flags |= kTexAlpha;
        flags &= std::uint8_t(~kTexAlphaFromFile);
    }
    if (Has(options, "mipmap")) flags |= kTexMipmap;
    // Comes after the alpha options and sets kTexAlpha again, so a named mask wins over "noalpha".
    const std::size_t maskAt = options.find(kMaskOption);
    if (maskAt != std::string::npos) {
        flags |= kTexAlpha;
        flags &= std::uint8_t(~kTexAlphaFromFile);
        maskOn = true;
        const std::size_t start = maskAt + std::strlen(kMaskOption);
        // For "?mask=m.png,slow" maskAt is 1, start 6 and end 11: the mask is "m.png", and erasing
        // 11 characters from 1 leaves "?slow". With no delimiter the mask name runs to the end.
        std::size_t end = options.find_first_of(",?", start);
        maskName = options.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The option goes with one delimiter after it.
        options.erase(maskAt, end == std::string::npos ? std::string::npos : end + 1 - maskAt);
    }

    const std::string resolved = ResolveImageFile(TString((bare + options).c_str())).c_str();
    if (resolved.empty()) return false;
    std::string resolvedMask;
    if (maskOn) {
        resolvedMask = ResolveImageFile(TString(maskName.c_str())).c_str();
        // A mask that was asked for but has no file fails the load before anything is decoded; so
        // does "mask=" with no name after it.
        if (resolvedMask.empty()) return false;
    }
    const std::string file = ImageBareName(TString(resolved.c_str())).c_str();

    if (EndsWith(file, ".pvr")) {
        fileName = fileNameArg;
        this->maskName = maskNameArg;
        // A PVR file leaves here with its resolved mask: the side limit, merge and upload below do
        // not apply to it.
        return LoadPvr(TString(resolved.c_str()), TString(resolvedMask.c_str()));
    }

    TDecoded image;
    bool decoded = false;
    loadPrice = 0;
    const std::uint32_t maxSide = TextureSideLimit(flags & kTexSlow);
    if (EndsWith(file, ".png")) {
        decoded = DecodeForLoad(file, image, maxSide);
        if (flags & kTexAlphaFromFile) {
            if (image.hasAlpha)
                flags |= kTexAlpha;
            else
                flags &= std::uint8_t(~kTexAlpha);
        }
    } else if (EndsWith(file, ".jpg")) {
        // A mask given by name or argument comes before one lying beside the file. For
        // "art/sky.jpg" the last 4 characters are dropped and "art/sky.mask.png" is looked for;
        // with "noalpha" it is still merged, but kTexAlpha stays off.
        if (!maskOn) {
            const std::string side = file.substr(0, file.size() - 4) + kSideMaskSuffix;
            if (FileExists(TString(side.c_str()))) {
                resolvedMask = side;
                maskOn = true;
                if (!noAlpha) flags |= kTexAlpha;
            }
        }
        decoded = DecodeForLoad(file, image, maxSide);
    } else if (EndsWith(file, ".jp2")) {
        decoded = DecodeJpeg2000(file, image, maxSide);
        if (flags & kTexAlphaFromFile) {
            if (image.hasAlpha)
                flags |= kTexAlpha;
            else
                flags &= std::uint8_t(~kTexAlpha);
        }
        flags |= kTexKeepSurface;
    } else {
        LogLine(TString::Format("TTextureData::LoadImage: not an image file: %s", resolved.c_str()));
        return false;
    }
    // Stored before the failure test, so a load that fails after its header was accepted still
    // reports its price.
    loadPrice = image.price;
    if (!decoded) return false;

    if (maskOn) {
        const std::string maskFile = ImageBareName(TString(resolvedMask.c_str())).c_str();
        TDecoded mask;
        bool maskDecoded = false;
        // The image and its mask are held at once: the mask gets what the
        // image's pixels leave of the one image's memory limit, and the
        // image's side limit.
        const std::uint64_t imageBytes = std::uint64_t(image.Count()) * kImageBytesPerPixel;
        // A 2048x2048 image holds 16 MB and leaves 112 of the 128 MB. The comparison keeps the
        // unsigned subtraction from wrapping.
        const std::uint64_t maskLimit = imageBytes < kMaxImageMemory ? kMaxImageMemory - imageBytes : 0;
        if (EndsWith(maskFile, ".png"))
            maskDecoded = DecodePng(maskFile, mask, maskLimit, maxSide);
        else if (EndsWith(maskFile, ".jpg"))
            maskDecoded = DecodeJpeg(maskFile, mask, maskLimit, maxSide);
        else
            // Only PNG and JPEG masks can be merged; anything else fails loudly.
            LogLine(TString::Format("TTextureData::LoadImage: a mask must be a PNG or JPEG file: %s",
                                    resolvedMask.c_str()));
        loadPrice += mask.price;
        if (!maskDecoded) {
            // Other kinds of mask were already logged above.
            if (EndsWith(maskFile, ".png") || EndsWith(maskFile, ".jpg"))
                LogLine(TString::Format("TTextureData::LoadImage: the mask %s of %s did not load "
                                        "(%.1f MB of the image's %.1f MB limit left for it)",
                                        maskFile.c_str(), file.c_str(), double(maskLimit) / (1 << 20),
                                        double(kMaxImageMemory) / (1 << 20)));
            return false;
        }
        MergeMask(image, mask, fileNameArg, maskNameArg);
    }

    // Checked again although the readers had a limit: "autoslow" lets larger images through, and
    // pixels decoded ahead were judged by the options of the name given then. A side of exactly
    // 2048 passes.
    if ((image.width > GetMaxTextureSize() || image.height > GetMaxTextureSize()) && !(flags & kTexSlow)) {
        if (!GetSettingBool("autoslow")) {
            LogLine(TString::Format("TTextureData::LoadImage: %s is %dx%d, above the %d limit",
                                    resolved.c_str(), image.width, image.height, GetMaxTextureSize()));
            return false;
        }
        flags |= kTexSlow;
    }

    fileName = fileNameArg;
    this->maskName = maskNameArg;
    // A failed creation still counts as loaded: the next restore makes the storage.
    if (Create(image.width, image.height, false)) Upload(image.width, image.height, image.Pixels());
    width = image.width;
    height = image.height;
    if (flags & kTexKeepSurface) {
        // A copy, because image releases its buffer on return; its bytes are therefore added to
        // the price.
        keptPixels.assign(image.Pixels(), image.Pixels() + image.Count());
        loadPrice += std::uint64_t(image.Count()) * kImageBytesPerPixel;
    } else {
        // Drops pixels an earlier load may have kept.
        keptPixels.clear();
    }
    return true;
}

} // namespace ZB50

/*
 * Turns an animation file on disk into the frames, timelines and sheet image names of a
 * TAnimatedTextureData record. LoadAnimation is the way in: it picks a file for the full name,
 * hands it to the XML or the binary reader, and afterwards lays the caller's image and mask names
 * and the name's options over what the file said. Both readers pull the file into memory under the
 * size cap before parsing, and both fall back on MakeDefaultTimeline, which needs the frame count
 * to be set by then. One cached setting, shared under a mutex, decides whether binary files and
 * scripts in XML files are read.
 */
#include "engine/graphics/animatedtexturedata.h"

#include "engine/platform/assetnames.h"
#include "engine/platform/file.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/platform/xmlfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <tinyxml.h>
#include <utility>

namespace ZB50 {

namespace {

// Governs two things: whether LoadAnimation considers ".anm" files, and whether ReadAnimationXml
// takes the script node.
constexpr const char* kOldScriptSetting = "animreadoldscript";

std::mutex gSettingMutex;
// Empty means not read yet, which a plain bool could not tell from a setting that is off.
std::optional<bool> gReadOldScript;

// The lock stays held while the setting is fetched, so threads that arrive together on the first
// call fetch it only once.
bool ReadOldScript() {
    std::lock_guard lock(gSettingMutex);
    if (!gReadOldScript) gReadOldScript = GetSettingBool(kOldScriptSetting);
    return *gReadOldScript;
}

// Frames carry a dozen attributes and their anchors: a file at the size cap
// holds about as many nodes as these limits allow.
constexpr TXmlLimits kAnimationXmlLimits{kAnimationFileMaxBytes, kXmlMaxDepth, kXmlMaxAttributes,
                                         std::size_t(1) << 19, kXmlMaxDepthTotal};

// The whole file, or nothing when it cannot be opened; false (logged) when
// it is larger than the cap.
bool ReadWholeFile(const TString& name, std::string& bytes) {
    // Cleared first, so a file that cannot be opened gives true with no bytes. ReadOldAnimation
    // then fails on its first tag.
    bytes.clear();
    TFile file;
    if (!file.Open(name, kFileRead)) return true;
    char chunk[4096];
    for (int32_t n; (n = file.Read(chunk, sizeof chunk)) > 0;) {
        // Tested before the append, so the buffer never grows past the cap; a file of exactly
        // 4194304 bytes still passes.
        if (bytes.size() + static_cast<size_t>(n) > kAnimationFileMaxBytes) {
            LogLine(TString::Format("Animation %s refused: larger than %zu bytes", name.c_str(),
                                    kAnimationFileMaxBytes));
            bytes.clear();
            return false;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
int32_t ClampToInt32(long long value) {
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Base 10 is fixed, so "010" is 10 and not octal. Reading stops at the first character that is no
// digit ("12px" gives 12), and a number out of range gives the nearest 64-bit limit, which callers
// then clamp.
long long ParseDecimal(const char* text) {
    if (!text) return 0;
    errno = 0;
    return std::strtoll(text, nullptr, 10);
}

// True for an attribute that is present but empty: regx="" counts as given and reads as 0.
bool HasAttribute(const TiXmlElement* e, const char* name) {
    return e->Attribute(name) != nullptr;
}

// Treats an empty attribute like a missing one, unlike HasAttribute.
bool HasNonEmptyAttribute(const TiXmlElement* e, const char* name) {
    const char* value = e->Attribute(name);
    return value && *value;
}

TString TextAttribute(const TiXmlElement* e, const char* name) {
    const char* value = e->Attribute(name);
    return value ? TString(value) : TString();
}

// A missing or non-numeric attribute reads as 0.
int32_t IntAttribute(const TiXmlElement* e, const char* name) {
    return ClampToInt32(ParseDecimal(e->Attribute(name)));
}

// Makes the same walk over direct children as the frame loop in ReadAnimationXml, which relies on
// this count to size its vector.
int CountChildren(const TiXmlElement* parent, const char* name) {
    int count = 0;
    for (const TiXmlElement* e = parent->FirstChildElement(name); e; e = e->NextSiblingElement(name))
        ++count;
    return count;
}

// Up to six numbers separated by single spaces; the others keep their value.
void ParseTransform(const char* text, float (&transform)[kFrameTransformCount]) {
    const char* p = text;
    for (int i = 0; i < kFrameTransformCount && *p; ++i) {
        const char* space = std::strchr(p, ' ');
        // Cutting the number out first makes a doubled space count as an item of its own: "1  5"
        // fills three slots with 1, 0 and 5. Given the rest of the text instead, strtof would skip
        // the blanks and the later numbers would move up a slot.
        std::string number = space ? std::string(p, static_cast<size_t>(space - p)) : std::string(p);
        transform[i] = std::strtof(number.c_str(), nullptr);
        if (!space) break;
        p = space + 1;
    }
}

TKeyFramedAnimationPtr ReadTimeline(const TiXmlElement* element) {
    TString name = TextAttribute(element, "name");
    if (name.IsEmpty()) name = kDefaultTimelineName;
    // A missing frametime gives 0 here, not the 50 ms of the default timeline.
    auto timeline = std::make_shared<TKeyFramedAnimation>(name, IntAttribute(element, "frametime"));
    for (const TiXmlElement* e = element->FirstChildElement("keyframe"); e;
         e = e->NextSiblingElement("keyframe")) {
        T2dKeyFrame keyFrame;
        // frame="3" is stored as 2 and frame="0" as -1. The number is not compared with the frame
        // count here.
        if (HasNonEmptyAttribute(e, "frame")) {
            // Files count frames from 1.
            keyFrame.type = kKeyFrameShow;
            // A number past the 64-bit range reads as its limit: step back from one above it.
            keyFrame.frame = ClampToInt32(std::max(ParseDecimal(e->Attribute("frame")), LLONG_MIN + 1) - 1);
        } else {
            keyFrame.type = kKeyFrameTimeOnly;
            keyFrame.frame = 0;
        }
        keyFrame.name = TextAttribute(e, "name");
        // The first non-empty attribute in this order wins: jumpto, switchtotimeline, lua,
        // comment. Each replaces the type set above, but only the first two also reset the frame,
        // so frame="3" with a lua attribute ends as a Lua key frame that still holds frame 2.
        if (HasNonEmptyAttribute(e, "jumpto")) {
            keyFrame.type = kKeyFrameJumpTo;
            keyFrame.frame = 0;
            keyFrame.argument = e->Attribute("jumpto");
        } else if (HasNonEmptyAttribute(e, "switchtotimeline")) {
            keyFrame.type = kKeyFrameSwitchTimeline;
            keyFrame.frame = 0;
            keyFrame.argument = e->Attribute("switchtotimeline");
        } else if (HasNonEmptyAttribute(e, "lua")) {
            keyFrame.type = kKeyFrameLua;
            keyFrame.argument = e->Attribute("lua");
        } else if (HasNonEmptyAttribute(e, "comment")) {
            keyFrame.type = kKeyFrameComment;
            keyFrame.argument = e->Attribute("comment");
        }
        // Three cases: missing or empty means the default time, exactly "pause" means a pause, and
        // the rest is read as a number, so "Pause" gives 0.
        const char* time = e->Attribute("time");
        if (!time || !*time)
            keyFrame.time = kKeyFrameTimeDefault;
        else if (std::strcmp(time, "pause") == 0)
            keyFrame.time = kKeyFrameTimePause;
        else
            keyFrame.time = IntAttribute(e, "time");
        timeline->AppendKeyFrame(keyFrame);
    }
    // Comes after the loop, once the key frames that follow a jump are in the list too.
    timeline->ResolveJumps();
    return timeline;
}

// Little-endian fields of an ".anm" file, each checked against the bytes left.
class TOldAnimationReader {
public:
    // Keeps a reference, not a copy: the string must outlive the reader and stay unchanged while
    // it is in use.
    explicit TOldAnimationReader(const std::string& bytes) : mBytes(bytes) {}

    // Cannot wrap below zero, because mPos moves forward only after a check that the bytes are
    // there.
    size_t Left() const { return mBytes.size() - mPos; }

    // Builds the value byte by byte, so the host's byte order does not matter: 10 01 00 00 in hex
    // gives 0x110, or 272. The cast to unsigned char keeps a byte such as 0xFF from being
    // sign-extended over the higher bits. On failure neither the value nor the position changes.
    bool Int(int32_t& value) {
        if (Left() < 4) return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(mBytes[mPos + static_cast<size_t>(i)]))
                 << (8 * i);
        mPos += 4;
        value = static_cast<int32_t>(v);
        return true;
    }
    bool Float(float& value) {
        int32_t bits = 0;
        if (!Int(bits)) return false;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    // A length of 0 or less is the empty string; a longer one than the bytes
    // left is a damaged file.
    bool String(TString& value) {
        int32_t length = 0;
        if (!Int(length)) return false;
        if (length <= 0) {
            value = TString();
            return true;
        }
        // The length is positive by now, so the cast to size_t keeps its value.
        if (static_cast<size_t>(length) > Left()) return false;
        value = TString(mBytes.data() + mPos, length);
        mPos += static_cast<size_t>(length);
        return true;
    }
    // Moves on only when the tag matches, which lets a caller probe for an optional section and
    // carry on from the same place.
    bool Tag(const char* tag) {
        if (Left() < 4 || std::memcmp(mBytes.data() + mPos, tag, 4) != 0) return false;
        mPos += 4;
        return true;
    }
    // A count that is negative or that the bytes left cannot hold at the
    // smallest size of one item.
    bool Count(int32_t& count, size_t minimumItemBytes) {
        if (!Int(count)) return false;
        // The sign is tested first, since a negative count would turn huge in the cast. Dividing
        // the bytes left avoids an overflowing product: with 100 bytes left and items of at least
        // 12, up to 8 are accepted.
        return count >= 0 && static_cast<size_t>(count) <= Left() / minimumItemBytes;
    }

private:
    const std::string& mBytes;
    size_t mPos = 0;
};

// Smallest sizes in an ".anm" file: ints and floats of 4 bytes, an empty string
// is its length alone.
constexpr size_t kAnmFieldBytes = 4;
// The x, the y and the length of the name.
constexpr size_t kAnmMinimumAnchorBytes = 3 * kAnmFieldBytes;
// Six integers, the transform, then the name's length and the anchor count: 14 fields, 56 bytes.
// The alpha is left out because files up to version 1 do not carry it; counting it would refuse
// valid ones.
constexpr size_t kAnmMinimumFrameBytes = (6 + kFrameTransformCount + 2) * kAnmFieldBytes;
// Exactly this version has extra floats after the sheet size; versions above it have an alpha in
// each frame instead.
constexpr int32_t kAnmVersionWithSheetFloats = 1;
constexpr int kAnmSheetFloatCount = 4;

} // namespace

// Does not look for the "no transform" marker, which would land in the matrix as a number; ask
// HasTransform first.
TMat3 TAnimationFrame::GetTransformMatrix() const {
    const float* t = transform;
    return TMat3(t[0], t[1], 0.0f, t[2], t[3], 0.0f, t[4], t[5], 1.0f);
}

TRect TAnimationFrame::GetRect() const {
    // The sum is made in 64 bits, where two 32-bit values cannot overflow, and clamped after.
    return TRect(x, y, ClampToInt32(static_cast<long long>(x) + w),
                 ClampToInt32(static_cast<long long>(y) + h));
}

void ForgetAnimationSettings() {
    std::lock_guard lock(gSettingMutex);
    gReadOldScript.reset();
}

// The bare name is tried first, then with ".xml", then, if the setting allows, with ".anm". The
// extension of the file found selects the reader.
bool TAnimatedTextureData::LoadAnimation(const TString& givenImage, const TString& givenMask,
                                         const std::weak_ptr<TAsset>& owner) {
    const bool oldFiles = ReadOldScript();
    const TString base = StripAssetOptions(fullName);
    TString file;
    if (FileExists(base))
        file = base;
    else if (FileExists(base + ".xml"))
        file = base + ".xml";
    else if (oldFiles && FileExists(base + ".anm"))
        file = base + ".anm";
    else
        return false;

    bool read = false;
    if (file.Find(".xml", 1) >= 0)
        read = ReadAnimationXml(file, owner);
    else if (oldFiles && file.Find(".anm", 1) >= 0)
        read = ReadOldAnimation(file, owner);
    if (!read) return false;

    const std::string path = base.c_str();
    const size_t slash = path.find_last_of("/\\");
    // Keeps the slash: "anim/hero/walk" gives "anim/hero/", and a name without a slash gives an
    // empty folder.
    folder = slash == std::string::npos ? TString() : TString(path.data(), static_cast<int32_t>(slash + 1));
    // Has to follow the read, because both readers overwrite the image and mask names.
    if (!givenImage.IsEmpty()) imageName = givenImage;
    if (!givenMask.IsEmpty()) maskName = givenMask;
    const int32_t options = fullName.FindChar('?');
    // The "?" goes along: full name "walk?norotate" and image "walk.png" give "walk.png?norotate".
    if (options >= 0) imageName += fullName.Mid(options, fullName.Length() - options);
    return true;
}

// Fills the record as it goes, so a false return can leave it partly replaced, with no timelines.
bool TAnimatedTextureData::ReadAnimationXml(const TString& file, const std::weak_ptr<TAsset>& owner) {
    timelines.clear();
    TiXmlDocument document;
    std::string text;
    if (!ReadWholeFile(file, text) ||
        !ParseXmlText(document, std::move(text), file.c_str(), kAnimationXmlLimits))
        return false;
    const TiXmlElement* root = document.Error() ? nullptr : document.FirstChildElement();
    if (!root) {
        LogLine(TString::Format("Animation %s does not contain a sequence node", fullName.c_str()));
        return false;
    }
    animationName = TextAttribute(root, "name");
    source = TextAttribute(root, "source");

    const TiXmlElement* image = root->FirstChildElement("img");
    if (!image) {
        LogLine(TString::Format("Animation %s does not contain an img node", fullName.c_str()));
        return false;
    }
    // regx decides for both: without it regy is not read and the earlier values stay; with it a
    // missing regy reads as 0.
    if (HasAttribute(image, "regx")) {
        sheetRegistrationX = IntAttribute(image, "regx");
        sheetRegistrationY = IntAttribute(image, "regy");
    }
    if (HasAttribute(image, "w")) sheetWidth = IntAttribute(image, "w");
    if (HasAttribute(image, "h")) sheetHeight = IntAttribute(image, "h");
    imageName = TextAttribute(image, "name");
    maskName = TextAttribute(image, "mask");

    const TiXmlElement* frameList = root->FirstChildElement("framelist");
    if (!frameList) {
        LogLine(TString::Format("Animation %s does not contain a framelist node", fullName.c_str()));
        return false;
    }
    const int count = CountChildren(frameList, "frame");
    if (count == 0) {
        LogLine(TString::Format("Animation %s does not contain any frames!", fullName.c_str()));
        return false;
    }
    // Sized once, before the loop, so the references and pointers to frames taken below stay
    // valid. Also resets each frame to its defaults.
    frames.assign(static_cast<size_t>(count), TAnimationFrame());
    frameCount = count;
    maxFrameWidth = 0;
    maxFrameHeight = 0;

    size_t index = 0;
    for (const TiXmlElement* e = frameList->FirstChildElement("frame"); e;
         e = e->NextSiblingElement("frame"), ++index) {
        TAnimationFrame& frame = frames[index];
        frame.x = IntAttribute(e, "x");
        frame.y = IntAttribute(e, "y");
        frame.w = IntAttribute(e, "w");
        frame.h = IntAttribute(e, "h");
        frame.name = TextAttribute(e, "name");
        // Alpha does not carry over from the previous frame; without one, a frame is opaque.
        frame.alpha = HasNonEmptyAttribute(e, "alpha") ? std::strtof(e->Attribute("alpha"), nullptr) : 1.0f;
        // Registration point and transform carry over from the previous frame.
        const TAnimationFrame* previous = index > 0 ? &frames[index - 1] : nullptr;
        if (HasAttribute(e, "regx")) {
            frame.registrationX = IntAttribute(e, "regx");
            frame.registrationY = IntAttribute(e, "regy");
        } else if (previous) {
            frame.registrationX = previous->registrationX;
            frame.registrationY = previous->registrationY;
        }
        if (previous)
            std::copy(std::begin(previous->transform), std::end(previous->transform), frame.transform);
        // An xform replaces the inherited transform as a whole. With the marker set first,
        // xform="" ends the inheritance and leaves the frame without a transform, while a short "2
        // 0 0 2" leaves the last two numbers 0.
        if (const char* xform = e->Attribute("xform")) {
            std::fill(std::begin(frame.transform), std::end(frame.transform), 0.0f);
            frame.transform[0] = kNoFrameTransform;
            ParseTransform(xform, frame.transform);
        }
        maxFrameWidth = std::max(maxFrameWidth, frame.w);
        maxFrameHeight = std::max(maxFrameHeight, frame.h);
        for (const TiXmlElement* a = e->FirstChildElement("anchor"); a; a = a->NextSiblingElement("anchor"))
            frame.anchors.push_back({TextAttribute(a, "name"), IntAttribute(a, "x"), IntAttribute(a, "y")});
        frame.anchorCount = static_cast<int32_t>(frame.anchors.size());
    }

    bool anyTimeline = false;
    for (const TiXmlElement* e = root->FirstChildElement("timeline"); e;
         e = e->NextSiblingElement("timeline")) {
        TKeyFramedAnimationPtr timeline = ReadTimeline(e);
        timeline->SetTexture(owner);
        // A later timeline of the same name replaces the earlier one; unnamed ones share the
        // default name, so they replace each other too.
        timelines[timeline->GetName()] = timeline;
        anyTimeline = true;
    }
    // One timeline in the file is enough to suppress the default, whatever its name.
    if (!anyTimeline) MakeDefaultTimeline(owner);

    if (ReadOldScript()) {
        if (const TiXmlElement* e = root->FirstChildElement("script")) {
            script = TextAttribute(e, "luascript");
            if (script.IsEmpty()) {
                const char* body = e->GetText();
                script = body ? body : "";
            }
        }
    }
    return true;
}

// Expects the sections in a fixed order: ANIM, IMGN, FRMS and an optional SCRP. Fields have no
// markers of their own, so even values nobody keeps must be read to stay in step.
bool TAnimatedTextureData::ReadOldAnimation(const TString& file, const std::weak_ptr<TAsset>& owner) {
    std::string bytes;
    if (!ReadWholeFile(file, bytes)) return false;
    TOldAnimationReader in(bytes);

    int32_t unused = 0;
    int32_t version = 0;
    if (!in.Tag("ANIM") || !in.Int(unused) || !in.Int(version) || !in.String(animationName) ||
        !in.String(source))
        return false;

    if (!in.Tag("IMGN") || !in.Int(sheetRegistrationX) || !in.Int(sheetRegistrationY) ||
        !in.Int(sheetWidth) || !in.Int(sheetHeight))
        return false;
    if (version == kAnmVersionWithSheetFloats) {
        float ignored = 0.0f;
        for (int i = 0; i < kAnmSheetFloatCount; ++i)
            if (!in.Float(ignored)) return false;
    }
    if (!in.String(imageName) || !in.String(maskName)) return false;

    if (!in.Tag("FRMS")) return false;
    frames.clear();
    frameCount = 0;
    maxFrameWidth = 0;
    maxFrameHeight = 0;
    int32_t count = 0;
    // Checked before the vector is sized, so a false count cannot ask for more frames than the
    // bytes left could hold at 56 each.
    if (!in.Count(count, kAnmMinimumFrameBytes)) return false;
    // Filled apart from the record: if a frame is cut short, the record is left with no frames and
    // a matching count of 0.
    std::vector<TAnimationFrame> read(static_cast<size_t>(count));
    for (TAnimationFrame& frame : read) {
        if (!in.Int(frame.registrationX) || !in.Int(frame.registrationY) || !in.Int(frame.x) ||
            !in.Int(frame.y) || !in.Int(frame.w) || !in.Int(frame.h))
            return false;
        // Files up to version 1 leave the alpha at its default of 1.
        if (version > kAnmVersionWithSheetFloats && !in.Float(frame.alpha)) return false;
        for (float& value : frame.transform)
            if (!in.Float(value)) return false;
        if (!in.String(frame.name)) return false;
        if (!in.Count(frame.anchorCount, kAnmMinimumAnchorBytes)) return false;
        frame.anchors.resize(static_cast<size_t>(frame.anchorCount));
        for (TFrameAnchor& anchor : frame.anchors)
            if (!in.Int(anchor.x) || !in.Int(anchor.y) || !in.String(anchor.name)) return false;
        maxFrameWidth = std::max(maxFrameWidth, frame.w);
        maxFrameHeight = std::max(maxFrameHeight, frame.h);
    }
    frames = std::move(read);
    frameCount = count;

    timelines.clear();
    // A file with a script gets no default timeline, so its timeline map stays empty.
    if (in.Tag("SCRP")) {
        if (!in.String(script)) return false;
    } else {
        MakeDefaultTimeline(owner);
    }
    return true;
}

// Frame numbers here already count from 0, so nothing is subtracted as for files: three frames
// give key frames 0, 1 and 2. With no frames the timeline is still made, without key frames.
void TAnimatedTextureData::MakeDefaultTimeline(const std::weak_ptr<TAsset>& owner) {
    auto timeline = std::make_shared<TKeyFramedAnimation>(kDefaultTimelineName, kDefaultTimelineFrameTime);
    for (int32_t i = 0; i < frameCount; ++i) {
        T2dKeyFrame keyFrame;
        keyFrame.time = kKeyFrameTimeDefault;
        keyFrame.frame = i;
        keyFrame.type = kKeyFrameShow;
        timeline->AppendKeyFrame(keyFrame);
    }
    timeline->ResolveJumps();
    timeline->SetTexture(owner);
    timelines[timeline->GetName()] = timeline;
}

} // namespace ZB50

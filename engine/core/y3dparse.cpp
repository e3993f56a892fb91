#include "engine/core/y3dparse.h"

#include "engine/platform/log.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/common.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/wire_format_lite.h>
#include <string>

namespace ZB50 {
namespace {

// The runtime's own complaints (a missing required field names its message
// type) belong in the engine log, not on stderr.
void ProtobufToLog(google::protobuf::LogLevel, const char*, int, const std::string& message) {
    LogLine(TString(message.c_str(), static_cast<int32_t>(message.size())));
}

void InstallProtobufLog() {
    static const bool installed = [] {
        google::protobuf::SetLogHandler(&ProtobufToLog);
        return true;
    }();
    (void)installed;
}

// The message types of a file, for the price walk.
enum TY3dType : std::uint8_t {
    kVec2,
    kVec3,
    kVec4,
    kColor,
    kMat4,
    kQuat,
    kMaterial,
    kAbstractEffect,
    kBasicEffect,
    kEffect2d,
    kEffect3d,
    kToonEffect,
    kInkingEffect,
    kEffect,
    kVertex,
    kMesh,
    kBone,
    kSkeleton,
    kMeshData,
    kModel,
    kChannel,
    kAnimation,
    kCamera,
    kSkinData,
    kSkin,
    kFile,
    kTypeCount
};

enum class TY3dField : std::uint8_t { kOther, kMessage, kString, kPackedVarint, kPackedFixed32 };

struct TY3dFieldKind {
    TY3dField kind = TY3dField::kOther;
    TY3dType type = kFile;
};

// Fields by number; no message of a file has a field past 7.
constexpr std::uint32_t kY3dFieldNumbers = 8;
struct TY3dMessageKind {
    std::size_t bytes;
    TY3dFieldKind fields[kY3dFieldNumbers];
};

// Fields not listed (numbers, enums, bools) are priced as unknown fields.
constexpr TY3dFieldKind kStr = {TY3dField::kString};
constexpr TY3dFieldKind kNum = {};
constexpr TY3dFieldKind Msg(TY3dType type) {
    return {TY3dField::kMessage, type};
}
constexpr TY3dMessageKind kY3dKinds[kTypeCount] = {
    {sizeof(ZbProtoBuf::Vec2), {}},
    {sizeof(ZbProtoBuf::Vec3), {}},
    {sizeof(ZbProtoBuf::Vec4), {}},
    {sizeof(ZbProtoBuf::Color), {}},
    {sizeof(ZbProtoBuf::Mat4), {kNum, Msg(kVec4), Msg(kVec4), Msg(kVec4), Msg(kVec4)}},
    {sizeof(ZbProtoBuf::Quat), {kNum, Msg(kVec4)}},
    {sizeof(ZbProtoBuf::Material), {kNum, Msg(kColor), Msg(kColor), Msg(kColor), Msg(kColor)}},
    {sizeof(ZbProtoBuf::AbstractEffect), {}},
    {sizeof(ZbProtoBuf::BasicEffect), {kNum, kNum, kNum, kNum, kStr}},
    {sizeof(ZbProtoBuf::Effect2d), {}},
    {sizeof(ZbProtoBuf::Effect3d), {kNum, kNum, kNum, Msg(kColor), kNum, Msg(kMaterial)}},
    {sizeof(ZbProtoBuf::ToonShadingEffect), {kNum, kStr, kStr, Msg(kColor), Msg(kMaterial)}},
    {sizeof(ZbProtoBuf::InkingEffect), {kNum, Msg(kEffect3d), Msg(kColor)}},
    {sizeof(ZbProtoBuf::Effect),
     {kNum, Msg(kAbstractEffect), Msg(kBasicEffect), Msg(kEffect2d), Msg(kEffect3d), Msg(kToonEffect),
      Msg(kInkingEffect), Msg(kEffect)}},
    {sizeof(ZbProtoBuf::Vertex), {kNum, Msg(kVec3), Msg(kVec3), Msg(kVec2), Msg(kColor)}},
    {sizeof(ZbProtoBuf::Mesh), {kNum, kStr, Msg(kVertex), kNum, {TY3dField::kPackedVarint}}},
    {sizeof(ZbProtoBuf::Skeleton_Bone), {kNum, kStr, kStr, kNum, kNum, Msg(kVec3), Msg(kQuat)}},
    {sizeof(ZbProtoBuf::Skeleton), {kNum, kStr, Msg(kBone)}},
    {sizeof(ZbProtoBuf::Model_MeshData), {kNum, kStr, kNum, Msg(kEffect), kStr}},
    {sizeof(ZbProtoBuf::Model), {kNum, kStr, Msg(kMeshData), Msg(kSkeleton), Msg(kMat4)}},
    {sizeof(ZbProtoBuf::SkeletalAnimation_AnimationChannel),
     {kNum, kStr, Msg(kQuat), Msg(kVec3), Msg(kVec3)}},
    {sizeof(ZbProtoBuf::SkeletalAnimation), {kNum, kStr, Msg(kChannel)}},
    {sizeof(ZbProtoBuf::Camera), {kNum, kStr, Msg(kMat4)}},
    {sizeof(ZbProtoBuf::Skin_VertexSkinData),
     {kNum, {TY3dField::kPackedVarint}, {TY3dField::kPackedFixed32}}},
    {sizeof(ZbProtoBuf::Skin), {kNum, kStr, Msg(kSkinData), Msg(kMesh), kStr, Msg(kMat4)}},
    {sizeof(ZbProtoBuf::Y3dFile), {kNum, Msg(kAnimation), Msg(kCamera), Msg(kMesh), Msg(kSkin), Msg(kModel)}},
};

// A heap block's own overhead. Growing lists double their arrays: while one
// moves, the old and the new array are held, up to three times the list.
constexpr std::uint64_t kHeapBytes = 16;
constexpr std::uint64_t kGrowth = 3;
// A pointer slot of a repeated field.
constexpr std::uint64_t kSlotBytes = kGrowth * sizeof(void*);
// The longest text kept inside a string object.
constexpr std::uint32_t kShortString = 15;
// A packed list's header and its smallest array (four elements).
constexpr std::uint64_t kListBytes = kHeapBytes + sizeof(void*) + 4 * sizeof(std::uint32_t);
// A list element, and an unknown field's byte.
constexpr std::uint64_t kElementBytes = kGrowth * sizeof(std::uint32_t);

class TY3dPricer {
public:
    TY3dPricer(const std::uint8_t* bytes, int size, std::uint64_t limit)
        : mInput(bytes, size), mLimit(limit) {}

    TY3dPrice Price() {
        mPrice.complete = Walk(kFile, 0) && mInput.BytesUntilLimit() == 0;
        if (!mPrice.complete) mPrice.stoppedAt = static_cast<std::size_t>(mInput.CurrentPosition());
        return mPrice;
    }

private:
    bool Stop(const char* why) {
        mPrice.stop = why;
        return false;
    }

    // False, with the reason, at bytes that are no message the walk can
    // follow, or once the price passes the limit.
    bool Walk(TY3dType type, int depth) {
        using google::protobuf::internal::WireFormatLite;
        for (;;) {
            if (mPrice.bytes > mLimit) return Stop("priced past the limit");
            const int start = mInput.CurrentPosition();
            const std::uint32_t tag = mInput.ReadTag();
            if (tag == 0) return mInput.BytesUntilLimit() == 0 || Stop("a field key of 0 or a damaged key");
            const TY3dFieldKind field = Find(type, WireFormatLite::GetTagFieldNumber(tag));
            const auto wire = WireFormatLite::GetTagWireType(tag);
            const TY3dField kind = field.kind;
            if (wire == WireFormatLite::WIRETYPE_LENGTH_DELIMITED && kind != TY3dField::kOther) {
                std::uint32_t length = 0;
                if (!mInput.ReadVarint32(&length) ||
                    length > static_cast<std::uint32_t>(mInput.BytesUntilLimit()))
                    return Stop("a length past the end of its message");
                if (kind == TY3dField::kMessage) {
                    if (depth >= kY3dMaxDepth) return Stop("messages nested too deep");
                    ++mPrice.messages;
                    mPrice.bytes += kY3dKinds[field.type].bytes + kHeapBytes + kSlotBytes;
                    const auto limit = mInput.PushLimit(static_cast<int>(length));
                    if (!Walk(field.type, depth + 1)) return false;
                    mInput.PopLimit(limit);
                    continue;
                }
                if (kind == TY3dField::kString) {
                    mPrice.bytes += sizeof(std::string) + kHeapBytes + kSlotBytes +
                                    (length > kShortString ? length + 1 + kHeapBytes : 0);
                } else {
                    // A varint element takes one byte or more, a float four.
                    mPrice.bytes +=
                        kListBytes + length * (kind == TY3dField::kPackedVarint ? kElementBytes : kGrowth);
                }
                if (!mInput.Skip(static_cast<int>(length))) return Stop("a field cut short");
                continue;
            }
            // A single element of a packed list, or a field kept as unknown
            // bytes (a string that grows as a list does).
            if (!WireFormatLite::SkipField(&mInput, tag))
                return Stop("a field of no wire type, a stray end of group or a field cut short");
            const bool element =
                (kind == TY3dField::kPackedVarint && wire == WireFormatLite::WIRETYPE_VARINT) ||
                (kind == TY3dField::kPackedFixed32 && wire == WireFormatLite::WIRETYPE_FIXED32);
            const auto wireBytes = static_cast<std::uint64_t>(mInput.CurrentPosition() - start);
            mPrice.bytes += element ? std::max(kElementBytes, kGrowth * wireBytes) : kGrowth * wireBytes;
        }
    }

    static TY3dFieldKind Find(TY3dType type, std::uint32_t number) {
        return number < kY3dFieldNumbers ? kY3dKinds[type].fields[number] : kNum;
    }

    google::protobuf::io::CodedInputStream mInput;
    std::uint64_t mLimit;
    TY3dPrice mPrice;
};

} // namespace

TY3dPrice PriceY3dMessage(const void* data, std::size_t size, std::uint64_t limit) {
    if (size > kY3dMaxBytes) return {};
    static const std::uint8_t kNoBytes = 0;
    const auto* bytes = size != 0 ? static_cast<const std::uint8_t*>(data) : &kNoBytes;
    return TY3dPricer(bytes, static_cast<int>(size), limit).Price();
}

bool ParseY3dMessage(const void* data, std::size_t size, ZbProtoBuf::Y3dFile& file) {
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    InstallProtobufLog();
    file.Clear();
    if (size > kY3dMaxBytes) {
        LogLine(TString::Format("Y3D file of %zu bytes is over the limit of %zu", size, kY3dMaxBytes));
        return false;
    }
    static const std::uint8_t kNoBytes = 0;
    const auto* bytes = size != 0 ? static_cast<const std::uint8_t*>(data) : &kNoBytes;
    google::protobuf::io::CodedInputStream input(bytes, static_cast<int>(size));
    input.SetRecursionLimit(kY3dMaxDepth);
    // A stray end-group tag stops the parse early with success; only a parse
    // that reached the end of the bytes counts.
    return file.ParseFromCodedStream(&input) && input.ConsumedEntireMessage();
}

} // namespace ZB50

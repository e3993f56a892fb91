#include "engine/core/y3dparse.h"

#include "engine/platform/log.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/common.h>
#include <google/protobuf/stubs/logging.h>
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

} // namespace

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

#pragma once

// Parsing a whole model file into its one message, with the size and nesting
// limits the files were written against (the current protobuf runtime has
// neither by default).

#include "engine/core/y3dfile.pb.h"

#include <cstddef>
#include <cstdint>

namespace ZB50 {

// Files above this size are refused before any parsing.
inline constexpr std::size_t kY3dMaxBytes = 67108864;
// Embedded messages may nest this deep below the file message.
inline constexpr int kY3dMaxDepth = 64;

// True when the bytes are exactly one complete Y3dFile message (every
// required field present, nothing left over). On false the message holds
// whatever was parsed and must not be used.
bool ParseY3dMessage(const void* data, std::size_t size, ZbProtoBuf::Y3dFile& file);

// What parsing the bytes would allocate, priced from the wire format alone:
// every embedded message (a two-byte empty one can stand for a hundred bytes
// of objects), string, packed list and unknown field. The walk stops once the
// price passes limit, and where the bytes stop being a message the walk can
// follow (damaged, nested too deep); then the price covers only what came
// before, and the file must be refused rather than handed to the parse.
struct TY3dPrice {
    std::uint64_t bytes = 0;
    std::uint64_t messages = 0;
    // True only when the walk read every byte, within the limit.
    bool complete = false;
    // Where and why an incomplete walk stopped.
    std::size_t stoppedAt = 0;
    const char* stop = "";
};
TY3dPrice PriceY3dMessage(const void* data, std::size_t size, std::uint64_t limit);

} // namespace ZB50

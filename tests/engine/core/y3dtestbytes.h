#pragma once
// Raw protobuf wire bytes for model-file fixtures that the generated classes
// cannot write (malformed or undeclared fields).

#include <cstdint>
#include <string>

namespace ZB50::testing {

enum TWireType : std::uint32_t {
    kWireVarint = 0,
    kWireFixed64 = 1,
    kWireBytes = 2,
    kWireStartGroup = 3,
    kWireEndGroup = 4,
    kWireFixed32 = 5,
};

inline std::string Varint(std::uint64_t value) {
    std::string out;
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
    return out;
}

inline std::string Key(std::uint32_t field, std::uint32_t wireType) {
    return Varint((std::uint64_t{field} << 3) | wireType);
}

inline std::string VarintField(std::uint32_t field, std::uint64_t value) {
    return Key(field, kWireVarint) + Varint(value);
}

inline std::string BytesField(std::uint32_t field, const std::string& bytes) {
    return Key(field, kWireBytes) + Varint(bytes.size()) + bytes;
}

} // namespace ZB50::testing

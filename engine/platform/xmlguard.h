#pragma once

// The price of a TinyXML parse, found before it runs. TinyXML recurses once
// per nesting level, walks up to the document for every node it parses,
// compares each new attribute with all of its element's earlier ones and
// builds about 60 bytes of tree per byte of text. A scan that steps through
// the text as its parser does, building nothing, prices the document first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZB50 {

// Every reader's defaults; a reader of larger documents states its own size
// and node counts.
constexpr std::size_t kXmlMaxBytes = 1u << 20;
constexpr int kXmlMaxDepth = 256;
constexpr int kXmlMaxAttributes = 128;
constexpr std::size_t kXmlMaxNodes = 1u << 18;
// The depths of all nodes added up: what TinyXML's walks to the root cost.
constexpr uint64_t kXmlMaxDepthTotal = uint64_t(1) << 25;

struct TXmlLimits {
    std::size_t maxBytes = kXmlMaxBytes;
    int maxDepth = kXmlMaxDepth;
    // On one element.
    int maxAttributes = kXmlMaxAttributes;
    // Elements, attributes, texts, comments and the like.
    std::size_t maxNodes = kXmlMaxNodes;
    uint64_t maxDepthTotal = kXmlMaxDepthTotal;
};

// What the parse would build, up to where it stops (the end, its first
// error or the first limit passed).
struct TXmlShape {
    int depth = 0;
    int attributes = 0;
    std::size_t nodes = 0;
    uint64_t depthTotal = 0;
};

// What TinyXML's tree holds: per node, the largest node class (an element,
// 216 bytes) with its heap block and a short name; per byte of text, the
// value strings grown a character at a time (up to three times their text
// while one moves) and the padded copy the parse reads.
constexpr uint64_t kXmlNodeBytes = 256;
constexpr uint64_t kXmlTextByteBytes = 6;
uint64_t XmlTreePrice(const TXmlShape& shape, std::size_t textBytes);

// Empty when TinyXML may parse `text` (UTF-8, read up to its first zero byte)
// within the limits; otherwise what was refused, with its line. Only a text
// the scan follows to its end, or to where TinyXML ends a document without an
// error (text after the last top-level node), is accepted: markup the scan
// stops in is refused, whatever TinyXML would make of it.
std::string CheckXmlText(std::string_view text, const TXmlLimits& limits, TXmlShape* shape = nullptr);

} // namespace ZB50

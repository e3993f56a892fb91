/*
 * AnmBytes turns an AnmModel into file bytes by appending field after field through PutInt,
 * PutFloat and PutString, so the order of its calls is the file layout. SampleAnm fills a model
 * that a test can change before writing it. WalkerXml stands apart and returns fixed XML text in
 * which only the image name varies.
 */
#pragma once

// Animation files for the tests and the fuzz seeds: a writer of the binary
// ".anm" format and a small XML animation with timelines.

#include "engine/graphics/animatedtexturedata.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ZB50::test {

struct AnmModel {
    // AnmBytes tests this twice: version 1 gets four extra floats in the sheet header, and
    // versions above 1 get an alpha in each frame.
    int32_t version = 2;
    std::string name = "walker";
    std::string source = "walker.psd";
    int32_t sheetRegistrationX = 3, sheetRegistrationY = 4, sheetWidth = 64, sheetHeight = 32;
    std::string image = "walker.png";
    std::string mask;
    std::vector<TAnimationFrame> frames;
    // Unset leaves the SCRP section out; an empty string still writes the section, with length 0.
    std::optional<std::string> script;
};

// Writes the lowest byte first whatever the host's byte order: 258 becomes 02 01 00 00. The
// unsigned copy keeps the shifts free of sign extension, so -2 becomes FE FF FF FF.
inline void PutInt(std::string& out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Stores the bit pattern and does not convert the number: 1.0f is 0x3F800000 and is written as 00
// 00 80 3F.
inline void PutFloat(std::string& out, float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutInt(out, bits);
}

// The length counts bytes and no terminator follows: "hand" takes 4 + 4 bytes, and an empty string
// is just four zero bytes.
inline void PutString(std::string& out, const std::string& text) {
    PutInt(out, static_cast<int32_t>(text.size()));
    out += text;
}

inline std::string AnmBytes(const AnmModel& m) {
    std::string out = "ANIM";
    PutInt(out, 0);
    PutInt(out, m.version);
    PutString(out, m.name);
    PutString(out, m.source);
    out += "IMGN";
    PutInt(out, m.sheetRegistrationX);
    PutInt(out, m.sheetRegistrationY);
    PutInt(out, m.sheetWidth);
    PutInt(out, m.sheetHeight);
    // These 16 bytes exist in version 1 only; a reader that does not step over them takes the
    // image name's length from the wrong place.
    if (m.version == 1)
        for (int i = 0; i < 4; ++i)
            PutFloat(out, 9.5f);
    PutString(out, m.image);
    PutString(out, m.mask);
    out += "FRMS";
    PutInt(out, static_cast<int32_t>(m.frames.size()));
    for (const TAnimationFrame& f : m.frames) {
        for (int32_t v : {f.registrationX, f.registrationY, f.x, f.y, f.w, f.h})
            PutInt(out, v);
        if (m.version > 1) PutFloat(out, f.alpha);
        for (float t : f.transform)
            PutFloat(out, t);
        PutString(out, f.name.c_str());
        // The count comes from the vector, so changing anchorCount alone does not alter the bytes.
        PutInt(out, static_cast<int32_t>(f.anchors.size()));
        for (const TFrameAnchor& a : f.anchors) {
            PutInt(out, a.x);
            PutInt(out, a.y);
            PutString(out, a.name.c_str());
        }
    }
    if (m.script) {
        out += "SCRP";
        PutString(out, *m.script);
    }
    return out;
}

// Three frames: one plain, one with a transform, alpha and two anchors.
inline AnmModel SampleAnm(int32_t version) {
    AnmModel m;
    m.version = version;
    TAnimationFrame a;
    a.name = "first";
    a.x = 0, a.y = 0, a.w = 16, a.h = 16, a.registrationX = 8, a.registrationY = 15;
    TAnimationFrame b;
    b.name = "second";
    b.x = 16, b.y = 0, b.w = 24, b.h = 12, b.registrationX = -2, b.registrationY = 7;
    // Version 1 bytes carry no alpha, so the model holds 1.0 there and not a value that would be
    // lost.
    b.alpha = version > 1 ? 0.25f : 1.0f;
    const float t[] = {2.0f, 0.0f, 0.0f, 2.0f, 5.0f, -3.0f};
    std::memcpy(b.transform, t, sizeof t);
    // The second anchor covers an empty name and a negative coordinate. The braces take the name
    // first, while the file stores x, y and then the name.
    b.anchors = {{"hand", 3, 4}, {"", -1, 0}};
    // Set by hand; keep it equal to the number of anchors above.
    b.anchorCount = 2;
    TAnimationFrame c;
    c.x = 40, c.y = 16, c.w = 8, c.h = 30;
    m.frames = {a, b, c};
    return m;
}

// Four frames, a looping "main" timeline with a named jump target, a paused
// "idle" and a "once" that switches to "idle".
inline std::string WalkerXml(const std::string& image = "walker.png") {
    // The image name is pasted between the quotes of the attribute without escaping, so a quote,
    // "&" or "<" in it would break the XML.
    return R"(<?xml version="1.0"?>
<sequence name="walker" source="walker.psd">
  <img name=")" +
           image + R"(" regx="3" regy="4" w="64" h="32"/>
  <framelist>
    <frame name="a" x="0" y="0" w="16" h="16" regx="8" regy="15"/>
    <frame x="16" y="0" w="16" h="16" xform="2 0 0 2 1 1" alpha="0.5"/>
    <frame x="32" y="0" w="20" h="18"><anchor name="hand" x="3" y="4"/></frame>
    <frame x="48" y="2" w="16" h="16" regx="1" regy="2" xform=""/>
  </framelist>
  <timeline name="main" frametime="100">
    <keyframe frame="1"/>
    <keyframe frame="2" time="50" name="loop"/>
    <keyframe frame="3"/>
    <keyframe jumpto="loop"/>
  </timeline>
  <timeline name="idle" frametime="40">
    <keyframe frame="4" time="pause"/>
  </timeline>
  <timeline name="once" frametime="30">
    <keyframe frame="4"/>
    <keyframe comment="still four" time="10"/>
    <keyframe switchtotimeline="idle"/>
  </timeline>
</sequence>
)";
}

} // namespace ZB50::test

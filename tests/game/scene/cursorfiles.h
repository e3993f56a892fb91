#pragma once

// The cursor files of the cursor manager for tests: one white
// frame each (six for the trick-or-treat cursor), the crazy cursor larger.

#include <functional>
#include <string>

namespace scenetest {

inline constexpr int kCrazyW = 32, kCrazyH = 16;
inline constexpr int kCursorW = 20, kCursorH = 10;
inline constexpr int kTrickOrTreatFrames = 6;

// An animated cursor of equal frames side by side, looping through them,
// each registered at its centre: placed half its size beyond the pointer,
// its corner meets the pointer.
inline std::string CursorXml(const std::string& image, int frames, int w, int h) {
    std::string xml = "<?xml version=\"1.0\"?>\n<sequence name=\"cursor\">\n  <img name=\"" + image +
                      "\" w=\"" + std::to_string(w * frames) + "\" h=\"" + std::to_string(h) +
                      "\"/>\n  <framelist>\n";
    for (int i = 0; i < frames; ++i)
        xml += "    <frame x=\"" + std::to_string(i * w) + "\" y=\"0\" w=\"" + std::to_string(w) + "\" h=\"" +
               std::to_string(h) + "\" regx=\"" + std::to_string(w / 2) + "\" regy=\"" +
               std::to_string(h / 2) + "\"/>\n";
    xml += "  </framelist>\n  <timeline name=\"main\" frametime=\"100\">\n";
    for (int i = 1; i <= frames; ++i)
        xml +=
            "    <keyframe frame=\"" + std::to_string(i) + "\"" + (i == 1 ? " name=\"loop\"" : "") + "/>\n";
    xml += "    <keyframe jumpto=\"loop\"/>\n  </timeline>\n</sequence>\n";
    return xml;
}

// Adds every cursor's sequence and image through add; png makes a white
// image of the size.
inline void AddCursorFiles(const std::function<void(const std::string&, const std::string&)>& add,
                           const std::function<std::string(int, int)>& png) {
    const char* names[] = {"crazy",      "default", "investigate", "collect", "info",      "hold",
                           "tricktreat", "north",   "northEast",   "east",    "southEast", "south",
                           "southWest",  "west",    "northWest",   "into"};
    for (const char* name : names) {
        const std::string stem = name;
        const int frames = stem == "tricktreat" ? kTrickOrTreatFrames : 1;
        const int w = stem == "crazy" ? kCrazyW : kCursorW;
        const int h = stem == "crazy" ? kCrazyH : kCursorH;
        add("cursor/" + stem + ".xml", CursorXml(stem + ".png", frames, w, h));
        add("cursor/" + stem + ".png", png(w * frames, h));
    }
}

} // namespace scenetest

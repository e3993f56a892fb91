/*
 * Supplies a texture whose Draw appends its name and the spec it was given to a log. Several
 * textures can share one log, so its order is the order of drawing across them. The log is
 * borrowed and must outlive the textures that draw into it; with a null log the draws are dropped.
 */
#pragma once

// A texture that records its draws instead of drawing, for sprite logic tests.

#include "engine/graphics/texture.h"

#include <string>
#include <vector>

namespace spritetest {

using namespace ZB50;

struct DrawRecord {
    std::string texture;
    TDrawSpec spec;
};

// Copying and filling do nothing and Save answers false, so only the name, the size, the alpha
// answer and the logged draws carry meaning.
class RecordingTexture : public TTexture {
public:
    RecordingTexture(std::string name, int w, int h, std::vector<DrawRecord>* log)
        : name(std::move(name)), width(w), height(h), log(log) {}
    void Draw(const TDrawSpec& spec) override {
        if (log != nullptr) log->push_back({name, spec});
    }
    void CopyTo(int, int, const TRect*, TTexture*) override {}
    TString GetName() const override { return TString(name.c_str()); }
    bool HasAlpha() override { return alpha; }
    void Fill() override {}
    bool Save(const TString&, float) override { return false; }
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }

    std::string name;
    int width, height;
    bool alpha = true;
    std::vector<DrawRecord>* log;
};

inline std::shared_ptr<RecordingTexture> MakeTexture(const char* name, int w, int h,
                                                     std::vector<DrawRecord>* log = nullptr) {
    return std::make_shared<RecordingTexture>(name, w, h, log);
}

} // namespace spritetest

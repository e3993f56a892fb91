#pragma once

// The credits screen "CreditsWindow": a text file split into a left and a
// right column and full-width lines, laid out twice over as rich text and
// scrolled upwards in an endless loop after an opening pause. It also writes
// the engine's version into the screen's "qfversion" text.

#include "engine/platform/color.h"
#include "engine/platform/tstring.h"
#include "engine/ui/window.h"
#include "engine/ui/windowclass.h"

#include <cstdint>
#include <memory>

namespace ZB50 {
class TTextGraphic;
}

class TCredits : public ZB50::TWindow {
    ZB_WINDOW_CLASS(TCredits, ZB50::TWindow)

public:
    static constexpr int32_t kDefaultFontSize = 16;
    static constexpr int32_t kTickMs = 16;
    static constexpr int32_t kLineBytes = 1024;

    TCredits();
    ~TCredits() override;

    void Init(ZB50::TWindowStyle* style) override;
    void PostChildrenInit(ZB50::TWindowStyle* style) override;
    void Draw() override;
    bool OnTimer() override;

    // The part as markup: trimmed, "[" and "]" around the header colour, and
    // a line break.
    static ZB50::TString ColourText(const ZB50::TString& part, const ZB50::TString& headerColour);
    // Adds one line of the file to the three columns, which keep the same
    // number of lines.
    static void AddLine(const ZB50::TString& line, const ZB50::TString& headerColour, ZB50::TString& left,
                        ZB50::TString& right, ZB50::TString& full);
    // The scroll in pixels after the elapsed ms; nothing while the pause
    // lasts or when the loop time is not positive.
    static float ScrollOffset(uint32_t elapsed, int32_t introPause, int32_t loopTime, int32_t loopHeight);

    // The column texts (one copy each) and their layouts.
    ZB50::TString leftText, rightText, fullText;
    std::unique_ptr<ZB50::TTextGraphic> left, right, full;
    // Platform ms of the first draw; 0 before it.
    uint32_t startTime = 0;
    // The height of one copy of the text.
    int32_t loopHeight = 0;
    ZB50::TString font;
    int32_t fontSize = kDefaultFontSize;
    int32_t columnGap = 0;
    int32_t loopTime = 0;
    int32_t introPause = 0;
    int32_t columnWidth = 0;
    ZB50::TColor textColour{1.0f, 1.0f, 1.0f, 1.0f};
    ZB50::TString headerColour;
    ZB50::TString fileName;
};

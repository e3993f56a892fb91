/*
 * Reads a credits text file once in Init, sorts its lines into left, right and full-width texts,
 * and lays each out twice in a row. Draw turns the time since the first draw into a scroll offset
 * and passes it to all three layouts, while OnTimer keeps asking for a redraw. The columns stay
 * level only because every file line adds exactly one line break to each text. The loop has no
 * visible jump because the second copy stands where the first one began when the offset returns to
 * zero.
 */
#include "game/credits.h"

#include "engine/platform/file.h"
#include "engine/platform/filedata.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/ui/text.h"
#include "engine/ui/textgraphic.h"
#include "engine/ui/uiservices.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

#include <cstring>
#include <string>

using namespace ZB50;

namespace {

constexpr const char* kVersionWindow = "qfversion";
constexpr const char* kEngineVersion = "5.0.8.0";
constexpr const char* kVersionFormat = "Quintfold SDK: %s";
constexpr const char* kHeaderOpen = "<font color='";
constexpr const char* kHeaderOpenEnd = "'>";
constexpr const char* kHeaderClose = "</font>";
constexpr float kColourScale = 255.0f;
constexpr int32_t kDrawHeightLines = 3;

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Each channel is scaled to 0 to 255 and cut, not rounded: 0.5 gives 127, written "7f", and opaque
// white gives "ffffffff". The order is red, green, blue, alpha.
TString HexColour(const TColor& c) {
    auto byte = [](float channel) { return static_cast<int>(channel * kColourScale); };
    return TString::Format("%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

TString TwiceOver(const TString& text) {
    return text + text;
}

} // namespace

// Defined here, not in the header, because the unique_ptr members need the full TTextGraphic type
// to delete it and the header only declares its name.
TCredits::TCredits() = default;
TCredits::~TCredits() = default;

// With the header colour "ffffffff", " [Art] " becomes "<font color='ffffffff'>Art</font>" and a
// line break. Brackets are replaced one by one without pairing, so the file has to close what it
// opens.
TString TCredits::ColourText(const TString& part, const TString& headerColour) {
    const std::string trimmed = Trim(part.c_str());
    std::string out;
    for (char c : trimmed) {
        if (c == '[') {
            out += std::string(kHeaderOpen) + headerColour.c_str() + kHeaderOpenEnd;
        } else if (c == ']') {
            out += kHeaderClose;
        } else {
            out += c;
        }
    }
    out += '\n';
    return TString(out.c_str());
}

void TCredits::AddLine(const TString& line, const TString& headerColour, TString& left, TString& right,
                       TString& full) {
    const std::string text = line.c_str();
    const size_t bar = text.find('|');
    // "Code | Art" puts "Code" on the left, "Art" on the right and an empty line in the full text;
    // a line without a bar does the reverse. Only the first bar splits.
    if (bar != std::string::npos) {
        left += ColourText(text.substr(0, bar).c_str(), headerColour);
        right += ColourText(text.substr(bar + 1).c_str(), headerColour);
        full += "\n";
    } else {
        left += "\n";
        right += "\n";
        full += ColourText(line, headerColour);
    }
}

float TCredits::ScrollOffset(uint32_t elapsed, int32_t introPause, int32_t loopTime, int32_t loopHeight) {
    if (loopTime <= 0) return 0.0f;
    const uint32_t pause = introPause > 0 ? static_cast<uint32_t>(introPause) : 0u;
    const uint32_t moving = elapsed < pause ? 0u : elapsed - pause;
    // The product is made in 64 bits, since milliseconds times pixels can pass 32 bits. With a
    // pause of 2000, a loop of 10000 ms and a height of 800, 5000 ms elapsed leave 3000 moving, so
    // the offset is 240 pixels; at 12000 ms it is back at 0.
    const uint64_t product =
        static_cast<uint64_t>(moving % static_cast<uint32_t>(loopTime)) * static_cast<uint64_t>(loopHeight);
    return static_cast<float>(static_cast<double>(product) / static_cast<double>(loopTime));
}

void TCredits::Init(TWindowStyle* style) {
    TWindow::Init(style);
    if (style != nullptr) {
        loopTime = style->GetInt("time", 0);
        introPause = style->GetInt("intropause", 0);
        columnGap = style->GetInt("columngap", 0);
        columnWidth = style->GetInt("columnwidth", 0);
        font = style->GetString("font", "");
        fontSize = static_cast<int32_t>(style->GetNumber("fontsize", kDefaultFontSize));
        textColour = style->GetColor("fontcolor", TColor(1.0f, 1.0f, 1.0f, 1.0f));
        headerColour = HexColour(style->GetColor("headercolor", TColor(1.0f, 1.0f, 1.0f, 1.0f)));
        fileName = style->GetString("file", "");
    } else {
        headerColour = HexColour(TColor(1.0f, 1.0f, 1.0f, 1.0f));
    }
    if (loopTime <= 0)
        LogLine(FormatTyped("ERROR: credits %s have a loop time of %d ms; they stand still", GetName(),
                            loopTime));
    // The size divides both here and in Draw, so it must be positive from this point on.
    if (fontSize <= 0) {
        LogLine(FormatTyped("ERROR: credits %s have a font size of %d; using %d", GetName(), fontSize,
                            kDefaultFontSize));
        fontSize = kDefaultFontSize;
    }

    leftText = rightText = fullText = "\n";
    if (TFile* file = fileName.IsEmpty() ? nullptr : OpenFile(fileName, kFileRead)) {
        char buffer[kLineBytes];
        while (FileGets(file, buffer, kLineBytes) != nullptr) {
            size_t length = std::strlen(buffer);
            // Strips the line end in either form, "\n" or "\r\n", since AddLine adds its own
            // break.
            while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r'))
                buffer[--length] = '\0';
            AddLine(buffer, headerColour, leftText, rightText, fullText);
        }
        FileClose(file);
    }
    const int32_t height = GetHeight();
    // Empty lines for about one window height follow the text, so the end of one copy scrolls away
    // before the next copy comes in. A height of 600 at size 16 gives 37 lines.
    for (int32_t line = 0; line < height / fontSize; ++line) {
        leftText += "\n";
        rightText += "\n";
        fullText += "\n";
    }

    left = TTextGraphic::Create(TwiceOver(leftText), columnWidth, height, 0, font, fontSize, textColour);
    right = TTextGraphic::Create(TwiceOver(rightText), columnWidth, height, 0, font, fontSize, textColour);
    full = TTextGraphic::Create(TwiceOver(fullText), columnWidth * 2 + columnGap, height, 0, font, fontSize,
                                textColour);
    // The layout holds two copies, so half its height is one loop. The left column stands for all
    // three, as they have the same number of breaks.
    loopHeight = left ? (left->GetBounds(1.0f).bottom - left->GetBounds(1.0f).top) / 2 : 0;
    startTime = 0;
    SetTimer(kTickMs, 1);
}

void TCredits::PostChildrenInit(TWindowStyle* style) {
    TWindow::PostChildrenInit(style);
    TWindow* parent = GetParent();
    auto* text = parent != nullptr ? KindCast<TText>(parent->FindChild(kVersionWindow, kAnyDepth)) : nullptr;
    if (text == nullptr) return;
    const char* version = kEngineVersion;
    while (*version != '\0' && (*version < '0' || *version > '9'))
        ++version;
    text->SetLabel(TString::Format(kVersionFormat, version));
}

void TCredits::Draw() {
    const TPlatform* platform = TPlatform::GetInstance();
    const uint32_t now = platform != nullptr ? platform->GetTimer() : 0;
    // The clock starts with the first draw rather than in Init, so time spent before the screen
    // shows does not use up the opening pause.
    if (startTime == 0) startTime = now;
    const float offset = ScrollOffset(now - startTime, introPause, loopTime, loopHeight);

    TWindowManager* manager = TWindowManager::GetInstance();
    TUiRenderer* renderer = manager != nullptr ? manager->GetRenderer() : nullptr;
    const bool in2d = renderer != nullptr && renderer->Begin2d();
    const float lines = offset / static_cast<float>(fontSize);
    // Drawing starts one line above the window and the height is three lines larger than the
    // window, so lines cut by either edge are still drawn.
    const float top = -static_cast<float>(fontSize);
    const float drawHeight = static_cast<float>(GetHeight() + kDrawHeightLines * fontSize);
    const float rightX = static_cast<float>(GetWidth() / 2 + columnGap / 2);
    struct Column {
        TTextGraphic* graphic;
        float x;
    };
    for (const Column& column :
         {Column{left.get(), static_cast<float>(columnGap)}, Column{right.get(), rightX},
          Column{full.get(), static_cast<float>(columnGap)}}) {
        if (column.graphic == nullptr) continue;
        column.graphic->SetFirstVisibleLine(lines);
        column.graphic->Draw(column.x, top, drawHeight, 1.0f, 1.0f, nullptr);
    }
    if (in2d) renderer->End2d();
}

bool TCredits::OnTimer() {
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
    return true;
}

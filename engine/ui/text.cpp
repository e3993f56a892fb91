/*
 * Connects a window to the TTextGraphic that lays out and draws its text. Init gathers the style's
 * values, translates the label and calls SetupText, which makes the graphic; until then mGraphic
 * is null, and methods that use it test for that first. Changes to text, colour, scroll or hover
 * go to the graphic and ask the window manager for a redraw. A link click spans two events, with
 * mPressedLink carrying the link from press to release.
 */
#include "engine/ui/text.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

#include <cstring>

namespace ZB50 {

namespace {

// rotationAlign bits: centring and far edge, x in bits 0-1, y in bits 2-3.
constexpr int kRotationCentreX = 1;
constexpr int kRotationFarX = 2;
constexpr int kRotationCentreY = 4;
constexpr int kRotationFarY = 8;

TWindowManager* Manager() {
    return TWindowManager::GetInstance();
}

void Invalidate() {
    if (TWindowManager* m = Manager()) m->Invalidate();
}

// Labels that stay as written: "#text" (without the '#') and plain numbers.
TString TranslateLabel(const TString& label) {
    if (label.IsEmpty()) return label;
    if (label.c_str()[0] == '#') return TString(label.c_str() + 1);
    // "12" and "1.5" consist of digits and dots alone and are returned as they are; "2 lives" goes
    // on to translation.
    if (std::strspn(label.c_str(), "0123456789.") == std::strlen(label.c_str())) return label;
    TWindowManager* manager = Manager();
    TUiPlatform* platform = manager != nullptr ? manager->GetPlatform() : nullptr;
    // With no manager or no platform the label is shown untranslated.
    return platform != nullptr ? platform->TranslateLabel(label) : label;
}

} // namespace

TText::TText() = default;
TText::~TText() = default;

TWindow* TText::Create() {
    return new TText();
}

void TText::Init(TWindowStyle* style) {
    // Takes the place of a null style, so the reads below yield their defaults instead of needing
    // a check each.
    TWindowStyle empty;
    TWindowStyle& s = style != nullptr ? *style : empty;
    const TString name = s.GetString("name", TString());
    TString label = s.GetString("label", TString());
    TString face(kTextDefaultFace);
    int size = kTextDefaultSize;
    TColor colour = kTextDefaultColour;
    TStyleValue font = s.FindKey("font");
    if (font.IsTable()) {
        // The font array counts from 1: face, size, colour. An entry that is missing or of the
        // wrong type keeps its default.
        TStyleValue v = font.table->GetAt(1);
        if (v.type == kStyleString) face = v.text;
        v = font.table->GetAt(2);
        if (v.type == kStyleNumber) size = static_cast<int>(v.number);
        v = font.table->GetAt(3);
        if (v.IsTable()) {
            auto channel = [&v](int i, float d) {
                TStyleValue c = v.table->GetAt(i);
                return c.type == kStyleNumber ? static_cast<float>(c.number) : d;
            };
            // Once a colour table is given, the default colour no longer counts: missing channels
            // become 0 and a missing alpha 1, so {1, 0.5} gives (1, 0.5, 0, 1).
            colour = TColor(channel(1, 0.0f), channel(2, 0.0f), channel(3, 0.0f), channel(4, 1.0f));
        }
    }
    // Comes after the font is read, so it also catches a size such as 0.5, which the cast cuts to
    // 0.
    if (size == 0) size = kTextZeroSize;

    if (TWindowManager* manager = Manager()) {
        // Reading the switch means setting it; it goes straight back.
        const bool translate = manager->SetScriptFlag(false);
        manager->SetScriptFlag(translate);
        // Has to happen before SetupText, because SetLabel takes its text as final.
        if (translate) label = TranslateLabel(label);
    }

    const int defFlags = s.GetInt("defflags", 0);
    // "flags" wins over "defflags", which wins over 0.
    const int flags = s.GetInt("flags", defFlags);
    const int padding = s.GetInt("padding", 0);
    const auto rotation = static_cast<float>(s.GetNumber("rotation", 0.0));
    int32_t originX = s.GetInt("rotationOriginX", 0);
    int32_t originY = s.GetInt("rotationOriginY", 0);
    const int rotationAlign = s.GetInt("rotationAlign", 0);

    // The base Init comes before the size check, which reads the window's own width and height.
    TWindow::Init(style);
    if (GetWidth() == 0 || GetHeight() == 0) {
        LogLine(FormatTyped("ERROR: Attempting to create text window of size(0,0): named '%s', label '%s'",
                            name, label));
        // The window itself remains, but without a graphic: it draws nothing and its label reads
        // as empty.
        return;
    }
    SetupText(label, GetWidth(), GetHeight(), flags, face, size, colour);
    if (mGraphic) mGraphic->SetLineSpacing(padding);
    if (rotation != 0.0f && mGraphic) {
        int32_t zero = 0;
        // Each axis is resolved with its own align bits: a rotationAlign of 6 is 2 + 4, the far
        // edge in x and the centre in y.
        ResolvePlacement(originX, zero, (rotationAlign & kRotationCentreX) != 0,
                         (rotationAlign & kRotationFarX) != 0, true, GetWidth());
        zero = 0;
        ResolvePlacement(originY, zero, (rotationAlign & kRotationCentreY) != 0,
                         (rotationAlign & kRotationFarY) != 0, true, GetHeight());
        mGraphic->SetRotation(rotation, -static_cast<float>(originX), -static_cast<float>(originY));
    }
}

bool TText::SetupText(const TString& label, int width, int height, int flags, const TString& face, int size,
                      const TColor& colour) {
    // Returns before touching mGraphic, so a graphic made earlier survives a call with a zero
    // size.
    if (width == 0 || height == 0) return false;
    mGraphic = TTextGraphic::Create(label, width, height, flags, face, size, colour);
    SetSize(width, height);
    // SetLabel is virtual, so a derived class's override sees the first label as well.
    SetLabel(label);
    return true;
}

void TText::SetLabel(const TString& text) {
    if (!mGraphic || std::strcmp(text.c_str(), mGraphic->GetText().c_str()) == 0) return;
    if (!mGraphic->GetText().IsEmpty()) Invalidate();
    mGraphic->SetText(text);
}

TString TText::GetLabel() const {
    return mGraphic ? mGraphic->GetText() : TString();
}

void TText::SetColor(const TColor& colour) {
    if (!mGraphic) return;
    const TColor& old = mGraphic->GetColor();
    // An equal colour returns here and causes no redraw.
    if (old.r == colour.r && old.g == colour.g && old.b == colour.b && old.a == colour.a) return;
    mGraphic->SetColor(colour);
    Invalidate();
}

TRect TText::GetTextBounds() const {
    return mGraphic ? mGraphic->GetBounds(1.0f) : TRect();
}

void TText::SetRotation(float degrees, float centreX, float centreY) {
    if (mGraphic) mGraphic->SetRotation(degrees, centreX, centreY);
}

void TText::Draw() {
    if (!mGraphic) return;
    TWindowManager* manager = Manager();
    TUiRenderer* renderer = manager != nullptr ? manager->GetRenderer() : nullptr;
    // End2d below must match a Begin2d that succeeded, so the result is kept; the text is drawn
    // either way.
    const bool in2d = renderer != nullptr && renderer->Begin2d();
    // The window draws with its screen rectangle as the viewport, and the
    // graphic adds the viewport's origin itself: the window's own origin here
    // puts the text at the window's screen top-left, not twice as far.
    mGraphic->Draw(0.0f, 0.0f, static_cast<float>(GetHeight()), mScale, mAlpha, nullptr);
    if (in2d) renderer->End2d();
}

void TText::SetScroll(float fraction, float) {
    if (!mGraphic) return;
    const float line = (static_cast<float>(mGraphic->GetScrollRange(mScale)) + mScrollBias) * fraction;
    if (line == mGraphic->GetFirstVisibleLine()) return;
    mGraphic->SetFirstVisibleLine(line);
    Invalidate();
}

bool TText::OnMouseMove(const TPoint& point) {
    if (!mGraphic) return false;
    const bool changed = mGraphic->SetHoverPoint(&point);
    Invalidate();
    SetMouseTracking(changed);
    return changed;
}

bool TText::OnMouseLeave() {
    if (mGraphic) mGraphic->SetHoverPoint(nullptr);
    Invalidate();
    SetMouseTracking(false);
    return true;
}

bool TText::OnMouseDown(const TPoint& point) {
    // Each press overwrites the remembered link. Off a link it becomes empty, and the press is
    // reported as not handled.
    mPressedLink = mGraphic ? mGraphic->GetLinkAt(point) : TString();
    return !mPressedLink.IsEmpty();
}

bool TText::OnMouseUp(const TPoint& point) {
    if (mPressedLink.IsEmpty()) return false;
    // Copied and cleared at once, so no path out of here leaves a stale link for the next release.
    const TString link = mPressedLink;
    mPressedLink = TString();
    // Letting go anywhere but on the same link cancels the click, yet the event still counts as
    // handled because the press was.
    if (!mGraphic || std::strcmp(mGraphic->GetLinkAt(point).c_str(), link.c_str()) != 0) return true;
    TModalWindow* modal = GetModalParent();
    // The link's text is the name of the window to press, searched at any depth under the modal
    // parent. Without a modal parent the target is null and ends in the "not found" log line.
    TWindow* target = modal != nullptr ? modal->FindChild(link, kAnyDepth) : nullptr;
    TWindowManager* manager = Manager();
    TUiButtons* buttons = manager != nullptr ? manager->GetButtons() : nullptr;
    if (target == nullptr) {
        LogLine(FormatTyped("ERROR: Command window %s not found", link));
    } else if (buttons == nullptr || !buttons->IsButton(target)) {
        LogLine(FormatTyped("ERROR: Command window %s not a derived class of TButton", link));
    } else {
        buttons->SendPress(target);
    }
    return true;
}

} // namespace ZB50

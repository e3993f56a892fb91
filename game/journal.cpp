#include "game/journal.h"

#include "engine/platform/classid.h"
#include "engine/platform/format.h"
#include "engine/ui/liveinstancebinding.h"
#include "engine/ui/text.h"
#include "engine/ui/textgraphic.h"
#include "engine/ui/vecfont.h"
#include "game/gamesettings.h"
#include "game/settings.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hximodalwindow.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxitext.h"
#include "helix/hxiwindowmanager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

using namespace ZB50;

namespace {

constexpr const char* kNextGlobal = "nextPage";
constexpr const char* kPreviousGlobal = "previousPage";
constexpr const char* kPageFileFormat = "journal/journal%d.lua";
constexpr const char* kPageNameFormat = "journal%d";
constexpr const char* kTasksRoot = "backgroundimage";
constexpr const char* kDoneFormat = "%s-";
constexpr const char* kPageKey = "journalPage";
constexpr const char* kStrikeFont = "fonts/arial.mvec";
constexpr char kStrikeChar = '_';

TLiveInstanceBinding& NextBinding() {
    static TLiveInstanceBinding binding(kNextGlobal);
    return binding;
}

TLiveInstanceBinding& PreviousBinding() {
    static TLiveInstanceBinding binding(kPreviousGlobal);
    return binding;
}

// How a strike line is drawn so that it runs from the task's first letter
// through its last character: an underscore is wider than the task font's
// average letter, so the window keeps only the whole underscores the text
// needs (wrapping the rest out of its height) and the line is then scaled
// by less than one underscore to end where the last character's ink ends.
struct StrikeFit {
    int32_t width = hxCJournal::kStrikeWidth;
    int32_t height = hxCJournal::kStrikeHeight;
    float scale = 1.0f;
    float inkRight = 0.0f; // the text's, in pixels from its window's left
};

// A run's laid-out glyphs are measured in quarter pixels.
constexpr float kQuarterPixels = 4.0f;

// The blank the glyph of that character leaves after its ink, in pixels.
float RightBearing(const TTextRun& run, uint32_t character) {
    if (run.font == nullptr) return 0.0f;
    const int glyph = run.font->FindGlyph(character);
    if (glyph < 0) return 0.0f;
    return std::max(0.0f, run.font->GetAdvance(glyph) - run.font->GetMaxX(glyph)) * run.scale / kQuarterPixels;
}

const TTextRun* LastRun(const TTextGraphic& graphic) {
    for (int i = graphic.GetLineCount() - 1; i >= 0; --i)
        if (!graphic.GetLine(i).runs.empty()) return &graphic.GetLine(i).runs.back();
    return nullptr;
}

// The window's size for the underscores that reach the text's last ink.
StrikeFit FitStrike(hxIText& task, const hxStr& line) {
    StrikeFit fit;
    auto* engineText = KindCast<TText>(task.engineWindowGet());
    const TTextGraphic* graphic = engineText != nullptr ? engineText->GetGraphic() : nullptr;
    const TTextRun* last = graphic != nullptr ? LastRun(*graphic) : nullptr;
    const TString label = task.textGet();
    const int32_t count = label.Length();
    if (last == nullptr || count == 0) return fit;
    const auto lastCharacter = static_cast<uint32_t>(label.CharAt(count - 1));
    fit.inkRight = static_cast<float>(graphic->GetBounds(1.0f).right) - RightBearing(*last, lastCharacter);

    // The whole line on one row tells the underscore's pitch.
    const std::unique_ptr<TTextGraphic> probe = TTextGraphic::Create(
        line, hxCJournal::kStrikeWidth, hxCJournal::kStrikeHeight, kTextNoWrap, kStrikeFont,
        hxCJournal::kStrikeSize, TColor());
    const TTextRun* run = probe != nullptr ? LastRun(*probe) : nullptr;
    const int glyph = run != nullptr && run->font != nullptr ? run->font->FindGlyph(kStrikeChar) : -1;
    if (glyph < 0 || fit.inkRight <= 0.0f) return fit;
    const float pitch = run->font->GetAdvance(glyph) * run->scale / kQuarterPixels;
    // Too narrow an underscore to count on: the line as it comes.
    if (pitch < 2.0f) return fit;
    const float bearing = RightBearing(*run, kStrikeChar);
    const float allEnd = static_cast<float>(probe->GetBounds(1.0f).right);
    int32_t whole = 1;
    while (whole < count && allEnd - static_cast<float>(count - whole) * pitch - bearing < fit.inkRight)
        ++whole;
    // Room for that many and half an underscore more, never for another.
    const float end = allEnd - static_cast<float>(count - whole) * pitch;
    fit.width = std::min(static_cast<int32_t>(end + pitch / 2.0f), hxCJournal::kStrikeWidth);
    return fit;
}

// Scales the line laid out in its window so that its ink ends with the text's.
void ScaleStrike(hxIText& strike, StrikeFit& fit) {
    auto* engineText = KindCast<TText>(strike.engineWindowGet());
    const TTextGraphic* graphic = engineText != nullptr ? engineText->GetGraphic() : nullptr;
    if (graphic == nullptr || graphic->GetLineCount() == 0 || graphic->GetLine(0).runs.empty() ||
        fit.inkRight <= 0.0f)
        return;
    const TTextRun& run = graphic->GetLine(0).runs.back();
    const float inkRight = static_cast<float>(run.endX) - RightBearing(run, kStrikeChar);
    if (inkRight <= 0.0f) return;
    fit.scale = fit.inkRight / inkRight;
    engineText->SetScale(fit.scale);
    // A line scaled up needs the taller window its row is drawn in.
    if (fit.scale > 1.0f)
        engineText->SetSize(engineText->GetWidth(),
                            static_cast<int32_t>(std::ceil(static_cast<float>(fit.height) * fit.scale)));
}

} // namespace

hxCJournal::hxCJournal() {
    NextBinding().Add(this, &hxCJournal::nextPage);
    PreviousBinding().Add(this, &hxCJournal::previousPage);
}

hxCJournal::~hxCJournal() {
    // With no journal left the globals become nil.
    NextBinding().Remove(this);
    PreviousBinding().Remove(this);
}

uint16_t hxCJournal::LiveCount() {
    return static_cast<uint16_t>(NextBinding().Count());
}

int32_t hxCJournal::UnlockedPageGet() {
    CSettings* settings = game::GetGameSettings();
    if (settings == nullptr || !settings->GetPrefsDB()) return 0;
    hxIPrefsDB& prefs = *settings->GetPrefsDB();
    return prefs.intGet(kPageKey, 0, prefs.currentUserGet());
}

TString hxCJournal::DoneTasksGet() {
    CSettings* settings = game::GetGameSettings();
    return settings != nullptr ? TString(settings->GetJournalTasks()) : TString();
}

void hxCJournal::postChildrenInitHandle(hxIWindowStyle&) {
    sizeSet(kWidth, kHeight);
    lastPage = UnlockedPageGet();
    FillPage();
}

int32_t hxCJournal::PageNumber() {
    std::shared_ptr<hxCWindowQF> parent = parentGet();
    if (!parent || parent->engineWindowGet() == nullptr) return 0;
    const std::string name = parent->nameGet().c_str();
    size_t at = 0;
    while (at < name.size() && !std::isdigit(static_cast<unsigned char>(name[at])))
        ++at;
    int32_t page = 0;
    for (; at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])); ++at)
        page = page * 10 + (name[at] - '0');
    return page;
}

void hxCJournal::nextPage() {
    const int32_t page = PageNumber();
    if (page < lastPage) ShowPage(page + 1);
}

void hxCJournal::previousPage() {
    const int32_t page = PageNumber();
    if (page > 0) ShowPage(page - 1);
}

void hxCJournal::ShowPage(int32_t page) {
    const TString file = TString::Format(kPageFileFormat, page);
    const TString name = TString::Format(kPageNameFormat, page);
    hxIWindowManager* windows = hxWindowManagerGet();
    std::shared_ptr<hxCWindowQF> parent = parentGet();
    // The page on display goes after the current event; this window with it.
    if (parent && parent->engineWindowGet() != nullptr) windows->modalPop(parent->nameGet());

    std::shared_ptr<hxIModalWindow> modal = hxEngineFactoryGet()->modalWindowCreate();
    if (!modal) return;
    windows->scriptFileRun(modal, file);
    if (std::shared_ptr<hxIModalWindow> top = windows->topModalGet()) top->childAdopt(modal);
    modal->nameSet(name);
    windows->modalPush(modal);
}

void hxCJournal::FillPage() {
    std::shared_ptr<hxCWindowQF> tasks = childGet(kTasksRoot);
    if (!tasks || tasks->engineWindowGet() == nullptr) return;
    SChildrenTraverse traverse(DoneTasksGet());
    tasks->forEachChildWindow(traverse);
}

bool hxCJournal::SChildrenTraverse::windowVisit(hxIWindow& window) {
    const hxStr name = window.nameGet();
    // Unnamed windows (the strike lines among them) are no tasks.
    if (name.IsEmpty()) return true;
    std::shared_ptr<hxCWindowQF> parent = window.parentGet();
    if (!parent) return true;
    std::shared_ptr<hxCWindowQF> found = parent->childGet(name);
    std::shared_ptr<hxIText> text = found ? found->hxTextFromWindow() : nullptr;
    if (!text || text->engineWindowGet() == nullptr) return true;
    if (mTasks.Find(TString::Format(kDoneFormat, name.c_str())) < 0) return true;

    const hxStr line(std::string(static_cast<size_t>(text->textGet().Length()), kStrikeChar).c_str());
    const hxCColour black(0.0f, 0.0f, 0.0f, 1.0f);
    hxTextDesc desc;
    desc.label = &line;
    StrikeFit fit = FitStrike(*text, line);
    desc.width = fit.width;
    desc.height = fit.height;
    desc.flags = 0;
    desc.font = kStrikeFont;
    desc.size = kStrikeSize;
    desc.colour = &black;
    std::shared_ptr<hxIText> strike = hxEngineFactoryGet()->textCreate(desc);
    if (!strike) return true;
    ScaleStrike(*strike, fit);
    const hxPoint at = text->posGet();
    strike->posSet(at.x, at.y - kStrikeRise);
    parent->childAdopt(strike);
    return true;
}

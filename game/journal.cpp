#include "game/journal.h"

#include "engine/platform/classid.h"
#include "engine/platform/format.h"
#include "engine/ui/liveinstancebinding.h"
#include "engine/ui/text.h"
#include "engine/ui/textgraphic.h"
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

// The laid-out line's right edge falls a few pixels short of its last
// letter's ink.
constexpr int32_t kStrikeOverhang = 4;

// The line's window ends where the task's text ends: an underscore is
// wider than the task font's average letter, so a full line of them would
// run on past the last one. The window clips what lies beyond (whole
// underscores), so the line ends within part of one of the text's end.
int32_t StrikeWidth(hxIText& task) {
    auto* engineText = KindCast<TText>(task.engineWindowGet());
    const TTextGraphic* graphic = engineText != nullptr ? engineText->GetGraphic() : nullptr;
    if (graphic == nullptr) return hxCJournal::kStrikeWidth;
    const int32_t end = graphic->GetBounds(1.0f).right;
    return end > 0 ? std::min(end + kStrikeOverhang, hxCJournal::kStrikeWidth) : hxCJournal::kStrikeWidth;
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
    desc.width = StrikeWidth(*text);
    desc.height = kStrikeHeight;
    desc.flags = 0;
    desc.font = kStrikeFont;
    desc.size = kStrikeSize;
    desc.colour = &black;
    std::shared_ptr<hxIText> strike = hxEngineFactoryGet()->textCreate(desc);
    if (!strike) return true;
    const hxPoint at = text->posGet();
    strike->posSet(at.x, at.y - kStrikeRise);
    parent->childAdopt(strike);
    return true;
}

#pragma once

// The journal window ("Journal") that each journal page layout
// "journal/journal<n>.lua" places in its modal window "journal<n>". It strikes
// through the page's done tasks (text windows below "backgroundimage" whose
// name followed by "-" is in the player's "journalTasks"), and its Lua
// globals "nextPage" and "previousPage" leaf through the pages 0 to the
// player's "journalPage". The globals act on the newest live journal window.

#include "engine/platform/tstring.h"
#include "engine/ui/windowclass.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxcwindowspiderqf.h"

#include <cstdint>

class hxCJournal : public hxCWindowQF {
    ZB_WINDOW_CLASS(hxCJournal, hxCWindowQF)

public:
    static constexpr int32_t kWidth = 1024;
    static constexpr int32_t kHeight = 768;
    static constexpr int32_t kStrikeWidth = 600;
    static constexpr int32_t kStrikeHeight = 20;
    static constexpr int32_t kStrikeSize = 18;
    static constexpr int32_t kStrikeRise = 6;

    // Strikes through the done task texts it visits.
    class SChildrenTraverse : public hxCWindowSpiderQF {
    public:
        explicit SChildrenTraverse(ZB50::TString tasks) : mTasks(std::move(tasks)) {}
        bool windowVisit(hxIWindow& window) override;

    private:
        ZB50::TString mTasks;
    };

    hxCJournal();
    ~hxCJournal() override;
    hxCJournal(const hxCJournal&) = delete;
    hxCJournal& operator=(const hxCJournal&) = delete;

    void postChildrenInitHandle(hxIWindowStyle& style) override;
    void nextPage();
    void previousPage();
    // The first run of digits in the parent's name; 0 without one.
    int32_t PageNumber();
    void ShowPage(int32_t page);
    void FillPage();

    // Journal windows alive now.
    static uint16_t LiveCount();

    int32_t lastPage = 0;

protected:
    // The current player's "journalPage" and "journalTasks".
    virtual int32_t UnlockedPageGet();
    virtual ZB50::TString DoneTasksGet();
};

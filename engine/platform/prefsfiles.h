#pragma once

// The files around a preferences store, settled before SQLite opens it.
// SQLite writes a store through whatever name it has and trusts a journal
// by its name, so what it must not see is dealt with here first: a link in
// the store's place is kept aside (the store it leads to copied here), a
// store or journal with another name too is copied to a file of its own,
// and a side file that is no journal is renamed aside. A store is copied
// only whole: under its read lock, so another program's commit lands before
// or after the copy, never half in it.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <functional>

namespace ZB50 {

class TPrefsHost;

// The store file and its journal, each: bounds the schema SQLite parses and
// the pages it checks before we have looked at either. Ten thousand players
// at their longest fill 7 MB, and 10 MB once twenty thousand were deleted
// and added, leaving pages part full.
constexpr uintmax_t kPrefsMaxFileBytes = 16u << 20;
// How long a lock another process holds on the store is waited for as it is
// opened, and the pause between two looks: a game being taken down (killed
// in the middle of a commit, its journal still hot) holds it until the
// system has finished with it, which on a busy machine takes seconds.
constexpr int kPrefsLockWaitMs = 10000;
constexpr int kPrefsLockStepMs = 20;

class TPrefsFiles {
public:
    TPrefsFiles(const TString& path, TPrefsHost& host) : mPath(path), mHost(host) {}

    enum TSettled {
        kSettled, // SQLite may open the store's name
        kLocked,  // another program holds the store's lock past the wait: nothing copied or moved
        kRefused, // what is there cannot be made a store of its own (said in a line)
    };
    // A symbolic link in the store's place is renamed aside (what it points
    // to untouched, a journal beside the link with it) and the store it
    // leads to copied here with its crash journal; a store with another name
    // too is copied to a file of its own, the other name left as it was.
    TSettled SettleStore();
    // Renames aside what stands at a side file's name (the journal, the
    // write-ahead log's two files) but is none of the store's: a pipe,
    // folder or link, a file with another name and no journal's header, or
    // a journal over the size limit without one, unless othersWriting
    // answers that another connection is writing it. A journal with another
    // name is copied to a file of its own. False, with a line, when one stays.
    bool SettleSideFiles(const std::function<bool()>& othersWriting);
    // Renames the store, with its journal, aside as no store (why); false,
    // with a line, when it stays.
    bool SetAside(const TString& why);
    // False, with the reason, when the file or its journal is over the size
    // limit, rolling the journal back would make the file so, or the file
    // asks for a write-ahead log.
    bool Fits(TString& why) const;
    // The entries of the file's schema, counted in its own pages before
    // SQLite parses them: 0 for an empty file, -1 past most or for a file
    // the count cannot read to its end.
    int SchemaEntries(int most) const;
    // The store's name with its folder's links resolved, for SQLite's open
    // that follows none: only a link in the store's own place is refused.
    TString OpenPath() const;
    // The store's bytes; 0 when absent or no regular file.
    uintmax_t Bytes() const;
    // The name the store (or a link in its place) was renamed to; empty
    // when nothing was.
    const TString& SetAsideName() const { return mSetAsideName; }

private:
    TSettled SetAsideLink();
    TSettled SeparateHardLink();
    // A file with another name too copied to a file of its own at its name
    // (what it is, for the line: "" for the store); false, with a line, when
    // it cannot be.
    bool SeparateFile(const TString& path, const char* what);
    bool SettleSideFile(const char* suffix, const std::function<bool()>& othersWriting);
    // The line for a store whose lock another program holds past the wait.
    void SayLocked(const TString& file);

    TString mPath;
    TPrefsHost& mHost;
    TString mSetAsideName;
};

} // namespace ZB50

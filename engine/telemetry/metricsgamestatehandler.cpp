/*
 * Turns game state changes into metrics records. OnSetState is a small state machine: with no
 * block open, BeginBlock tries the key and HandleStateKey takes the rest as a setting, timer
 * command or value; with one open, keys fill or close it. Status blocks are written when they
 * close, session blocks in Disable, and elapsed blocks by UpdateTimers once the total play time
 * reaches their minute.
 */
#include "engine/telemetry/metricsgamestatehandler.h"

#include "engine/platform/format.h"
#include "engine/platform/settings.h"

#include <cstring>

namespace ZB50 {
namespace {

constexpr char kCommonDataDirKey[] = "commondatadir";
constexpr char kUserDataDirKey[] = "userdatadir";
constexpr char kOutputFileKey[] = "outputfile";
constexpr char kStopValue[] = "0";
constexpr char kRestartPrefix[] = "restart";

bool StartsWith(const TString& text, const char* prefix) {
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool Is(const TString& text, const char* exact) {
    return std::strcmp(text.c_str(), exact) == 0;
}

} // namespace

TMetricsGameStateHandler::TMetricsGameStateHandler() = default;

TMetricsGameStateHandler::~TMetricsGameStateHandler() {
    // The derived part is already gone here, so the report goes straight to the file instead of
    // through WriteRecord.
    mFile.WriteComputerSpecs();
}

bool TMetricsGameStateHandler::OnSetState(const char* keyText, const char* valueText) {
    UpdateTimers();
    const TString key(keyText != nullptr ? keyText : "");
    const TString value(valueText != nullptr ? valueText : "");
    switch (mState) {
    case TBlockState::kNone:
        if (BeginBlock(key, value)) return true;
        HandleStateKey(key, value);
        return false;
    case TBlockState::kSkippedElapsed:
        if (StartsWith(key, kEndPrefix)) {
            mState = TBlockState::kNone;
            mOpenBlock = nullptr;
        }
        return true;
    // An open block takes every key, so an ordinary state key arriving now changes neither a
    // stored value nor a timer.
    default:
        if (StartsWith(key, kEndPrefix))
            CloseBlock();
        else
            FillBlock(key, value);
        return true;
    }
}

const char* TMetricsGameStateHandler::OnGetState(const char* key, const char* value) {
    UpdateTimers();
    if (key == nullptr || std::strncmp(key, kElapsedTimePrefix, sizeof kElapsedTimePrefix - 1) != 0)
        return value;
    const TString timer = TString(key).Mid(kElapsedTimeNameIndex, -1);
    mFile.TouchTimer(timer);
    // Kept in a member so that the returned pointer outlives the call; the next such query
    // overwrites it. 1500 ms reads as eight spaces and "1500".
    mElapsedAnswer = FormatTyped("%12d", mFile.GetTimerTime(timer));
    return mElapsedAnswer.c_str();
}

bool TMetricsGameStateHandler::QueryRestartMode() {
    UpdateTimers();
    return false;
}

bool TMetricsGameStateHandler::QueryJumpToMenu() {
    UpdateTimers();
    return false;
}

bool TMetricsGameStateHandler::QueryMuteGame() {
    UpdateTimers();
    return false;
}

bool TMetricsGameStateHandler::IsPaused() {
    UpdateTimers();
    return false;
}

// The blocks stay in the map, so a second call writes them again with their values of that time.
void TMetricsGameStateHandler::Disable() {
    for (const auto& [name, block] : mSessionBlocks)
        WriteRecord(*block, mFile);
}

void TMetricsGameStateHandler::UpdateTimers() {
    const uint32_t minutes = mFile.GetTotalPlayTime() / kMillisecondsPerMinute;
    // Blocks are sorted by minute, so the first one not yet due ends the loop. Whole minutes
    // count: at 179999 ms the total is 2, and a block for minute 3 waits until 180000.
    while (mOutputReady && !mElapsedBlocks.empty()) {
        const auto first = mElapsedBlocks.begin();
        if (minutes < uint32_t(first->first)) return;
        // One still being defined falls due once its "end-" has arrived.
        if (first->second.get() == mOpenBlock) return;
        WriteRecord(*first->second, mFile);
        mElapsedBlocks.erase(first);
    }
}

void TMetricsGameStateHandler::ReportError(const TString& message) {
    mFile.AppendRecord(kErrorRecordName, {message});
}

bool TMetricsGameStateHandler::BeginBlock(const TString& key, const TString& value) {
    if (Is(key, kBeginStatus)) {
        mStatusBlock = std::make_unique<TStatusBlock>(value);
        mOpenBlock = mStatusBlock.get();
        mState = TBlockState::kStatus;
        return true;
    }
    if (Is(key, kBeginSession)) {
        // A session name seen before reopens its block, and new values join those it already has.
        std::unique_ptr<TStatusBlock>& block = mSessionBlocks[value];
        if (!block) block = std::make_unique<TStatusBlock>(value);
        mOpenBlock = block.get();
        mState = TBlockState::kSession;
        return true;
    }
    if (StartsWith(key, kBeginElapsed)) {
        BeginElapsed(key, value);
        return true;
    }
    return false;
}

void TMetricsGameStateHandler::BeginElapsed(const TString& key, const TString& value) {
    const int32_t minutes = key.ToInt(kElapsedMinutesIndex);
    // Negative minutes would sort first and never fall due, holding back
    // every later block: refused like 0.
    if (minutes <= 0) {
        ReportError(TString(kIncorrectTimeMessage) + key);
        // With no open block but the state set, FillBlock drops the refused block's keys until its
        // end key arrives.
        mOpenBlock = nullptr;
        mState = TBlockState::kElapsed;
        return;
    }
    // Compared with the stored time of earlier runs, not the total: with 300000 ms stored, a block
    // for minute 5 is skipped as already reached, while one for minute 6 is kept.
    if (uint32_t(minutes) > mFile.GetStoredPlayTime() / kMillisecondsPerMinute) {
        std::unique_ptr<TStatusBlock>& block = mElapsedBlocks[minutes];
        if (!block) block = std::make_unique<TStatusBlock>();
        block->SetName(value);
        mOpenBlock = block.get();
        mState = TBlockState::kElapsed;
        return;
    }
    mOpenBlock = &mSkipBlock;
    mState = TBlockState::kSkippedElapsed;
}

void TMetricsGameStateHandler::FillBlock(const TString& key, const TString& value) {
    if (mOpenBlock == nullptr) return;
    if (Is(key, kAddState))
        mOpenBlock->AddValue(std::make_shared<TStatusValue>(value));
    else if (Is(key, kAddTimer))
        mOpenBlock->AddValue(std::make_shared<TElapsedTimeValue>(value));
    else if (Is(key, kAddValue))
        mOpenBlock->AddValue(std::make_shared<TConstValue>(value));
}

void TMetricsGameStateHandler::CloseBlock() {
    // Session and elapsed blocks stay in their maps to be written later.
    if (mState == TBlockState::kStatus && mStatusBlock) {
        WriteRecord(*mStatusBlock, mFile);
        mStatusBlock.reset();
    }
    mOpenBlock = nullptr;
    mState = TBlockState::kNone;
}

void TMetricsGameStateHandler::HandleStateKey(const TString& key, const TString& value) {
    if (Is(key, kCommonDataDirKey)) return;
    if (Is(key, kUserDataDirKey)) {
        mFile.SetOutputFolder(value);
        // The platform starts gathering the hardware report there.
        SetSetting("collectspecs", value);
        // Needs the folder set above, since the path is built from it; BeginElapsed then relies on
        // the stored time.
        mFile.ReadStoredPlayTime();
        mOutputReady = true;
        return;
    }
    if (Is(key, kOutputFileKey)) {
        if (!mFile.SetOutputFileName(value)) return;
        mFile.ReadStoredPlayTime();
        mOutputReady = true;
        return;
    }
    ApplyTimerRule(key, value);
    mFile.SetValue(key, value);
}

// The elapsed prefix is tested first, so there a value of "0" sets the named timer to 0 ms. For
// other keys exactly "0" stops the timer, a value beginning with "restart" counts again from zero,
// and anything else, even an empty value, starts it or leaves it running.
void TMetricsGameStateHandler::ApplyTimerRule(const TString& key, const TString& value) {
    if (StartsWith(key, kElapsedTimePrefix)) {
        mFile.SetTimerTime(key.Mid(kElapsedTimeNameIndex, -1), value.ToInt(0));
        mFile.TouchTimer(key);
    } else if (Is(value, kStopValue)) {
        mFile.StopTimer(key);
    } else if (StartsWith(value, kRestartPrefix)) {
        mFile.RestartTimer(key);
    } else {
        mFile.StartTimer(key);
    }
}

} // namespace ZB50

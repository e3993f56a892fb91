#pragma once

// A metrics block: a named record whose values are worked out when it is
// written, not when it was defined. The three value kinds read the latest
// state value, a play-time timer or a fixed text from the metrics file.

#include "engine/platform/tstring.h"

#include <memory>
#include <vector>

namespace ZB50 {

class MetricsFile;

class TGameStateValue {
public:
    virtual ~TGameStateValue() = default;
    virtual TString GetText(const MetricsFile& file) const = 0;
};

// "add-state": the latest value of a state key; empty when none was seen.
class TStatusValue : public TGameStateValue {
public:
    explicit TStatusValue(const TString& key) : mKey(key) {}
    TString GetText(const MetricsFile& file) const override;

private:
    TString mKey;
};

// "add-timer": a timer in whole seconds, a running one counted up to now; 0
// when the timer does not exist.
class TElapsedTimeValue : public TGameStateValue {
public:
    explicit TElapsedTimeValue(const TString& timer) : mTimer(timer) {}
    TString GetText(const MetricsFile& file) const override;

private:
    TString mTimer;
};

// "add-value": the text given at definition.
class TConstValue : public TGameStateValue {
public:
    explicit TConstValue(const TString& text) : mText(text) {}
    TString GetText(const MetricsFile& file) const override;

private:
    TString mText;
};

class TStatusBlock {
public:
    explicit TStatusBlock(const TString& name = TString()) : mName(name) {}
    virtual ~TStatusBlock() = default;

    const TString& GetName() const { return mName; }
    void SetName(const TString& name) { mName = name; }
    void AddValue(std::shared_ptr<TGameStateValue> value) { mValues.push_back(std::move(value)); }
    const std::vector<std::shared_ptr<TGameStateValue>>& GetValues() const { return mValues; }
    void ClearValues() { mValues.clear(); }

private:
    TString mName;
    std::vector<std::shared_ptr<TGameStateValue>> mValues;
};

} // namespace ZB50

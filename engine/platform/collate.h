#pragma once

// An optional library beside the program ("qflocale.so", export "qfCollate")
// that takes over every TString comparison.

#include <string>

namespace ZB50 {

using TCollateFunction = int (*)(const char* a, const char* b);

class TDllCollateHandler {
public:
    virtual ~TDllCollateHandler();

    // Looks in the program's folder, then in its "assets/" folder; null when
    // no library with the export is found.
    static TDllCollateHandler* Load();
    // The same lookup under a given folder (ending in '/').
    static TDllCollateHandler* LoadFrom(const std::string& programFolder);

    // The process-wide handler, looked up once on first use (any thread).
    static TDllCollateHandler* Get();
    // Replaces the process-wide handler, for tests; returns the previous one.
    static TDllCollateHandler* Install(TDllCollateHandler* handler);

    int Compare(const char* a, const char* b) const { return mCompare(a, b); }

private:
    TDllCollateHandler(void* module, TCollateFunction compare) : mModule(module), mCompare(compare) {}

    void* mModule;
    TCollateFunction mCompare;
};

} // namespace ZB50

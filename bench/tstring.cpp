// TString throughput: copies, appends, formatting and character walks.
// Prints one "name=value" figure per line, in millions of operations per second.
#include "engine/platform/format.h"
#include "engine/platform/tstring.h"

#include <chrono>
#include <cstdio>

using namespace ZB50;

namespace {
template <typename F>
void Measure(const char* name, int ops, F&& body) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s_mops=%.2f\n", name, ops / s / 1e6);
}
volatile int gSink;
} // namespace

int main() {
    const int n = 2000000;
    TString base("a settings key of moderate length");
    Measure("copy", n, [&] {
        for (int i = 0; i < n; ++i) {
            TString c(base);
            gSink = c.ByteLength();
        }
    });
    Measure("append_char", n, [&] {
        for (int r = 0; r < n / 64; ++r) {
            TString s;
            for (int i = 0; i < 64; ++i) s += 'a' + (i & 15);
            gSink = s.Length();
        }
    });
    // One long text built line by line, as the credits are: the body grows
    // geometrically, so each append costs its own bytes.
    const TString line("A name of a credits line|and its role\n");
    Measure("append_lines", n / 4, [&] {
        TString s;
        for (int i = 0; i < n / 4; ++i) s += line;
        gSink = s.Length();
    });
    Measure("format_typed", n / 10, [&] {
        for (int i = 0; i < n / 10; ++i) gSink = FormatTyped("%s: %d of %d", base, i, n).ByteLength();
    });
    TString text;
    for (int i = 0; i < 1000; ++i) text += 0x20AC;
    Measure("charat_walk", 1000 * 1000, [&] {
        for (int r = 0; r < 1000; ++r)
            for (int i = 0; i < 1000; ++i) gSink = text.CharAt(i);
    });
    // Backwards over lead bytes that overlap: each step is decided by the
    // bytes just before it, never by a walk from the start.
    TString broken;
    for (int i = 0; i < 250; ++i) broken += TString("\xF0\xF0" "ab");
    Measure("charat_walk_back_malformed", 1000 * 1000, [&] {
        for (int r = 0; r < 1000; ++r)
            for (int i = 999; i >= 0; --i) gSink = broken.CharAt(i);
    });
    return 0;
}

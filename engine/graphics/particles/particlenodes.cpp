/*
 * Carries out the operators and functions that particle expressions are built from. A node reads
 * its arguments from the stack, computes into locals and usually pushes one result; answering
 * false ends the stream for that particle. The particle's own floats are reached through
 * context.table.data after a range check, while negative handles lead to functions registered with
 * stack.owner. Most nodes keep no state, but the cycles hold a counter, the writing nodes a
 * reported flag, and the random ones draw from one generator. The table at the end ties script
 * names to factories.
 */
#include "engine/graphics/particles/particlenodes.h"

#include "engine/graphics/particles/failure.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/platform/color.h"
#include "engine/platform/escapepercent.h"
#include "engine/platform/format.h"
#include "engine/platform/random.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace ZB50 {

namespace {

// The float nearest pi, as the angle of a random direction is scaled by it.
constexpr float kPi = 3.1415927f;
// Widths are pushed as std::uint8_t, so a local array of this many floats holds any result.
constexpr int kMaxWidth = 255;

// Serves the nodes whose result is as wide as their first argument; without arguments the width is
// 0.
std::uint8_t FirstWidth(std::uint8_t count, const std::uint8_t* widths) {
    return count >= 1 && widths != nullptr ? widths[0] : 0;
}

// The line comes from the caller, because __LINE__ expanded here would point at this helper for
// every failure.
void Report(const TString& message, int line) {
    GetFailureReporter()->Report(message, line, SourceFileName(__FILE__));
}

void ReportWriteOnce(bool& reported, std::int32_t at, int width, int line) {
    if (reported) return;
    reported = true;
    Report(FormatTyped("Out of range particle write of %d floats at [%d]", width, at), line);
}

// The generator belongs to the particle system class, so every draw here advances the sequence for
// its other users too.
TRandom& Generator() {
    return TLuaParticleSystem::GetRandom();
}

// The record floats [start, start + width) of a member access: inside the record, and inside the
// member when one starts at base.
bool RecordRangeOk(const ParticleContext& context, std::int32_t base, std::int32_t start, int width) {
    if (base < 0 || start < base || width < 1) return false;
    // The sum is made in 64 bits because a start near INT32_MAX plus a width would overflow 32
    // bits and could pass the test.
    if (static_cast<std::int64_t>(start) + width > context.floatCount) return false;
    // A width of 0 means no member starts at base, and then only the record's end limits the
    // access. For a member of 3 floats at base 4, one float at 6 passes (7 <= 7), but two floats
    // at 6 do not (8 > 7).
    const int member = context.MemberWidthAt(base);
    return member == 0 ||
           static_cast<std::int64_t>(start) + width <= static_cast<std::int64_t>(base) + member;
}

// a op b for every float of a, b's floats taken after a's.
template <class Op> bool Elementwise(ParamStack& stack, Op op) {
    // The second operand is addressed by counting on from the first argument's start: with w = 2,
    // its floats are numbers 2 and 3. The first argument alone sets the width of the result.
    if (stack.argumentCount != 2) return false;
    const int w = stack.ArgWidth(0);
    const float* a = stack.Arg(0);
    float out[kMaxWidth];
    for (int j = 0; j < w; ++j)
        out[j] = op(a[j], stack.ArgFloat(0, w + j));
    return stack.Push(out, static_cast<std::uint8_t>(w));
}

// Applies one scalar to every float of the first argument, so {1, 2, 3} with 2 under FMul gives
// {2, 4, 6}. The scalar must come second; a wider second argument is refused.
template <class Op> bool Scaled(ParamStack& stack, Op op) {
    if (stack.argumentCount != 2 || stack.ArgWidth(1) != 1) return false;
    const int w = stack.ArgWidth(0);
    const float* a = stack.Arg(0);
    const float s = stack.Arg(1)[0];
    float out[kMaxWidth];
    for (int j = 0; j < w; ++j)
        out[j] = op(a[j], s);
    return stack.Push(out, static_cast<std::uint8_t>(w));
}

template <class Op> bool Compare(ParamStack& stack, Op op) {
    if (stack.argumentCount != 2 || stack.ArgWidth(0) != 1 || stack.ArgWidth(1) != 1) return false;
    const float a = stack.Arg(0)[0];
    const float b = stack.Arg(1)[0];
    // A NaN on either side makes the answer 0, whatever op would say, so a comparison pushes
    // nothing but 1 or 0.
    const bool numbers = !std::isnan(a) && !std::isnan(b);
    return stack.Push(numbers && op(a, b) ? 1.0f : 0.0f);
}

// Pushes argument i again, with its own width.
bool PushArgument(ParamStack& stack, int i) {
    const float* values = stack.Arg(i);
    const int w = stack.ArgWidth(i);
    return values != nullptr && stack.Push(values, static_cast<std::uint8_t>(w));
}

// Steps from a towards b over n executions and starts again. With a = 0, b = 10 and n = 5 the open
// form gives 0, 2, 4, 6, 8 and stops short of b, while the closed form divides by n - 1 and gives
// 0, 2.5, 5, 7.5, 10. Only the first float of each argument is used.
bool Cycle(ParamStack& stack, std::uint32_t& counter, bool closed) {
    if (stack.argumentCount != 3 || stack.ArgWidth(0) != stack.ArgWidth(1)) return false;
    const float a = stack.Arg(0)[0];
    const float b = stack.Arg(1)[0];
    const float n = stack.Arg(2)[0];
    const float t = static_cast<float>(counter) / (closed ? n - 1.0f : n);
    const float value = a + t * (b - a);
    ++counter;
    // Written as a negated less-than so that a NaN count also resets the counter instead of
    // letting it grow.
    if (!(static_cast<float>(counter) < n)) counter = 0;
    return stack.Push(value);
}

} // namespace

// --- FGetParticleParam

std::uint8_t FGetParticleParam::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    // The upper half of the handle holds the width, the lower half the place to read from.
    return static_cast<std::uint8_t>(mHandle >> 16);
}

bool FGetParticleParam::Execute(ParticleContext& context, ParamStack& stack) {
    // The lower half is read as signed. Handle 0x00030004 means 3 floats at 4; a lower half of
    // 0xFFFF is -1, and ~(-1) selects registered function 0, just as -2 selects function 1.
    const auto low = static_cast<std::int16_t>(mHandle & 0xFFFFu);
    const auto width = static_cast<int>(mHandle >> 16);
    if (low < 0) {
        TParticleFunction* f = stack.owner != nullptr ? stack.owner->GetRegisteredFunction(~low) : nullptr;
        // The function works directly on this node's arguments and stack, so whatever it pushes
        // stands as this node's result.
        return f != nullptr && f->Execute(context, stack);
    }
    // The remainder keeps the offset within 0 to 255; a lower half of 260 reads from float 4.
    const std::int32_t start = low % 256;
    // The handle has 16 bits for the width but Push takes 8, so a width of 256 would be cut to 0
    // without the first test.
    if (width > kMaxWidth || !RecordRangeOk(context, start, start, width)) return false;
    return stack.Push(context.table.data + start, static_cast<std::uint8_t>(width));
}

// --- Operators

std::uint8_t FAssign::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 0;
}

// Takes the value, the member's first float and the member's size, in that order. It writes into
// the record and pushes nothing, which is why its result width is 0.
bool FAssign::Execute(ParticleContext& context, ParamStack& stack) {
    if (stack.argumentCount != 3) return false;
    const int w = stack.ArgWidth(0);
    std::int32_t base = 0;
    std::int32_t size = 0;
    if (!TruncToIndex(stack.Arg(1)[0], base) || base < 0) return false;
    // A value wider than its member would spill into the next member.
    const bool fits = !(TruncToIndex(stack.Arg(2)[0], size) && size > 0 && w > size);
    // A size that is not positive or not convertible sets no limit of its own, so this check
    // against the record and its member table is still needed. It must come before the copy, which
    // has no bounds.
    if (!fits || !RecordRangeOk(context, base, base, w)) {
        ReportWriteOnce(mReported, base, w, __LINE__);
        return false;
    }
    std::memcpy(context.table.data + base, stack.Arg(0), sizeof(float) * static_cast<std::size_t>(w));
    return true;
}

std::uint8_t FAdd::ResultWidth(std::uint8_t n, const std::uint8_t* w) const {
    return FirstWidth(n, w);
}
bool FAdd::Execute(ParticleContext&, ParamStack& stack) {
    return Elementwise(stack, [](float a, float b) { return a + b; });
}

std::uint8_t FSub::ResultWidth(std::uint8_t n, const std::uint8_t* w) const {
    return FirstWidth(n, w);
}
bool FSub::Execute(ParticleContext&, ParamStack& stack) {
    return Elementwise(stack, [](float a, float b) { return a - b; });
}

std::uint8_t FMul::ResultWidth(std::uint8_t n, const std::uint8_t* w) const {
    return FirstWidth(n, w);
}
bool FMul::Execute(ParticleContext&, ParamStack& stack) {
    return Scaled(stack, [](float a, float s) { return a * s; });
}

std::uint8_t FDiv::ResultWidth(std::uint8_t n, const std::uint8_t* w) const {
    return FirstWidth(n, w);
}
// A zero divisor is not refused: with IEEE floats the quotient becomes infinite, or NaN for 0 / 0,
// and goes on down the stream.
bool FDiv::Execute(ParticleContext&, ParamStack& stack) {
    return Scaled(stack, [](float a, float s) { return a / s; });
}

std::uint8_t FUnm::ResultWidth(std::uint8_t n, const std::uint8_t* w) const {
    return FirstWidth(n, w);
}
bool FUnm::Execute(ParticleContext&, ParamStack& stack) {
    if (stack.argumentCount != 1) return false;
    const int w = stack.ArgWidth(0);
    const float* a = stack.Arg(0);
    float out[kMaxWidth];
    for (int j = 0; j < w; ++j)
        out[j] = -a[j];
    return stack.Push(out, static_cast<std::uint8_t>(w));
}

std::uint8_t FLt::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 1;
}
bool FLt::Execute(ParticleContext&, ParamStack& stack) {
    return Compare(stack, [](float a, float b) { return a < b; });
}

std::uint8_t FLe::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 1;
}
bool FLe::Execute(ParticleContext&, ParamStack& stack) {
    return Compare(stack, [](float a, float b) { return a <= b; });
}

std::uint8_t FIndex::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 1;
}

// Reads one float of a member or of a registered function's result, chosen by an index that counts
// from 1. A negative base stands for a function, encoded with ~ as in FGetParticleParam.
bool FIndex::Execute(ParticleContext& context, ParamStack& stack) {
    if (stack.argumentCount != 2 || stack.ArgWidth(0) != 1 || stack.ArgWidth(1) != 1) return false;
    std::int32_t base = 0;
    std::int32_t i = 0;
    if (!TruncToIndex(stack.Arg(0)[0], base) || !TruncToIndex(stack.Arg(1)[0], i)) return false;
    // Widened before the subtraction, since the smallest 32-bit index minus 1 would overflow.
    const std::int64_t k = static_cast<std::int64_t>(i) - 1;
    if (base < 0) {
        TParticleFunction* f = stack.owner != nullptr ? stack.owner->GetRegisteredFunction(~base) : nullptr;
        if (f == nullptr) return false;
        const std::uint8_t width = f->ResultWidth(0, nullptr);
        // Checked against the declared width before the function runs, so a bad index is reported
        // without any of the function's effects.
        if (k < 0 || k >= width) {
            Report(FormatTyped("Out of range parameter index [%d] when indexing %s", i, f->GetName()),
                   __LINE__);
            return false;
        }
        // The registered function runs on this stack with no arguments of its own.
        stack.mark = stack.top;
        // Opens an empty argument list, as RunStream does for an op without arguments; nodes such
        // as FAge insist on a count of 0.
        stack.Pop(0);
        float value = 0.0f;
        // If the function fails or leaves no result, value stays 0 and the stream goes on, unlike
        // a bad index, which ends it.
        if (f->Execute(context, stack) && stack.Pop(1)) {
            const float* entry = stack.Arg(0);
            // The result can be narrower than the declared width, so the index is tested again
            // against what was really pushed.
            if (k < stack.ArgWidth(0)) value = entry[k];
            stack.mark = stack.top;
        }
        return stack.Push(value);
    }
    // With base 4 and index 2, k is 1 and float 5 is read. If a 3-float member starts at 4,
    // indexes 1 to 3 are accepted; where no member starts there, only the record's end counts.
    const std::int64_t at = static_cast<std::int64_t>(base % 256) + k;
    const int member = context.MemberWidthAt(base % 256);
    if (k < 0 || at >= context.floatCount || (member != 0 && k >= member)) {
        Report(FormatTyped("Out of range parameter index [%d]", i), __LINE__);
        return false;
    }
    return stack.Push(context.table.data[at]);
}

std::uint8_t FVIndex::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 1;
}
// Indexes a value already on the stack rather than the record, again counting from 1: index 2 of
// {5, 6, 7} gives 6. An index outside the value ends the stream without a report.
bool FVIndex::Execute(ParticleContext&, ParamStack& stack) {
    if (stack.argumentCount != 2) return false;
    std::int32_t i = 0;
    if (!TruncToIndex(stack.Arg(1)[0], i)) return false;
    const std::int64_t k = static_cast<std::int64_t>(i) - 1;
    if (k < 0 || k >= stack.ArgWidth(0)) return false;
    return stack.Push(stack.Arg(0)[k]);
}

std::uint8_t FNewIndex::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 1;
}
bool FNewIndex::Execute(ParticleContext& context, ParamStack& stack) {
    if (stack.argumentCount != 3 || stack.ArgWidth(0) != 1 || stack.ArgWidth(1) != 1 ||
        stack.ArgWidth(2) != 1)
        return false;
    std::int32_t base = 0;
    std::int32_t i = 0;
    if (!TruncToIndex(stack.Arg(0)[0], base) || !TruncToIndex(stack.Arg(1)[0], i) || base < 0) return false;
    // Index 1 lands on base itself, so an index of 0 or less gives a position below base and is
    // refused next.
    const std::int64_t at = static_cast<std::int64_t>(base) + i - 1;
    // The comparison with INT32_MAX has to precede the cast to 32 bits, which could otherwise turn
    // a huge position into one that looks valid.
    if (at < base || at > INT32_MAX || !RecordRangeOk(context, base, static_cast<std::int32_t>(at), 1)) {
        ReportWriteOnce(mReported, static_cast<std::int32_t>(std::min<std::int64_t>(at, INT32_MAX)), 1,
                        __LINE__);
        return false;
    }
    const float v = stack.Arg(2)[0];
    context.table.data[at] = v;
    // The stored value is pushed as well, so the write can be used as an operand, unlike FAssign.
    return stack.Push(v);
}

// --- Constructors

std::uint8_t FTimeScale::ResultWidth(std::uint8_t n, const std::uint8_t* w) const {
    return FirstWidth(n, w);
}
// Treats each float as an amount per 1000 units of context.time: 30 at time 500 gives 30 * 500 /
// 1000 = 15.
bool FTimeScale::Execute(ParticleContext& context, ParamStack& stack) {
    if (stack.argumentCount != 1) return false;
    const int w = stack.ArgWidth(0);
    const float* v = stack.Arg(0);
    const float time = static_cast<float>(context.time);
    float out[kMaxWidth];
    for (int j = 0; j < w; ++j)
        out[j] = v[j] * time / 1000.0f;
    return stack.Push(out, static_cast<std::uint8_t>(w));
}

std::uint8_t FAge::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 1;
}
bool FAge::Execute(ParticleContext& context, ParamStack& stack) {
    if (stack.argumentCount != 0) return false;
    return stack.Push(static_cast<float>(context.time));
}

std::uint8_t FExpire::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 1;
}
// Clears alive but still answers true, so the ops after it run for this particle. The zero case
// leaves alive untouched, so a later test that does not fire cannot undo an earlier one that did.
bool FExpire::Execute(ParticleContext& context, ParamStack& stack) {
    if (stack.argumentCount != 1 || stack.ArgWidth(0) != 1) return false;
    // NaN is not 0, so it expires the particle too.
    if (stack.Arg(0)[0] != 0.0f) {
        context.alive = false;
        return stack.Push(1.0f);
    }
    return stack.Push(0.0f);
}

std::uint8_t FVec::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 1;
}
bool FVec::Execute(ParticleContext&, ParamStack& stack) {
    const int n = stack.argumentCount;
    if (n < 1 || n > 4) return false;
    for (int i = 0; i < n; ++i)
        if (stack.ArgWidth(i) != 1) return false;
    // One push copies all n floats from the first argument's address, which relies on single-float
    // arguments lying side by side on the stack. The width test above keeps that true.
    return stack.Push(stack.Arg(0), static_cast<std::uint8_t>(n));
}

std::uint8_t FHSL::ResultWidth(std::uint8_t n, const std::uint8_t* w) const {
    return FirstWidth(n, w);
}
bool FHSL::Execute(ParticleContext&, ParamStack& stack) {
    if (stack.argumentCount != 1) {
        Report(
            FormatTyped("fHsl: Wrong number of parameters. Expecting 1, found %d", int{stack.argumentCount}),
            __LINE__);
        return false;
    }
    if (stack.ArgWidth(0) != 4) {
        Report(EscapePercent("fHsl: Parameter not a Color() value"), __LINE__);
        return false;
    }
    const float* c = stack.Arg(0);
    const TColor rgb = HslToRgb(c[0], c[1], c[2], c[3]);
    const float out[4] = {rgb.r, rgb.g, rgb.b, rgb.a};
    return stack.Push(out, 4);
}

std::uint8_t FDistance::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 1;
}
// Straight-line distance between two points of equal width: {0, 0} and {3, 4} sum to 9 + 16 = 25
// and give 5.
bool FDistance::Execute(ParticleContext&, ParamStack& stack) {
    if (stack.argumentCount != 2) return false;
    const int w = stack.ArgWidth(0);
    const float* a = stack.Arg(0);
    float sum = 0.0f;
    for (int j = 0; j < w; ++j) {
        const float d = a[j] - stack.ArgFloat(0, w + j);
        sum += d * d;
    }
    return stack.Push(std::sqrt(sum));
}

std::uint8_t FOpenCycle::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 1;
}
bool FOpenCycle::Execute(ParticleContext&, ParamStack& stack) {
    return Cycle(stack, mCounter, false);
}

std::uint8_t FClosedCycle::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 1;
}
bool FClosedCycle::Execute(ParticleContext&, ParamStack& stack) {
    return Cycle(stack, mCounter, true);
}

std::uint8_t FDebug::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 0;
}
// Writes each argument as a bracketed group, so {1, 2} and 3 read "(1.000000,2.000000) (3.000000)
// ". It pushes nothing and answers true, so the rest of the stream still runs.
bool FDebug::Execute(ParticleContext&, ParamStack& stack) {
    TString text;
    for (int i = 0; i < stack.argumentCount; ++i) {
        text += "(";
        const float* v = stack.Arg(i);
        for (int j = 0; j < stack.ArgWidth(i); ++j) {
            if (j > 0) text += ",";
            text += TString::Format("%f", static_cast<double>(v[j]));
        }
        text += ") ";
    }
    GetFailureReporter()->Report(FormatTyped("Particle Values: %s", text));
    return true;
}

std::uint8_t FAlpha::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 4;
}
// Keeps the first three floats of the colour and replaces or adds the fourth: {1, 0, 0, 1} with
// 0.5 gives {1, 0, 0, 0.5}.
bool FAlpha::Execute(ParticleContext&, ParamStack& stack) {
    if (stack.argumentCount < 1) return false;
    const int w = stack.ArgWidth(0);
    // The alpha is the first float after the colour; there must be one.
    if (w < 3 || stack.ArgFloatsFrom(0) <= w) return false;
    const float* c = stack.Arg(0);
    const float out[4] = {c[0], c[1], c[2], stack.ArgFloat(0, w)};
    return stack.Push(out, 4);
}

std::uint8_t FRange::ResultWidth(std::uint8_t n, const std::uint8_t* w) const {
    return FirstWidth(n, w);
}
// Draws anew for every float, so the components of a vector vary independently. Between 10 and 20,
// a draw of 0.25 gives 12.5.
bool FRange::Execute(ParticleContext&, ParamStack& stack) {
    if (stack.argumentCount != 2 || stack.ArgWidth(0) != stack.ArgWidth(1)) return false;
    const int w = stack.ArgWidth(0);
    const float* a = stack.Arg(0);
    const float* b = stack.Arg(1);
    float out[kMaxWidth];
    for (int j = 0; j < w; ++j)
        out[j] = a[j] + (b[j] - a[j]) * UnitFloatFromOutput(Generator().Next());
    return stack.Push(out, static_cast<std::uint8_t>(w));
}

std::uint8_t FPick::ResultWidth(std::uint8_t n, const std::uint8_t* w) const {
    return FirstWidth(n, w);
}
bool FPick::Execute(ParticleContext&, ParamStack& stack) {
    const int n = stack.argumentCount;
    if (n < 1) return false;
    // Truncation gives each argument an equal share of the draw: with 4 arguments, 0.6 * 4 = 2.4
    // picks number 2. The clamp below covers a product that reaches n.
    int k = static_cast<int>(RandomDouble(Generator()) * n);
    if (k >= n) k = n - 1;
    return PushArgument(stack, k);
}

std::uint8_t FSelect::ResultWidth(std::uint8_t n, const std::uint8_t* w) const {
    return FirstWidth(n, w);
}
// The first argument is the selector and counts the choices from 0, so selector 0 pushes argument
// 1. Every choice has already been evaluated by then, as the stream is postfix.
bool FSelect::Execute(ParticleContext&, ParamStack& stack) {
    const int n = stack.argumentCount;
    std::int32_t k = 0;
    if (n < 2 || !TruncToIndex(stack.Arg(0)[0], k)) return false;
    // Choice k is argument k + 1; an index past the choices fails instead of reading past them.
    if (k < 0 || k >= n - 1) return false;
    return PushArgument(stack, k + 1);
}

// The result is as wide as the first value, which is argument 1; argument 0 is the time.
std::uint8_t FFade::ResultWidth(std::uint8_t n, const std::uint8_t* w) const {
    return n >= 2 && w != nullptr ? w[1] : 0;
}
// Arguments run time, value, duration, value, duration, value and so on, so their number is even
// and values sit at odd positions. For time 150 with 0, 100, 10, 100, 30 the first segment uses up
// 100, leaving 50 of the second: 10 + 50 / 100 * (30 - 10) = 20.
bool FFade::Execute(ParticleContext&, ParamStack& stack) {
    const int n = stack.argumentCount;
    if (n < 2 || n % 2 != 0) return false;
    const int w = stack.ArgWidth(1);
    const int values = n / 2;
    for (int v = 0; v < values; ++v)
        if (stack.ArgWidth(1 + 2 * v) != w) return false;
    float t = stack.Arg(0)[0];
    // The negated test sends NaN to the start of the fade along with negative times.
    if (!(t >= 0.0f)) t = 0.0f;
    if (n == 2) return PushArgument(stack, 1);
    const int segments = values - 1;
    int seg = 0;
    float d = stack.Arg(2)[0];
    // Using <= also steps over segments of zero length, since t is at least 0 here, so t / d below
    // never divides by zero. Once the last segment is used up, the final value is held.
    while (d <= t) {
        if (seg + 1 >= segments) return PushArgument(stack, n - 1);
        t -= d;
        ++seg;
        d = stack.Arg(2 + 2 * seg)[0];
    }
    const float* from = stack.Arg(1 + 2 * seg);
    const float* to = stack.Arg(3 + 2 * seg);
    float out[kMaxWidth];
    for (int j = 0; j < w; ++j)
        out[j] = from[j] + (t / d) * (to[j] - from[j]);
    return stack.Push(out, static_cast<std::uint8_t>(w));
}

std::uint8_t F2dRadius::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 2;
}
// Picks a random point at distance r from the origin, on the circle and not inside it. With r = 2,
// a theta0 of 0.25 is a quarter turn and gives about {0, 2}.
bool F2dRadius::Execute(ParticleContext&, ParamStack& stack) {
    if (stack.argumentCount != 1 || stack.ArgWidth(0) != 1) return false;
    const float r = stack.Arg(0)[0];
    const auto theta0 = static_cast<float>(Generator().Next() * 2.3283063671497593e-10);
    const float theta = theta0 * 2.0f * kPi;
    const float out[2] = {r * std::cos(theta), r * std::sin(theta)};
    return stack.Push(out, 2);
}

std::uint8_t F2dRotation::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return 2;
}
// Turns an angle in radians into a direction of length 1; angle 0 gives {1, 0}.
bool F2dRotation::Execute(ParticleContext&, ParamStack& stack) {
    if (stack.argumentCount != 1 || stack.ArgWidth(0) != 1) return false;
    const float a = stack.Arg(0)[0];
    const float out[2] = {std::cos(a), std::sin(a)};
    return stack.Push(out, 2);
}

// --- Names

const TParticleNodeName* ParticleNodeFactories() {
    // The array size is fixed by the counts in the header: a row too many fails to compile, while
    // a row too few leaves a null name and factory at the end. Operators come first. fLess and
    // fLessEqual reuse the factories of lt and le, so their nodes carry the same class ids.
    static const TParticleNodeName kNames[kParticleNodeNameCount] = {
        {"assign", &FAssign::Create, false},
        {"lt", &FLt::Create, false},
        {"le", &FLe::Create, false},
        {"add", &FAdd::Create, false},
        {"unm", &FUnm::Create, false},
        {"mul", &FMul::Create, false},
        {"div", &FDiv::Create, false},
        {"sub", &FSub::Create, false},
        {"index", &FIndex::Create, false},
        {"vindex", &FVIndex::Create, false},
        {"newindex", &FNewIndex::Create, false},
        {"fTimeScale", &FTimeScale::Create, true},
        {"fAge", &FAge::Create, true},
        {"fPick", &FPick::Create, true},
        {"fSelect", &FSelect::Create, true},
        {"fFade", &FFade::Create, true},
        {"fHsl", &FHSL::Create, true},
        {"fOpenCycle", &FOpenCycle::Create, true},
        {"fClosedCycle", &FClosedCycle::Create, true},
        {"fAlpha", &FAlpha::Create, true},
        {"fDebug", &FDebug::Create, true},
        {"fDistance", &FDistance::Create, true},
        {"f2dRadius", &F2dRadius::Create, true},
        {"f2dRotation", &F2dRotation::Create, true},
        {"fVec", &FVec::Create, true},
        {"fRange", &FRange::Create, true},
        {"fExpire", &FExpire::Create, true},
        {"fLess", &FLt::Create, true},
        {"fLessEqual", &FLe::Create, true},
    };
    return kNames;
}

} // namespace ZB50

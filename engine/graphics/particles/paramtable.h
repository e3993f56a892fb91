#pragma once

// The value stack that particle expressions run on, and the view of one
// particle they read and write. Both are tables of entries: an entry is a run
// of floats with a width, entry i starting at data[offsets[i]].

#include <cstdint>

namespace ZB50 {

class TLuaParticleSystem;
class ParamStack;

// Room of the value stack: entries and floats.
inline constexpr int kStackEntries = 255;
inline constexpr int kStackFloats = 1020;
inline constexpr int kMaxTableEntries = 256;

struct ParamTable {
    float* data = nullptr;
    std::uint8_t* widths = nullptr;
    // offsets[i]: the sum of the widths of entries 0..i-1.
    std::int32_t offsets[kMaxTableEntries] = {};
    std::int32_t count = 0;
    // What the storage behind data and widths holds; writes never pass them.
    std::int32_t entryCapacity = 0;
    std::int32_t floatCapacity = 0;

    // Writes an entry of n floats at index top of the stack's table, then top = mark = top + 1.
    // The source may overlap the stack's own floats. Answers the new top; an entry that does not
    // fit (or n of 0) is not written and top stays.
    static std::uint8_t AppendFloats(ParamStack& stack, const float* values, std::uint8_t n);
    // count = index + n; offsets[index + 1 .. index + n] become running sums of the widths.
    // Nothing when the entries would pass the table's room.
    static void SetCounts(ParamTable& table, std::int32_t index, const std::uint8_t* widths, std::int32_t n);
};

class ParamStack {
public:
    TLuaParticleSystem* owner = nullptr;
    ParamTable* table = nullptr;
    // Index of the first argument of the node running; after a push, the number of entries.
    std::uint8_t top = 0;
    // Number of entries on the stack.
    std::uint8_t mark = 0;
    std::uint8_t argumentCount = 0;

    // Makes the n entries below mark the arguments of the next node. False, changing nothing,
    // when fewer than n entries are on the stack.
    bool Pop(std::uint8_t n);
    // Pushes one entry; false when it does not fit.
    bool Push(const float* values, std::uint8_t n);
    bool Push(float value) { return Push(&value, 1); }

    // Argument i (from 0) of the running node: its floats, or null when there is no such argument.
    const float* Arg(int i) const;
    int ArgWidth(int i) const;
    // Float j of the argument area counted from the start of argument i; 0 past the last argument,
    // so "b's floats directly after a's" never reads outside the arguments.
    float ArgFloat(int i, int j) const;
    // Floats in the arguments from argument i to the last.
    int ArgFloatsFrom(int i) const;
};

// One particle as the nodes see it: a table over the particle's record whose entries are the
// system's members.
struct ParticleContext {
    ParamTable table;
    std::uint32_t time = 0;
    bool alive = true;
    // Floats of the record; member reads and writes stay below it.
    std::int32_t floatCount = 0;

    // Width of the member whose first float is index, or 0 when no member starts there.
    int MemberWidthAt(std::int32_t index) const;
};

// Scratch storage for one pass: the value stack over its own floats.
struct ParamScratch {
    float floats[kStackFloats] = {};
    std::uint8_t widths[kStackEntries] = {};
    ParamTable table;
    ParamStack stack;

    // Sets the table up empty over the scratch storage (all widths and offsets 0, count 255).
    void Setup(TLuaParticleSystem* owner);
    // The stack starts empty for every particle.
    void StartParticle() {
        stack.top = 0;
        stack.mark = 0;
        stack.argumentCount = 0;
    }
    void ClearFloats();
};

// A float truncated toward zero into an int; false for NaN and values beyond 32 bits.
bool TruncToIndex(float value, std::int32_t& out);

} // namespace ZB50

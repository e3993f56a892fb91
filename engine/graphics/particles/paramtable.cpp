/*
 * Implements the stack that particle expressions compute on and the lookup of members in a
 * particle's record. A node's arguments are claimed with Pop, read through the Arg functions, and
 * replaced by its result through Push. Entries lie end to end, so each push takes its start from
 * the offset the previous one left. Requests that do not fit are refused without writing.
 */
#include "engine/graphics/particles/paramtable.h"

#include <cmath>
#include <cstring>

namespace ZB50 {

std::uint8_t ParamTable::AppendFloats(ParamStack& stack, const float* values, std::uint8_t n) {
    ParamTable* t = stack.table;
    if (t == nullptr || n == 0 || values == nullptr) return stack.top;
    const int index = stack.top;
    if (index >= t->entryCapacity || index + 1 >= kMaxTableEntries) return stack.top;
    const std::int32_t start = t->offsets[index];
    if (start < 0 || start + n > t->floatCapacity) return stack.top;
    // A result may be built from the arguments it overwrites, so the ranges can overlap, which
    // memcpy does not allow.
    std::memmove(t->data + start, values, sizeof(float) * n);
    t->widths[index] = n;
    t->count = index + 1;
    t->offsets[index + 1] = start + n;
    stack.top = static_cast<std::uint8_t>(index + 1);
    stack.mark = stack.top;
    return stack.top;
}

void ParamTable::SetCounts(ParamTable& table, std::int32_t index, const std::uint8_t* widths,
                           std::int32_t n) {
    if (index < 0 || n < 0 || index + n >= kMaxTableEntries || (n > 0 && widths == nullptr)) return;
    table.count = index + n;
    for (std::int32_t i = 0; i < n; ++i)
        table.offsets[index + i + 1] = table.offsets[index + i] + widths[i];
}

bool ParamStack::Pop(std::uint8_t n) {
    if (mark < n) return false;
    // Only top drops; mark stays until the next push. With mark 5, Pop(2) gives top 3, and pushing
    // the result makes both 4.
    top = static_cast<std::uint8_t>(mark - n);
    argumentCount = n;
    return true;
}

bool ParamStack::Push(const float* values, std::uint8_t n) {
    const std::uint8_t before = top;
    return ParamTable::AppendFloats(*this, values, n) != before;
}

const float* ParamStack::Arg(int i) const {
    if (table == nullptr || i < 0 || i >= argumentCount) return nullptr;
    return table->data + table->offsets[top + i];
}

int ParamStack::ArgWidth(int i) const {
    if (table == nullptr || i < 0 || i >= argumentCount) return 0;
    return table->widths[top + i];
}

float ParamStack::ArgFloat(int i, int j) const {
    if (table == nullptr || i < 0 || i >= argumentCount || j < 0) return 0.0f;
    const std::int32_t at = table->offsets[top + i] + j;
    // With argument widths 2 and 3, ArgFloat(0, 3) reads the second argument's second float, while
    // ArgFloat(0, 5) gives 0.
    return at < table->offsets[top + argumentCount] ? table->data[at] : 0.0f;
}

int ParamStack::ArgFloatsFrom(int i) const {
    if (table == nullptr || i < 0 || i >= argumentCount) return 0;
    return table->offsets[top + argumentCount] - table->offsets[top + i];
}

int ParticleContext::MemberWidthAt(std::int32_t index) const {
    for (std::int32_t e = 0; e < table.count; ++e) {
        // A zero-width entry shares its offset with the next one, so the search goes on past it.
        if (table.offsets[e] == index && table.widths[e] != 0) return table.widths[e];
        if (table.offsets[e] > index) break;
    }
    return 0;
}

void ParamScratch::Setup(TLuaParticleSystem* owner) {
    std::memset(widths, 0, sizeof widths);
    table.data = floats;
    table.widths = widths;
    std::memset(table.offsets, 0, sizeof table.offsets);
    table.count = kStackEntries;
    table.entryCapacity = kStackEntries;
    table.floatCapacity = kStackFloats;
    stack.owner = owner;
    stack.table = &table;
    StartParticle();
}

void ParamScratch::ClearFloats() {
    std::memset(floats, 0, sizeof floats);
}

bool TruncToIndex(float value, std::int32_t& out) {
    // The negated test also rejects NaN, and it keeps the cast in range, where overflow would be
    // undefined.
    if (!(std::fabs(value) < 2147483520.0f)) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

} // namespace ZB50

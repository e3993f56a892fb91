#pragma once

#include <cstdint>

namespace ZB50 {

// The cipher's initial tables: the fractional hexadecimal digits of pi.
extern const uint32_t kBlowfishInitP[18];
extern const uint32_t kBlowfishInitS[4][256];

} // namespace ZB50

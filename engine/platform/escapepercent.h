#pragma once

#include "engine/platform/tstring.h"

namespace ZB50 {

// A copy of the text with every "%" doubled, so text from scripts or data can
// pass through printf-style formatting unchanged.
TString EscapePercent(const TString& text);

} // namespace ZB50

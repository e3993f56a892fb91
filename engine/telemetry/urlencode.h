#pragma once

// Form and FlashVars values: the characters that would end or change a
// field become "%" escapes; letters, digits, "-._~!*'()", control characters
// and everything beyond ASCII pass unchanged.

#include "engine/platform/tstring.h"

namespace ZB50 {

TString UrlEncode(const TString& text);

} // namespace ZB50

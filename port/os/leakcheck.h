#pragma once
// Support for the leak checker of sanitizer builds. The OpenGL driver keeps
// allocations for the life of the process and unloads itself when the display
// closes, after which the leak checker can neither name nor suppress them.

namespace port::os {

// Keeps every loaded shared library mapped until the process ends, so the
// driver's own leaks stay attributable (and suppressed by module name).
// Does nothing unless built with AddressSanitizer.
void KeepGraphicsDriverLoaded();

} // namespace port::os

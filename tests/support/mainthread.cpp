// Compiled into each test program that links the shared support: the main
// thread takes engine thread number 0 before any test runs, as it does when
// the game starts. Otherwise a test whose own thread registers first takes 0,
// and every later main-thread-only step (texture uploads, hit tests) refuses.

#include "engine/platform/threadnumber.h"

namespace {
const int kMainThread = ZB50::RegisterCurrentThread();
}

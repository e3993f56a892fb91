/*
 * The default visit ignores the window and lets the walk continue.
 */
#include "helix/hxiwindowspider.h"

bool hxIWindowSpider::windowVisit(hxIWindow&) {
    return true;
}

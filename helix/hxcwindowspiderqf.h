#pragma once

// The base of game visitors over a window's direct children: the engine walk
// offers each child, and the spider hands a temporary view of it to
// windowVisit. A visitor that wants grandchildren walks them itself.

#include "engine/ui/windowspider.h"
#include "helix/hxiwindowspider.h"

class hxCWindowSpiderQF : public ZB50::TWindowSpider, public hxIWindowSpider {
public:
    bool Visit(ZB50::TWindow* window) override;
};

#pragma once

// A visitor over the direct children of a window.

class hxIWindow;

class hxIWindowSpider {
public:
    virtual ~hxIWindowSpider() = default;
    // The window is valid only during the call. True goes on, false ends
    // the walk.
    virtual bool windowVisit(hxIWindow& window);
};

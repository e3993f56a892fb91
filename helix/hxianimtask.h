#pragma once

// A window's timer task, as game code sees it: its clock.

#include <memory>

class hxIClock;

class hxIAnimTask {
public:
    // Timer modes of hxIWindow::animationStart.
    enum eREPEAT {
        eREPEAT_STOP = 0,
        eREPEAT_FROM_NOW = 1,   // periodic, the next firing one period after a run
        eREPEAT_FIXED_RATE = 2, // the next firing one period after the last one
        eREPEAT_CATCH_UP = 3,   // fixed rate, missed firings made up
    };

    // The task's clock; an empty engine clock when it runs on the platform's.
    virtual std::shared_ptr<hxIClock> clockGet() = 0;
    virtual ~hxIAnimTask() = default;
};

#pragma once
// How often a long walk lets the window answer its user and shows its
// progress. Processing the queued events costs a poll and its dispatch,
// more than a whole entry of the walk, and a repaint costs more than that:
// events are processed once kEventInterval has passed since they last
// were, the display follows at most every kRepaintInterval. Nobody can tell
// a 2 ms delay, nor a counter that moves 60 times a second.

#include <QElapsedTimer>

#include <chrono>

class EventPacer {
public:
    static constexpr std::chrono::milliseconds kEventInterval{2};
    static constexpr std::chrono::milliseconds kRepaintInterval{16};

    EventPacer()
    {
        sinceEvents_.start();
        sinceRepaint_.start();
    }

    bool eventsDue() const
    {
        return sinceEvents_.nsecsElapsed() >= std::chrono::nanoseconds(kEventInterval).count();
    }
    bool repaintDue() const { return sinceRepaint_.elapsed() >= kRepaintInterval.count(); }
    void eventsProcessed() { sinceEvents_.restart(); }
    void repainted() { sinceRepaint_.restart(); }

private:
    QElapsedTimer sinceEvents_;
    QElapsedTimer sinceRepaint_;
};

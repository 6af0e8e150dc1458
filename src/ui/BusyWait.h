#pragma once
// A window that waits for another program (REPORT.TXT held by pelmark-check)
// must not look frozen: from the first moment of waiting it shows the busy
// cursor and repaints, while the user's clicks and keys wait with it, so
// that nothing can start in the middle of what is being opened.

class BusyWait {
public:
    BusyWait() = default;
    ~BusyWait();
    BusyWait(const BusyWait&) = delete;
    BusyWait& operator=(const BusyWait&) = delete;

    // One moment of the wait.
    void step();

private:
    bool cursorShown_ = false;
};

#pragma once
// The walk's progress on the status line: files checked, tables found and
// the folder being listed, redrawn at most every 100 ms.

#include "check/Console.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace pelmark::check {

class ProgressLine {
public:
    explicit ProgressLine(Console& console) : console_(console) {}

    void setFolder(const std::string& path) { folder_ = path; }
    void setChecked(int64_t files) { checked_ = files; }
    void addTable() { ++tables_; }

    // Called for every entry of the walk; cheap unless a redraw is due.
    void tick()
    {
        if (console_.statusShown())
            tickShown();
    }

private:
    void tickShown();
    void draw();

    Console& console_;
    std::string folder_;
    int64_t checked_ = 0;
    int64_t tables_ = 0;
    // The first tick draws at once, however short the walk.
    std::chrono::steady_clock::time_point lastDraw_{};
    bool drawnOnce_ = false;
};

}  // namespace pelmark::check

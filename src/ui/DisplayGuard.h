#pragma once
// Started where no display answers (no DISPLAY or WAYLAND_DISPLAY, an ssh
// session, a display that has gone), Qt aborts with a core dump and its own
// English advice to reinstall. The guard turns that into one line that says
// what is wrong and what to use instead, and status 1.

namespace pelmark {

inline constexpr const char* kNoDisplayLine = "pelmark: нет дисплея; для проверки без окна есть pelmark-check";

// Held while the application object is made: Qt's fatal message then ends
// the program with kNoDisplayLine. Qt's other messages of that time are
// kept and shown once the guard lets go, so a warning that is not about the
// display is not lost.
class DisplayGuard {
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};

}  // namespace pelmark

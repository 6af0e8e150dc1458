#pragma once
// Owns one file descriptor; closes it on every path out of a scope.

#include "platform/SystemCalls.h"

#include <cerrno>
#include <utility>

namespace pelmark {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset()
    {
        if (fd_ >= 0)
            Sys().close(std::exchange(fd_, -1));
    }
    // Closes and reports close's own failure (errno value, 0 on success).
    int closeChecked()
    {
        if (fd_ < 0)
            return 0;
        return Sys().close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
    }

private:
    int fd_ = -1;
};

}  // namespace pelmark

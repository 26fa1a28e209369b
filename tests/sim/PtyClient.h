/*
 * Opens the device side of the simulator's pseudo-terminal in raw mode and plays the host with
 * plain reads and writes under deadlines. Read gathers a byte count, ReadReply cuts one reply
 * frame out of the stream using only its length byte, and Exchange pairs an encoded request with
 * that read. A hang-up shows as a flag on the read result rather than an exception, so tests can
 * assert on it.
 */
#pragma once
// The host's end of the pseudo-terminal for tests: raw bytes in and out, with time limits,
// and no frame code shared with the host program.

#include "sim/Frame.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace simtest {

class PtyClient {
public:
    explicit PtyClient(const std::string& path) {
        // Non-blocking, so reads wait only in poll and never past the deadline; O_NOCTTY keeps the
        // device from becoming the test's controlling terminal.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), "open " + path);
        termios settings{};
        tcgetattr(fd_, &settings);
        // Raw mode passes every byte unchanged: no echo, no line editing and no character
        // translation.
        cfmakeraw(&settings);
        tcsetattr(fd_, TCSANOW, &settings);
    }
    ~PtyClient() { ::close(fd_); }
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    void Write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            // EAGAIN from the non-blocking descriptor just repeats the write until every byte is
            // out.
            if (n < 0 && errno != EAGAIN)
                throw std::system_error(errno, std::generic_category(), "write");
            if (n > 0)
                bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    struct ReadResult {
        std::string Bytes;
        bool HungUp = false;
    };

    // Reads until count bytes are there, the line hangs up, or the time is over.
    ReadResult Read(std::size_t count, std::chrono::milliseconds timeout) {
        ReadResult result;
        // One deadline for the whole call, so repeated polls share the timeout instead of each
        // getting a fresh one.
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (result.Bytes.size() < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() < 0)
                break;
            pollfd pfd{fd_, POLLIN, 0};
            // A poll that times out or is interrupted loops back, and the deadline check then ends
            // the call.
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[256];
            // Reads no more than is still missing, so bytes past count stay on the line for the
            // next call.
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - result.Bytes.size()));
            if (n > 0) {
                result.Bytes.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno == EIO || (pfd.revents & (POLLHUP | POLLERR))) {
                result.HungUp = true;
                break;
            }
        }
        return result;
    }

    // Skips bytes other than SOH and NAK, then reads a NAK or one frame; empty on time-out.
    std::string ReadReply(std::chrono::milliseconds timeout = std::chrono::seconds(2),
                          int* skipped = nullptr) {
        for (;;) {
            // Each of the up to three reads gets the full timeout, so one call can wait longer
            // than timeout.
            const std::string first = Read(1, timeout).Bytes;
            if (first.empty())
                return {};
            if (first[0] == static_cast<char>(sim::frame::Nak))
                return first;
            if (first[0] != static_cast<char>(sim::frame::Soh)) {
                if (skipped)
                    ++*skipped;
                continue;
            }
            const std::string len = Read(1, timeout).Bytes;
            // A length byte below 0x20 cannot be a whole frame, so the two bytes come back as they
            // are for the test to judge.
            if (len.empty() || static_cast<unsigned char>(len[0]) < 0x20)
                return first + len;
            // The length byte is 28 more than the bytes that follow it: 0x3C (60) leaves 32 more
            // bytes.
            const std::size_t rest = static_cast<unsigned char>(len[0]) - 28u;
            return first + len + Read(rest, timeout).Bytes;
        }
    }

    // One request and one reply read, with no retry; a NAK or time-out is returned as is.
    std::string Exchange(int sequence, int command, std::string_view data = "") {
        Write(sim::EncodeRequest(sequence, command, data));
        return ReadReply();
    }

    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace simtest

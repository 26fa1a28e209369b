#pragma once

#include <memory>
#include <string>
#include <thread>

namespace danovik_cmd {

// Lines on their way to a file descriptor, written by a thread of their own, so that an output
// nobody reads (a pager left alone, a terminal stopped with Ctrl+S) never holds up the one who
// prints them. At most Capacity bytes wait; lines beyond are left out, and how many is printed
// once there is room again.
class LineOutput {
public:
    static constexpr std::size_t Capacity = 1 << 20;

    explicit LineOutput(int fd);
    // Waits for what is waiting to be written, at most 0.3 s; a thread still blocked
    // then is left to the end of the process.
    ~LineOutput();
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    void Line(const std::string& line);

private:
    struct Shared;
    // The thread owns its share of the state, so that it may outlive the LineOutput while a
    // write blocks.
    static void Write(std::shared_ptr<Shared> s);
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace danovik_cmd

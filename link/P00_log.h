#pragma once

#include "link/LinkObserver.h"

#include <cstdio>
#include <string>

// Appends time-stamped lines to a text file, one per failed exchange. Without a file name
// it writes nothing; every failure is silent, the exchange never hears of it. Registered on a
// session (LinkSession::SetLogFile), it is told of every exchange that ends and writes the
// record's log line for one that failed; a port that failed leaves no line.
class Log : public LinkObserver {
public:
    Log() = default;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    std::string FileName;

    // Whether AppendLine writes: a name that is empty or a single blank (or sorts below one)
    // counts as no name.
    bool Enabled() const { return FileName > " "; }
    void AppendLine(const std::string& line);
    void ExchangeEnded(const FPCommand00& record, long long us) override;

private:
    std::FILE* file_ = nullptr; // held only while a line is being written
};

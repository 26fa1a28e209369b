#pragma once

#include "trace/TraceAttempt.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// The monitor's rows: the last attempts received, at most Capacity, the oldest going first, and
// the ones a filter lets through. Attempts are numbered from the first ever received, so a row
// keeps its number while older ones leave.
class AttemptRing {
public:
    static constexpr std::size_t DefaultCapacity = 100'000;
    explicit AttemptRing(std::size_t capacity = DefaultCapacity) : capacity_(capacity) {}

    struct Filter {
        bool FailedOnly = false;
        int Command = -1;   // -1: every command
        std::string Search; // in the row's text, without regard to case; empty: any
        bool operator==(const Filter&) const = default;
    };

    // Adds the attempts; returns how many rows of the filtered view left from its front (the
    // oldest attempts gone) and how many were added at its back.
    struct Change {
        std::size_t Removed = 0, Added = 0;
    };
    // The attempts are taken (attempts is left empty, its room kept); those the ring lets go to
    // make room go to letGo, when given, for their storage to serve again (Decoded::Spare).
    Change Add(std::vector<trace::Attempt>& attempts, std::vector<trace::Attempt>* letGo = nullptr);
    Change Add(std::vector<trace::Attempt>&& attempts) { return Add(attempts); }
    // Sets the filter and builds the view again.
    void SetFilter(const Filter& filter);
    const Filter& CurrentFilter() const { return filter_; }

    std::size_t Size() const { return attempts_.size(); }
    std::size_t Rows() const { return view_.size(); }
    const trace::Attempt& Row(std::size_t row) const { return At(view_[row]); }
    // The text a row is searched in and saved as.
    std::string RowText(std::size_t row) const;
    long long WallOffsetUs = 0;
    // Every command seen, in number order.
    const std::vector<int>& Commands() const { return commands_; }

private:
    const trace::Attempt& At(long long number) const {
        return attempts_[static_cast<std::size_t>(number % static_cast<long long>(capacity_))];
    }
    bool Passes(const trace::Attempt& attempt) const;

    std::size_t capacity_;
    std::vector<trace::Attempt> attempts_; // a ring once full
    long long first_ = 0;                  // the number of the oldest attempt kept
    long long next_ = 0;                   // the number the next attempt gets
    std::deque<long long> view_;           // numbers of the rows shown, oldest first
    Filter filter_;
    std::string searchLower_;
    std::vector<int> commands_;
};

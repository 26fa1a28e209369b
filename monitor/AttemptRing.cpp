/*
 * Keeps the most recent attempts in a fixed-size ring and keeps a filtered view over them. Each
 * attempt gets a number that only grows, and its slot is that number modulo the capacity. `view_`
 * holds the numbers of the attempts that pass the filter, oldest first. `Add` appends new numbers
 * to the back of the view and drops from its front those the ring has written over. `SetFilter`
 * builds the view again from every attempt still kept.
 */
#include "monitor/AttemptRing.h"

#include "trace/AttemptText.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return text;
}

} // namespace

AttemptRing::Change AttemptRing::Add(std::vector<trace::Attempt>& attempts,
                                     std::vector<trace::Attempt>* letGo) {
    Change change;
    // Reserves room for exactly the attempts this call will push out: with capacity 5, 4 kept and
    // 3 coming, 4 + 3 - 5 = 2 go to letGo.
    if (letGo != nullptr && attempts_.size() + attempts.size() > capacity_)
        letGo->reserve(letGo->size() +
                       std::min(attempts.size(), attempts_.size() + attempts.size() - capacity_));
    for (trace::Attempt& attempt : attempts) {
        // `commands_` stays sorted with no duplicates, so a command is inserted only the first
        // time it is seen.
        if (!std::binary_search(commands_.begin(), commands_.end(), attempt.Command))
            commands_.insert(std::upper_bound(commands_.begin(), commands_.end(), attempt.Command),
                             attempt.Command);
        const long long number = next_++;
        if (attempts_.size() < capacity_) {
            attempts_.push_back(std::move(attempt));
        } else {
            // Once the ring is full, number % capacity is the slot of number - capacity, which is
            // the oldest attempt kept. With capacity 3, attempt 3 takes slot 0 from attempt 0, and
            // first_ becomes 1.
            trace::Attempt& slot =
                attempts_[static_cast<std::size_t>(number % static_cast<long long>(capacity_))];
            if (letGo != nullptr)
                letGo->push_back(std::move(slot));
            slot = std::move(attempt);
            ++first_;
        }
        if (Passes(At(number))) {
            view_.push_back(number);
            ++change.Added;
        }
    }
    // `clear()` keeps the vector's capacity, so the caller can fill it again without allocating.
    attempts.clear();
    // Rows whose attempts are gone leave the view's front.
    while (!view_.empty() && view_.front() < first_) {
        view_.pop_front();
        ++change.Removed;
    }
    return change;
}

void AttemptRing::SetFilter(const Filter& filter) {
    filter_ = filter;
    searchLower_ = Lower(filter.Search);
    view_.clear();
    for (long long number = first_; number < next_; ++number)
        if (Passes(At(number)))
            view_.push_back(number);
}

bool AttemptRing::Passes(const trace::Attempt& attempt) const {
    if (filter_.FailedOnly && !attempt.Failed())
        return false;
    if (filter_.Command >= 0 && attempt.Command != filter_.Command)
        return false;
    // Builds and lowercases the row's whole text for every attempt tested, so with a search set
    // each added or refiltered attempt costs one formatted line.
    if (!searchLower_.empty() &&
        Lower(trace::AttemptLine(attempt, WallOffsetUs)).find(searchLower_) == std::string::npos)
        return false;
    return true;
}

std::string AttemptRing::RowText(std::size_t row) const {
    return trace::AttemptLine(Row(row), WallOffsetUs);
}

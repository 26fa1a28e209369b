/*
 * Carries journal rows to the company server. PushWaiting pulls unsent rows in batches, attaches
 * their notes, sends each batch as one transaction and marks what the server took. CompanySender
 * runs that push on a detached thread that shares one State with its owner through a shared_ptr.
 * Wake and Drain raise a request counter and signal the thread, which records each outcome and the
 * request it served. The destructor asks the thread to stop and waits only briefly for it.
 */
#include "journal/CompanySender.h"

#include "journal/Journal.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Rows in one transaction of the server: a year of a laptop's work goes in a few hundred.
constexpr size_t BatchRows = 200;
// How long the end of the sender waits for its thread before it lets it go.
constexpr auto JoinWait = std::chrono::milliseconds(500);

} // namespace

// Stops at the first failed batch and keeps the server's problem. Left is recounted from the
// journal at the end, so it also covers rows written while the send ran.
PushOutcome PushWaiting(Journal& journal, const std::string& url, CompanyServer::Clock::time_point deadline,
                        const std::atomic<bool>* stop, bool completedOnly) {
    PushOutcome outcome;
    CompanyServer server(url, stop);
    for (;;) {
        const std::vector<Journal::UnsentMark> batch = journal.Unsent(BatchRows, completedOnly);
        if (batch.empty())
            break;
        std::vector<long long> ids;
        for (const Journal::UnsentMark& mark : batch)
            ids.push_back(mark.Id);
        std::vector<CompanyRow> rows;
        for (Intervention& row : journal.Rows(ids))
            rows.push_back({std::move(row), {}});
        // Each note goes to the row whose journal id it names; a note that matches no row of the
        // batch is not sent.
        for (InterventionNote& note : journal.Notes(ids))
            for (CompanyRow& row : rows)
                if (row.Row.Id == note.Intervention)
                    row.Notes.push_back(note);
        if (!server.Send(rows, deadline)) {
            outcome.Problem = server.Problem();
            break;
        }
        const int marked = journal.MarkSent(batch);
        outcome.Sent += marked;
        // A file that takes no mark now would give the same rows again.
        if (marked == 0 || batch.size() < BatchRows)
            break;
    }
    outcome.Left = static_cast<int>(journal.UnsentCount());
    return outcome;
}

struct CompanySender::State {
    std::string path;
    std::string url;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    bool woken = true; // what earlier runs left goes first
    // asked counts requests and served holds the last request that a finished send answered.
    // Example: Drain raises asked to 2 and waits; the thread reads serving = 2 before its send and
    // stores served = 2 after it.
    long long asked = 1, served = 0;
    bool ended = false;
    std::atomic<bool> stop{false};
    std::function<void(const CompanyProblem&)> notice;
    bool told = false;
    PushOutcome last;

    void Loop() {
        Journal journal(path);
        std::unique_lock lock(mutex);
        bool retry = false;
        bool first = true;
        for (;;) {
            // While rows still wait, the wait ends after RetryS seconds; otherwise only Wake,
            // Drain or a stop ends it.
            const auto until = retry ? std::chrono::steady_clock::now() + std::chrono::seconds(RetryS)
                                     : std::chrono::steady_clock::time_point::max();
            wake.wait_until(lock, until, [this] { return stop.load() || woken; });
            if (stop)
                break;
            woken = false;
            const long long serving = asked;
            // The lock is released for the send, so Wake, Drain and Last never wait on the server.
            lock.unlock();
            const PushOutcome outcome =
                PushWaiting(journal, url, std::chrono::steady_clock::now() + std::chrono::seconds(SendWaitS),
                            &stop, !first);
            // Until one send ends without a problem, every row goes, begun ones too; after that
            // only completed rows go, which leaves out the intervention under way.
            first = first && outcome.Problem.What != CompanyProblem::None;
            lock.lock();
            last = outcome;
            served = serving;
            retry = outcome.Left > 0;
            const CompanyProblem::Kind kind = outcome.Problem.What;
            // The notice runs with the mutex held, so it must not call Wake, Drain or Last. A
            // server out of reach is never told; other problems are told once per sender.
            if (kind != CompanyProblem::None && kind != CompanyProblem::Unreachable && !told && !stop) {
                told = true;
                if (notice)
                    notice(outcome.Problem);
            }
            done.notify_all();
        }
        ended = true;
        done.notify_all();
    }
};

CompanySender::CompanySender(std::string journalPath, std::string url,
                             std::function<void(const CompanyProblem&)> notice)
    : state_(std::make_shared<State>()) {
    state_->path = std::move(journalPath);
    state_->url = std::move(url);
    state_->notice = std::move(notice);
    // The thread keeps its own shared_ptr to the state, so the state outlives the sender while the
    // thread runs.
    std::thread([state = state_] { state->Loop(); }).detach();
}

CompanySender::~CompanySender() {
    std::unique_lock lock(state_->mutex);
    state_->stop = true;
    // The notice is cleared under the lock, and the thread calls it only under that lock, so it is
    // never called after the destructor returns.
    state_->notice = nullptr;
    state_->wake.notify_all();
    // The thread owns a share of the state; what it still does touches nothing of the caller's.
    state_->done.wait_for(lock, JoinWait, [this] { return state_->ended; });
}

void CompanySender::Wake() {
    std::lock_guard lock(state_->mutex);
    state_->woken = true;
    ++state_->asked;
    state_->wake.notify_all();
}

// Returns true when a send that began after this call has finished, or when the thread has ended.
// The outcome is then read through Last.
bool CompanySender::Drain(int waitMs) {
    std::unique_lock lock(state_->mutex);
    state_->woken = true;
    const long long asked = ++state_->asked;
    state_->wake.notify_all();
    return state_->done.wait_for(lock, std::chrono::milliseconds(waitMs),
                                 [&] { return state_->served >= asked || state_->ended; });
}

PushOutcome CompanySender::Last() const {
    std::lock_guard lock(state_->mutex);
    return state_->last;
}

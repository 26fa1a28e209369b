#pragma once

#include "journal/CompanyServer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class Journal;

// What a send of the waiting rows did: the rows the server took, those still waiting, and the
// problem that stopped it (none when every row went).
struct PushOutcome {
    int Sent = 0;
    int Left = 0;
    CompanyProblem Problem;
};

// Sends the rows of the journal marked unsent, in transactions of some rows each, within the
// deadline, and marks those the server took; what does not go waits for the next time.
// completedOnly leaves the rows not completed for another time (while the program runs, one of
// them is the intervention under way).
PushOutcome PushWaiting(Journal& journal, const std::string& url, CompanyServer::Clock::time_point deadline,
                        const std::atomic<bool>* stop = nullptr, bool completedOnly = false);

// The journal's rows to the company's record, in a thread of its own over a connection of its
// own to the file: the caller never waits on the server. It sends when made (all that earlier
// runs left, a row they began and never completed too), and then the completed rows when woken
// (a completed intervention written) and, while rows wait, again every RetryS. A problem other than a server
// out of reach is told once, by the notice, from the sender's thread.
class CompanySender {
public:
    static constexpr int RetryS = 60;
    // How long one send may take before its rows are left for the next.
    static constexpr int SendWaitS = 30;

    CompanySender(std::string journalPath, std::string url,
                  std::function<void(const CompanyProblem&)> notice = nullptr);
    // Stops the thread: a send under way is abandoned (the server rolls it back) and its rows
    // stay unsent. A thread held in a name's lookup is let go rather than waited for.
    ~CompanySender();
    CompanySender(const CompanySender&) = delete;
    CompanySender& operator=(const CompanySender&) = delete;

    void Wake();
    // Has what waits now sent, waiting no longer than waitMs; true when the send ended in time.
    bool Drain(int waitMs);
    // The last send's outcome.
    PushOutcome Last() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

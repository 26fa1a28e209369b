#pragma once

#include <string>

// What a whole operation leaves to whoever runs it: the windows decide these with boxes and a
// progress window, the command-line tool with a line on the terminal and an exit status.
class OperationHost {
public:
    virtual ~OperationHost() = default;

    // Long work: begun with its title and its number of steps (0: not known in advance), a
    // step announced before each exchange, ended when its exchanges are over. False from Step
    // means stop: the operation sends nothing more.
    virtual void BeginWork(const std::string& title, int total) = 0;
    virtual bool Step(const std::string& step, int done) = 0;
    virtual void EndWork() = 0;

    // The printer reports no paper for a command of the catalogue: true once paper is in, and
    // the command is sent again; false gives up, and the paper-out result fails the command.
    virtual bool PaperOut() = 0;
    // A query failed: the failure is shown, and the query goes on with its neutral value.
    virtual void ShowFailure(const std::string& text) = 0;

    // A command of the catalogue found the printer gone (results 3, 4, 5, 7): the run is to end.
    virtual void PrinterLost(const std::string& failure) = 0;
    // Whether the run is ending: nothing more is to be sent.
    virtual bool Ending() const = 0;
    // Long work that knows where the printer was lost says so in the run's last word.
    virtual void RestateEnd(const std::string& why) = 0;
};

// BeginWork and EndWork around a scope, EndWork also when the work leaves by a failure.
class WorkScope {
public:
    WorkScope(OperationHost& host, const std::string& title, int total) : host_(host) {
        host_.BeginWork(title, total);
    }
    ~WorkScope() { End(); }
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;
    void End() {
        if (open_)
            host_.EndWork();
        open_ = false;
    }

private:
    OperationHost& host_;
    bool open_ = true;
};

// The record over a session to the simulated printer and danovik-cmd's operations with it: the
// identity from replies the session receives anyway, rows that learn it later, the rows of the
// whole operations with their counts and files, a record that cannot be kept or is damaged,
// and a run killed in the middle of delete all.
#include "commands/InTemporaryDirectory.h"
#include "journal/JournalText.h"
#include "journal/ServiceRecord.h"
#include "journal/Sha256.h"
#include "link/LinkSession.h"
#include "link/TComPort.h"
#include "protocol/Commands.h"
#include "sim/PtyPrinter.h"
#include "tools/danovik_cmd_lib.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <stdlib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using danovik_cmd::Arguments;
using danovik_cmd::Operation;

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// XDG_DATA_HOME for the test's length, back as it was after.
class DataHome {
public:
    explicit DataHome(const std::filesystem::path& folder) {
        const char* old = std::getenv("XDG_DATA_HOME");
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHome() {
        if (had_)
            ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

private:
    bool had_;
    std::string old_;
};

class Record : public ::testing::Test {
protected:
    void SetUp() override {
        port.Port = printer.DevicePath();
        port.Timeouts = {20, 20, 20, 20, 200};
        printer.WithModel([](sim::PrinterModel& m) {
            m.State().Ibfm = std::string(sim::IbfmPrefix) + "001234";
            m.State().Pib = "100234567";
        });
    }

    int Run(Operation what, int first = 0, int count = 0) {
        Arguments args;
        args.Port = printer.DevicePath();
        args.What = what;
        args.First = first;
        args.Count = count;
        args.Yes = true;
        out.str("");
        err.str("");
        return danovik_cmd::Run(args, port, out, err);
    }

    std::vector<Intervention> Rows() { return Journal(journalPath.string()).Read(); }

    sim::PtyPrinter printer;
    TComPort port;
    InTemporaryDirectory directory;
    DataHome home{directory.Outer() / "data"};
    std::filesystem::path journalPath = directory.Outer() / "data" / "danovik" / "journal.sqlite";
    std::ostringstream out, err;
};

} // namespace

// The commands the printer heard since the last look, by number.
std::vector<int> Heard(sim::PtyPrinter& printer) {
    std::vector<int> commands;
    for (const auto& request : printer.Requests())
        commands.push_back(request.Command);
    printer.ClearRequests();
    return commands;
}

// A row names the printer read for its own intervention: one that changes the printer reads
// command 90 first unless it was read since the last intervention ended; a printer swapped on
// the same port never reaches an earlier row; a read into a file takes what its own reads see.
TEST_F(Record, RowsNameThePrinterReadForTheirOwnIntervention) {
    Journal journal(journalPath.string());
    LinkSession session(&port);
    ServiceRecord record(journal, session);
    FPCommand00& fp = session.Record();
    {
        JournalEntry entry(&record, "Dnevni izvestaj (Z)");
        fp.SendCommand(Cmd::DailyReport, "0");
        entry.OutcomeOf(fp);
    }
    EXPECT_EQ(Heard(printer), (std::vector<int>{Cmd::Diagnostic, Cmd::DailyReport}));

    // Another printer on the same port; its IBFM window reads the number.
    printer.WithModel([](sim::PrinterModel& m) {
        m.State().Ibfm = std::string(sim::IbfmPrefix) + "222222";
        m.State().Pib = "200000009";
    });
    fp.SendCommand(Cmd::Diagnostic, "");
    {
        // Read just now: no second read. The tax number written is the row's.
        JournalEntry entry(&record, "Upis PIB", "200000009");
        fp.SendCommand(Cmd::WriteTaxNumber, "987654321");
        entry.OutcomeOf(fp);
    }
    Heard(printer);
    {
        // The read into a file takes the number its own read gives; it adds no read.
        JournalEntry entry(&record, "Citanje fiskalne memorije");
        fp.SendCommand(Cmd::Diagnostic, "");
        entry.Succeeded();
    }
    EXPECT_EQ(Heard(printer), (std::vector<int>{Cmd::Diagnostic}));
    {
        // Silence after the last read: whoever answers next is read again.
        printer.faults().SetSilent(true);
        fp.SendCommand(Cmd::Diagnostic, "");
        printer.faults().SetSilent(false);
        printer.WithModel(
            [](sim::PrinterModel& m) { m.State().Ibfm = std::string(sim::IbfmPrefix) + "333333"; });
        JournalEntry entry(&record, "Tekst na displeju");
        entry.Succeeded();
    }

    const std::vector<Intervention> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Ibfm, "АГ001234") << "the Z row keeps the printer it was made on";
    EXPECT_EQ(rows[0].Pib, "") << "never read for it";
    EXPECT_FALSE(rows[0].Firmware.empty());
    EXPECT_EQ(rows[0].Firmware.find(','), rows[0].Firmware.rfind(',')) << rows[0].Firmware;
    EXPECT_EQ(rows[1].Ibfm, "АГ222222");
    EXPECT_EQ(rows[1].Pib, "987654321");
    EXPECT_EQ(rows[2].Ibfm, "АГ222222");
    EXPECT_EQ(rows[3].Ibfm, "АГ333333");
    for (const Intervention& row : rows)
        EXPECT_EQ(row.Port, printer.DevicePath());
}

// A printer that does not answer the identity read leaves its row without a printer, never with
// the one known before; a run without the record sends no read at all.
TEST_F(Record, AnUnansweredReadLeavesTheRowUnknownAndNoRecordSendsNone) {
    Journal journal(journalPath.string());
    LinkSession session(&port);
    {
        ServiceRecord record(journal, session);
        session.Record().SendCommand(Cmd::Diagnostic, "");
        JournalEntry first(&record, "Upis zaglavlja");
        first.Succeeded();
        printer.faults().SetSilent(true);
        JournalEntry second(&record, "Upis zaglavlja");
        second.Failed("Stampac ne odgovara");
        printer.faults().SetSilent(false);
    }
    const std::vector<Intervention> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Ibfm, "АГ001234");
    EXPECT_EQ(rows[1].Ibfm, "");

    printer.ClearRequests();
    Arguments args;
    args.Port = printer.DevicePath();
    args.Command = 69;
    args.Data = "0";
    args.NoRecord = true;
    EXPECT_EQ(danovik_cmd::Run(args, port, out, err), 0) << err.str();
    EXPECT_EQ(Heard(printer), (std::vector<int>{Cmd::DailyReport}));
    EXPECT_EQ(Rows().size(), 2u);
}

// Each operation keeps one row with its outcome, its values and, for a file, its full path, size
// and digest; nothing on standard error when the record is kept.
TEST_F(Record, EachOperationKeepsOneRowWithItsValuesAndItsFile) {
    printer.WithModel([](sim::PrinterModel& m) {
        for (int n = 10; n < 30; ++n)
            m.State().Articles[n] = sim::Article{sim::TaxGroupLetters[0], "1.00", "A" + std::to_string(n), 0};
    });
    EXPECT_EQ(Run(Operation::DeleteAll), 0) << err.str();
    EXPECT_EQ(Run(Operation::Fill, 100, 5), 0) << err.str();
    EXPECT_EQ(Run(Operation::PluList), 0) << err.str();
    EXPECT_EQ(Run(Operation::Dump), 0) << err.str();
    EXPECT_EQ(Run(Operation::FiscalData), 0) << err.str();
    EXPECT_EQ(err.str(), "");

    const std::vector<Intervention> rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    const std::pair<const char*, const char*> expected[] = {
        // Article 1 stays, as the placeholder it is rewritten into by way of a temporary 2.
        {"Brisanje svih artikala", "bilo artikala: 22, ostalo: 1; brisanja: 23 (brojevi od 1 do 29)"},
        {"Punjenje artikala", "od 100 do 104, upisano artikala: 5"},
        {"Cuvanje artikala", "artikala: 6"},
        {"Citanje fiskalne memorije", "neprocitanih blokova: 0"},
        {"Cuvanje fiskalnih podataka", ""},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Action, expected[i].first);
        EXPECT_EQ(rows[i].After, expected[i].second);
        EXPECT_TRUE(rows[i].Completed);
        EXPECT_EQ(rows[i].Outcome, "0");
        EXPECT_EQ(rows[i].User, JournalUser());
        // Delete all and the fill read it first; the others on their way.
        EXPECT_EQ(rows[i].Ibfm, "АГ001234") << i;
    }
    for (size_t i = 2; i < rows.size(); ++i) {
        const std::filesystem::path file = rows[i].FilePath;
        EXPECT_TRUE(file.is_absolute()) << file;
        EXPECT_EQ(file.parent_path(), directory.Path());
        const std::string bytes = Slurp(file);
        EXPECT_EQ(rows[i].FileSize, static_cast<long long>(bytes.size()));
        EXPECT_EQ(rows[i].FileSha256, Sha256Hex(bytes));
    }

    // The command line prints it, of one printer or as CSV.
    Arguments args;
    args.What = Operation::Journal;
    out.str("");
    EXPECT_EQ(danovik_cmd::RunJournal(args, out, err, journalPath.string()), 0);
    EXPECT_NE(out.str().find("АГ001234  Brisanje svih artikala  OK (0)\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("АГ001234  Citanje fiskalne memorije  OK (0)\n"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("after: bilo artikala: 22, ostalo: 1; brisanja: 23"), std::string::npos);
    args.Printer = "009999";
    out.str("");
    err.str("");
    danovik_cmd::RunJournal(args, out, err, journalPath.string());
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("no intervention"), std::string::npos);
    args.Printer = "AG001234";
    args.Csv = true;
    out.str("");
    danovik_cmd::RunJournal(args, out, err, journalPath.string());
    const std::string csv = out.str();
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6) << csv;
}

// Delete all cut short: the articles left are those the exchanges that went through leave, and
// "nepoznato" once the link was lost after the last count; never the count before.
TEST_F(Record, DeleteAllCutShortKeepsOnlyTheCountItCanKnow) {
    printer.WithModel([](sim::PrinterModel& m) {
        for (int n = 2; n <= 300; ++n)
            m.State().Articles[n] = sim::Article{sim::TaxGroupLetters[0], "1.00", "A" + std::to_string(n), 0};
    });
    const int held =
        static_cast<int>(printer.WithModel([](sim::PrinterModel& m) { return m.State().Articles.size(); }));
    printer.faults().SilentAfter(60);
    EXPECT_NE(Run(Operation::DeleteAll), 0);
    printer.faults().SilentAfter(-1);
    std::vector<Intervention> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(
        rows[0].After.rfind("bilo artikala: " + std::to_string(held) + ", ostalo: nepoznato; brisanja: ", 0),
        0u)
        << rows[0].After;

    // Stopped with the link kept (Cancel, a refusal): the count is followed through each deletion.
    Journal journal(journalPath.string());
    LinkSession session(&port);
    ServiceRecord record(journal, session);
    FPCommand00& fp = session.Record();
    JournalEntry entry(&record, "Brisanje svih artikala");
    fp.SendCommand(Cmd::Articles, "I");
    const int before = record.HeldBefore();
    ASSERT_GT(before, 3);
    fp.SendCommand(Cmd::Articles, "F");
    fp.SendCommand(Cmd::Articles, "N");
    fp.SendCommand(Cmd::Articles, "D" + fp.ReplyField(1));
    ASSERT_EQ(fp.ResultCode(), 0);
    fp.SendCommand(Cmd::Articles, "D999999"); // refused: no article goes
    EXPECT_EQ(record.HeldAfter(), before - 1);
    EXPECT_EQ(DeletedArticlesText(&record).rfind("bilo artikala: " + std::to_string(before) + ", ostalo: " +
                                                     std::to_string(before - 1) + "; brisanja: 1",
                                                 0),
              0u)
        << DeletedArticlesText(&record);
    entry.Succeeded();
}

// A single command that changes the printer is kept, with what was sent and the outcome; one
// that only reads or prints the interim report is not.
TEST_F(Record, ASingleCommandThatChangesThePrinterIsKept) {
    const struct {
        int command;
        const char* data;
        const char* action; // nullptr: not kept
        const char* outcome;
    } cases[] = {
        {62, "", nullptr, nullptr},
        {69, "2", nullptr, nullptr},
        {43, "I0", nullptr, nullptr},
        {83, "", nullptr, nullptr},
        {98, "123456789", "Upis PIB", "0"},
        {43, "0PRODAVNICA", "Upis zaglavlja", "0"},
        {98, "12", "Upis PIB", "Greska 100!"},
        {69, "0A", "Dnevni izvestaj (Z)", "0"},
    };
    size_t kept = 0;
    for (const auto& c : cases) {
        Arguments args;
        args.Port = printer.DevicePath();
        args.Command = c.command;
        args.Data = c.data;
        out.str("");
        err.str("");
        danovik_cmd::Run(args, port, out, err);
        const std::vector<Intervention> rows = Rows();
        if (c.action == nullptr) {
            EXPECT_EQ(rows.size(), kept) << c.command << " " << c.data;
            continue;
        }
        ASSERT_EQ(rows.size(), ++kept) << c.command << " " << c.data;
        EXPECT_EQ(rows.back().Action, c.action);
        EXPECT_EQ(rows.back().After, "komanda " + std::to_string(c.command) + ": " + c.data);
        EXPECT_EQ(rows.back().Outcome.rfind(c.outcome, 0), 0u) << rows.back().Outcome;
        EXPECT_EQ(rows.back().Ibfm, "АГ001234") << c.command << " " << c.data;
    }
    // The tax number written is the identity of its row.
    EXPECT_EQ(Rows()[0].Pib, "123456789");
}

// A record that cannot be kept (no folder can be made for it) or that is damaged never stops
// an operation: each runs as it would, and the notice is one line on standard error.
TEST_F(Record, ARecordThatCannotBeKeptOrIsDamagedStopsNoOperation) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* notice;
    };
    const Case cases[] = {
        {"no folder",
         [&] {
             std::filesystem::remove_all(directory.Outer() / "data");
             std::ofstream(directory.Outer() / "data") << "a file where the folder should be";
         },
         "danovik-cmd: the service record is not being kept: cannot open it: "},
        {"damaged",
         [&] {
             std::filesystem::remove_all(directory.Outer() / "data");
             std::filesystem::create_directories(journalPath.parent_path());
             std::ofstream(journalPath) << std::string(5000, 'q');
         },
         "danovik-cmd: the service record was damaged; it is kept as "},
    };
    for (const Case& c : cases) {
        const struct {
            Operation what;
            int first, count;
        } operations[] = {{Operation::DeleteAll, 0, 0},
                          {Operation::Fill, 200, 3},
                          {Operation::PluList, 0, 0},
                          {Operation::Dump, 0, 0},
                          {Operation::FiscalData, 0, 0}};
        for (const auto& operation : operations) {
            c.prepare();
            EXPECT_EQ(Run(operation.what, operation.first, operation.count), 0)
                << c.name << ": " << err.str();
            const std::string text = err.str();
            EXPECT_EQ(text.rfind(c.notice, 0), 0u) << c.name << ": " << text;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.name << ": " << text;
        }
        if (std::string(c.name) == "damaged") {
            // The last run's damaged file is kept beside the new journal, which holds its row.
            int kept = 0;
            for (const auto& entry : std::filesystem::directory_iterator(journalPath.parent_path()))
                if (entry.path().filename().string().rfind("journal.sqlite.corrupt-", 0) == 0) {
                    EXPECT_EQ(Slurp(entry.path()), std::string(5000, 'q'));
                    ++kept;
                }
            EXPECT_EQ(kept, 1);
            EXPECT_EQ(Rows().size(), 1u);
        }
    }
    EXPECT_EQ(printer.WithModel([](sim::PrinterModel& m) { return m.State().Articles.size(); }), 4u)
        << "the placeholder and the last fill's three";
}

// danovik-cmd killed in the middle of delete all leaves its row begun and without an outcome;
// the next run reads the journal and writes on.
TEST_F(Record, ARunKilledInTheMiddleLeavesARowWithoutAnOutcome) {
    printer.WithModel([](sim::PrinterModel& m) {
        for (int n = 2; n < 2000; ++n)
            m.State().Articles[n] = sim::Article{sim::TaxGroupLetters[0], "1.00", "A" + std::to_string(n), 0};
    });
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                                 "tools" / "danovik-cmd")
                                    .string();
    std::vector<std::string> args{program, "--port", printer.DevicePath(), "delete-all", "--yes"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // Until a hundred articles are gone: well inside the deletion.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (printer.WithModel([](sim::PrinterModel& m) { return m.State().Articles.size(); }) > 1900 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_GT(printer.WithModel([](sim::PrinterModel& m) { return m.State().Articles.size(); }), 1u);

    std::vector<Intervention> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Action, "Brisanje svih artikala");
    EXPECT_FALSE(rows[0].Completed);
    EXPECT_EQ(OutcomeText(rows[0]), NoOutcome);

    // The next start: the journal opens without a word and takes a new row.
    EXPECT_EQ(Run(Operation::PluList), 0);
    EXPECT_EQ(err.str(), "");
    rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].Completed);
    EXPECT_TRUE(rows[1].Completed);
    Arguments journal;
    journal.What = Operation::Journal;
    out.str("");
    danovik_cmd::RunJournal(journal, out, err, journalPath.string());
    EXPECT_NE(out.str().find("Brisanje svih artikala  started, no outcome"), std::string::npos) << out.str();
}

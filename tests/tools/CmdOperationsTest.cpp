// danovik-cmd's whole operations against the simulated printer, in this process: what they
// write, what they print, and how they end when the printer is lost or out of paper.
#include "commands/InTemporaryDirectory.h"

#include "base/TextFile.h"
#include "link/TComPort.h"
#include "sim/PtyPrinter.h"
#include "tools/danovik_cmd_lib.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using danovik_cmd::Arguments;
using danovik_cmd::Operation;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int CountLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class CmdOperations : public ::testing::Test {
protected:
    void SetUp() override {
        port.Port = printer.DevicePath();
        // A fifth of the port's time-outs: a printer that stopped answering costs 1.1 s, not 5.6 s.
        port.Timeouts = {20, 20, 20, 20, 200};
    }

    int Run(Operation what, std::vector<std::string> operands = {}, bool progress = false) {
        Arguments args;
        args.Port = printer.DevicePath();
        args.What = what;
        if (what == Operation::Fill) {
            args.First = std::stoi(operands.at(0));
            args.Count = std::stoi(operands.at(1));
        } else if (!operands.empty()) {
            args.File = operands[0];
        }
        args.Yes = true;
        out.str("");
        err.str("");
        return danovik_cmd::Run(args, port, out, err, progress);
    }

    sim::PtyPrinter printer;
    TComPort port;
    InTemporaryDirectory directory;
    std::ostringstream out, err;
};

TEST_F(CmdOperations, DumpWritesEveryBlockUnderTheWindowsNameOrTheNameGiven) {
    printer.WithModel([](sim::PrinterModel& m) { m.State().Ibfm = std::string(sim::IbfmPrefix) + "001234"; });
    EXPECT_EQ(Run(Operation::Dump), 0) << err.str();
    const std::string name = "AG001234_FMDump.txt";
    EXPECT_EQ(directory.Names(), std::vector<std::string>{name});
    const std::string dump = ReadFile(name);
    EXPECT_EQ(CountLines(dump), 2048);
    EXPECT_EQ(dump.substr(0, 8), "00000 : ");
    EXPECT_EQ(out.str(), "file=" + (directory.Path() / name).string() + "\nunread=0\n");
    EXPECT_EQ(err.str(), "");

    EXPECT_EQ(Run(Operation::Dump, {"memory.txt"}), 0);
    EXPECT_EQ(ReadFile("memory.txt"), dump);
    EXPECT_EQ(err.str(), "");
}

TEST_F(CmdOperations, OnATerminalALineShowsTheProgressAndIsEndedAfter) {
    EXPECT_EQ(Run(Operation::PluList, {"plu.txt"}, true), 0);
    // The first step is shown at once, further ones at most ten times a second.
    EXPECT_EQ(err.str().rfind("\rplu-list: 0", 0), 0u) << err.str();
    EXPECT_EQ(err.str().back(), '\n');
    EXPECT_EQ(Run(Operation::Dump, {"memory.txt"}, true), 0);
    EXPECT_EQ(err.str().rfind("\rdump: 0 of 2048", 0), 0u) << err.str();
    EXPECT_EQ(err.str().back(), '\n');
}

TEST_F(CmdOperations, TheArticleListAndTheFiscalDataAreWrittenAndCounted) {
    EXPECT_EQ(Run(Operation::PluList, {"plu.txt"}), 0) << err.str();
    EXPECT_EQ(CountLines(ReadFile("plu.txt")), 3); // the articles the printer starts with
    EXPECT_EQ(out.str(), "file=" + (directory.Path() / "plu.txt").string() + "\narticles=3\n");

    EXPECT_EQ(Run(Operation::FiscalData, {"data.txt"}), 0) << err.str();
    const std::string data = ReadFile("data.txt");
    EXPECT_EQ(CountLines(data), 20);
    EXPECT_EQ(data.substr(0, 5), "IBFM\t");
}

TEST_F(CmdOperations, FillAndDeleteAllChangeTheTable) {
    EXPECT_EQ(Run(Operation::Fill, {"100", "20"}), 0) << err.str();
    EXPECT_EQ(out.str(), "refused=0\n");
    EXPECT_EQ(printer.WithModel([](sim::PrinterModel& m) { return m.State().Articles.size(); }), 23u);

    EXPECT_EQ(Run(Operation::DeleteAll), 0) << err.str();
    const auto left = printer.WithModel([](sim::PrinterModel& m) { return m.State().Articles; });
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.begin()->first, 1);
    EXPECT_EQ(left.begin()->second.Name, "Nevazeci PLU zbog reseta");
}

// However the printer is lost, the operation stops there, writes nothing and ends with what a
// single command would: the result code, or 74 for the port.
struct LostCase {
    const char* name;
    Operation what;
    std::function<void(sim::Faults&)> fault;
    int status;
    const char* says; // the start of the message after "danovik-cmd: PORT: "
};

void PrintTo(const LostCase& c, std::ostream* os) {
    *os << c.name;
}

class CmdOperationsLosingThePrinter : public CmdOperations, public ::testing::WithParamInterface<LostCase> {};

TEST_P(CmdOperationsLosingThePrinter, StopWithNoFileAndTheExitStatusOfTheFailure) {
    GetParam().fault(printer.faults());
    EXPECT_EQ(Run(GetParam().what), GetParam().status);
    EXPECT_EQ(directory.Names(), std::vector<std::string>{});
    EXPECT_EQ(out.str(), "");
    const std::string prefix = "danovik-cmd: " + printer.DevicePath() + ": " + GetParam().says;
    EXPECT_EQ(err.str().substr(0, prefix.size()), prefix) << err.str();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CmdOperationsLosingThePrinter,
    ::testing::Values(
        LostCase{"DumpSilent", Operation::Dump, [](sim::Faults& f) { f.SilentAfter(10); }, 3,
                 "Stampac je prestao da odgovara kod bloka 11 od 2048 (adresa 00280)."},
        LostCase{"DumpHangingUp", Operation::Dump, [](sim::Faults& f) { f.HangUpAfter(10); }, 74,
                 "Stampac je prestao da odgovara kod bloka 11 od 2048 (adresa 00280)."},
        LostCase{"ArticleListRefusing", Operation::PluList, [](sim::Faults& f) { f.NakAfter(1); }, 4,
                 "Stampac je prestao da odgovara kod 2. artikla."},
        LostCase{"ArticleListHangingUp", Operation::PluList, [](sim::Faults& f) { f.HangUpAfter(2); }, 74,
                 "Stampac je prestao da odgovara kod 3. artikla."},
        LostCase{"FiscalDataSilent", Operation::FiscalData, [](sim::Faults& f) { f.SilentAfter(3); }, 3,
                 "Stampac je prestao da odgovara (komanda 62)."}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder the file goes to is tried before the first command: a folder that takes no file
// (for root too) ends the operation at once with 73 and says where and why.
TEST_F(CmdOperations, AFolderThatCannotBeWrittenEndsTheOperationBeforeAnythingIsSent) {
    std::ofstream("plain") << "x";
    struct Case {
        Operation what;
        std::string file;   // empty: the windows' name in the current folder
        std::string cwd;    // where the tool runs
        std::string folder; // as the message names it
        std::string why;
    };
    const Case cases[] = {
        {Operation::Dump, "plain/AG.txt", "", (directory.Path() / "plain").string(), std::strerror(ENOTDIR)},
        {Operation::PluList, "none/plu.txt", "", (directory.Path() / "none").string(), std::strerror(ENOENT)},
        {Operation::FiscalData, "", "/sys", "/sys", std::strerror(FolderWriteError("/sys"))},
        // The kernel's folder is there and says a new file's folder is missing.
        {Operation::PluList, "", "/proc", "/proc", "the folder takes no files"},
    };
    for (const Case& c : cases) {
        if (!c.cwd.empty())
            std::filesystem::current_path(c.cwd);
        EXPECT_EQ(Run(c.what, c.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.file}),
                  danovik_cmd::CantCreateExit);
        std::filesystem::current_path(directory.Path());
        EXPECT_EQ(err.str(), "danovik-cmd: cannot write a file in " + c.folder + ": " + c.why +
                                 "; nothing was read from the printer\n");
        EXPECT_EQ(out.str(), "");
        EXPECT_TRUE(printer.Requests().empty()) << c.folder;
    }
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"plain"});
}

// A file that fails at the end (its name taken by a folder) is named in English, as every message
// of the tool, and the folder is left as it was.
TEST_F(CmdOperations, AFileThatCannotBeWrittenAtTheEndIsNamedWithTheReason) {
    std::filesystem::create_directory("plu.txt");
    EXPECT_EQ(Run(Operation::PluList, {"plu.txt"}), danovik_cmd::CantCreateExit);
    EXPECT_EQ(err.str(), "danovik-cmd: cannot write plu.txt: " + std::string(std::strerror(EISDIR)) + "\n");
    EXPECT_TRUE(std::filesystem::is_directory("plu.txt"));
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"plu.txt"});
}

TEST_F(CmdOperations, PaperOutEndsTheFillWithItsResult) {
    printer.faults().PaperOut(100);
    EXPECT_EQ(Run(Operation::Fill, {"100", "5"}), 99);
    EXPECT_EQ(out.str(), "refused=0\n");
    EXPECT_NE(err.str().find("Nema BON papira!"), std::string::npos) << err.str();
    EXPECT_EQ(printer.WithModel([](sim::PrinterModel& m) { return m.State().Articles.size(); }), 3u);
}

TEST_F(CmdOperations, ADayNotClosedRefusesDeleteAll) {
    printer.WithModel([](sim::PrinterModel& m) { m.State().ReceiptCounter = 4; });
    EXPECT_EQ(Run(Operation::DeleteAll), danovik_cmd::RefusedExit);
    EXPECT_EQ(err.str(), "danovik-cmd: " + printer.DevicePath() + ": Dan nije zatvoren!\n");
    EXPECT_EQ(printer.WithModel([](sim::PrinterModel& m) { return m.State().Articles.size(); }), 3u);
}

} // namespace

// danovik-cmd's whole operations against the simulated printer, in this process: what they
// write, what they print, and how they end when the printer is lost or out of paper.
#include "commands/InTemporaryDirectory.h"

#include "base/TextFile.h"
#include "link/TComPort.h"
#include "sim/PtyPrinter.h"
#include "tools/danovik_cmd_lib.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using danovik_cmd::Arguments;
using danovik_cmd::Operation;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// danovik-cmd run as the technician runs it, to its end: the exit status and its standard error.
std::pair<int, std::string> RunCmd(std::vector<std::string> args) {
    args.insert(args.begin(), (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                               "tools" / "danovik-cmd")
                                  .string());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    char errName[] = "/tmp/danovik-cmd-err-XXXXXX";
    const int errFd = ::mkstemp(errName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(errFd);
    const std::string err = ReadFile(errName);
    ::unlink(errName);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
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

// A command that adds a permanent record of the fiscal memory goes to the printer only with
// --yes; without it the port is not even opened.
TEST_F(CmdOperations, TheFiscalMemoryNumberIsWrittenOnlyWithYes) {
    const std::string number = "8,\\xC0\\xC3009999";
    const auto held = [this] {
        return printer.WithModel([](sim::PrinterModel& m) { return m.State().Ibfm; });
    };
    const std::string before = held();

    const auto [refused, says] = RunCmd({"--port", printer.DevicePath(), "91", number});
    EXPECT_EQ(refused, danovik_cmd::UsageExit);
    EXPECT_EQ(says, "danovik-cmd: command 91 adds the fiscal-memory number (IBFM) to the fiscal memory for "
                    "good; say --yes to do it\n");
    EXPECT_TRUE(printer.Requests().empty());
    EXPECT_EQ(held(), before);

    const auto [written, said] = RunCmd({"--port", printer.DevicePath(), "--yes", "91", number});
    EXPECT_EQ(written, 0) << said;
    const auto requests = printer.Requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.Command == 91; }),
              1);
    EXPECT_EQ(held(), std::string(sim::IbfmPrefix) + "009999");
}

// A FILE given that is no regular file, or a name the file system cannot take, ends the
// operation before the first command with 73 and one line; what stood there stays as it was.
TEST_F(CmdOperations, AFileThatIsNoRegularFileIsRefusedBeforeAnythingIsSent) {
    std::ofstream("pointed.txt") << "kept";
    std::filesystem::create_symlink("pointed.txt", "link.txt");
    std::filesystem::create_symlink("nowhere.txt", "dangling.txt");
    std::filesystem::create_directory("folder.txt");
    ASSERT_EQ(::mkfifo("fifo.txt", 0644), 0);
    const bool device = ::mknod("null.txt", S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct Case {
        std::string file;
        std::string why;
        std::filesystem::file_type type; // what stands there after; none: a name that cannot be looked up
    };
    std::vector<Case> cases = {
        {"folder.txt", "it is a directory, not a regular file", std::filesystem::file_type::directory},
        {"fifo.txt", "it is a FIFO, not a regular file", std::filesystem::file_type::fifo},
        {"link.txt", "it is a symbolic link, not a regular file", std::filesystem::file_type::symlink},
        {"dangling.txt", "it is a symbolic link, not a regular file", std::filesystem::file_type::symlink},
        {std::string(304, 'n'), std::strerror(ENAMETOOLONG), std::filesystem::file_type::none},
        {"folder.txt/" + std::string(300, 'n'), std::strerror(ENAMETOOLONG),
         std::filesystem::file_type::none},
    };
    // A device node needs root; where it can be made, it is the case that matters most.
    if (device)
        cases.push_back({"null.txt", "it is a character device, not a regular file",
                         std::filesystem::file_type::character});
    for (const Case& c : cases) {
        for (const Operation what : {Operation::FiscalData, Operation::Dump, Operation::PluList}) {
            EXPECT_EQ(Run(what, {c.file}), danovik_cmd::CantCreateExit) << c.file;
            EXPECT_EQ(err.str(), "danovik-cmd: cannot write " + c.file + ": " + c.why +
                                     "; nothing was read from the printer\n");
            EXPECT_EQ(out.str(), "");
        }
        std::error_code ignored;
        EXPECT_EQ(std::filesystem::symlink_status(c.file, ignored).type(), c.type) << c.file;
    }
    EXPECT_TRUE(printer.Requests().empty());
    EXPECT_EQ(ReadFile("pointed.txt"), "kept");
    std::vector<std::string> left = {"dangling.txt", "fifo.txt", "folder.txt", "link.txt", "pointed.txt"};
    if (device)
        left.insert(left.begin() + 4, "null.txt");
    EXPECT_EQ(directory.Names(), left);
    EXPECT_TRUE(std::filesystem::is_empty("folder.txt"));
}

// Over a regular file the operation writes, and the file keeps its permission bits.
TEST_F(CmdOperations, AnExistingPrivateFileIsWrittenAndStaysPrivate) {
    std::ofstream("fiscal.txt") << "earlier";
    std::filesystem::permissions("fiscal.txt",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(Run(Operation::FiscalData, {"fiscal.txt"}), 0) << err.str();
    EXPECT_NE(ReadFile("fiscal.txt"), "earlier");
    EXPECT_GT(CountLines(ReadFile("fiscal.txt")), 3);
    EXPECT_EQ(std::filesystem::status("fiscal.txt").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"fiscal.txt"});
}

// The windows' name is known only once the printer has told its number: what stands there is
// found at the end, named with the reason in English, as every message of the tool, and left as
// it was.
TEST_F(CmdOperations, AFileThatCannotBeWrittenAtTheEndIsNamedWithTheReason) {
    printer.WithModel([](sim::PrinterModel& m) { m.State().Ibfm = std::string(sim::IbfmPrefix) + "001234"; });
    std::filesystem::create_directory("AG001234_PLU.txt");
    EXPECT_EQ(Run(Operation::PluList), danovik_cmd::CantCreateExit);
    EXPECT_EQ(err.str(),
              "danovik-cmd: cannot write AG001234_PLU.txt: it is a directory, not a regular file\n");
    EXPECT_TRUE(std::filesystem::is_directory("AG001234_PLU.txt"));
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"AG001234_PLU.txt"});

    std::filesystem::remove("AG001234_PLU.txt");
    std::filesystem::create_symlink("elsewhere.txt", "AG001234_PLU.txt");
    EXPECT_EQ(Run(Operation::PluList), danovik_cmd::CantCreateExit);
    EXPECT_EQ(err.str(),
              "danovik-cmd: cannot write AG001234_PLU.txt: it is a symbolic link, not a regular file\n");
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"AG001234_PLU.txt"});
}

// A fill the printer refused article by article did nothing: it ends with 65 and the count.
TEST_F(CmdOperations, AFillThePrinterRefusedWhollyEndsWith65) {
    EXPECT_EQ(Run(Operation::Fill, {"100000", "4"}), danovik_cmd::RefusedExit);
    EXPECT_EQ(out.str(), "refused=4\n");
    EXPECT_EQ(err.str(), "danovik-cmd: " + printer.DevicePath() + ": the printer refused all 4 articles\n");

    // One article taken is a fill that did something; the refused are counted.
    EXPECT_EQ(Run(Operation::Fill, {"99999", "3"}), 0) << err.str();
    EXPECT_EQ(out.str(), "refused=2\n");
    EXPECT_EQ(err.str(), "");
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

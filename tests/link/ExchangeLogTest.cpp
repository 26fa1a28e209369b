/*
 * Checks that a LinkSession appends a stamped line to its log only for failed exchanges, creating
 * the directories on demand. The tests also cover the note for a held request, and show that a
 * blank or unwritable name writes nothing. The fixture wires a scripted port into a session and
 * sends commands through its record. Another test counts heap allocations around one failed
 * exchange on a port with no buffers. The line is built only when the log has a name it might
 * write.
 */
#include "CountingNew.h"
#include "ScriptedPort.h"

#include "link/LinkSession.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ExchangeLog : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent test processes apart; removing first clears what an
        // interrupted earlier run left behind.
        dir = fs::temp_directory_path() / ("danovik-log-" + std::to_string(::getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> Lines(const fs::path& file) {
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    fs::path dir;
    ScriptedPort port;
    // Members initialise in declaration order: the port exists before the session takes its
    // address, and the session before its record is bound.
    LinkSession session{&port};
    FPCommand00& fp = session.Record();
};

TEST_F(ExchangeLog, FailedExchangesAreAppendedUnderADirectoryCreatedOnDemand) {
    const fs::path file = dir / "a" / "b" / "exchanges.log";
    session.SetLogFile(file.string());
    // No responder is set yet, so this exchange gets silence and logs e=3 with sequence 32.
    fp.SendCommand(62, "");
    port.Responder = [](const ScriptedPort::Bytes& f, int) {
        return ReplyFrame(FrameSeq(f), FrameCmd(f), "ok");
    };
    fp.SendCommand(62, ""); // a clean exchange is not logged
    port.Responder = [](const ScriptedPort::Bytes& f, int) {
        // Setting bit 0 of the third status byte makes the exchange fail with e=99, so it is
        // logged; its status shows as 000001000000.
        const std::uint8_t paperOut[6] = {0, 0, 1, 0, 0, 0};
        return ReplyFrame(FrameSeq(f), FrameCmd(f), "x", paperOut);
    };
    fp.SendCommand(44, "1,1");

    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u);
    // The stamp is a 19-character date and time plus a space, which is why another test cuts lines
    // at 20.
    const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*)$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, stamp)) << lines[0];
    EXPECT_EQ(m[1].str(), "; 000000000000 ; S=62 \"\"; R=62 \"\"; e=3; s=32; l=36");
    ASSERT_TRUE(std::regex_match(lines[1], m, stamp)) << lines[1];
    EXPECT_EQ(m[1].str(), "; 000001000000 ; S=44 \"1,1\"; R=44 \"x\"; e=99; s=34; l=44");
}

// A request the line held is told apart from a printer that did not answer: with XON/XOFF on,
// the XOFF itself never reaches the program, so the log says so.
TEST_F(ExchangeLog, AHeldRequestSaysTheLineHeldIt) {
    const fs::path file = dir / "exchanges.log";
    session.SetLogFile(file.string());
    // A port that accepts no bytes holds the request, which the log notes after the usual fields.
    port.WriteLimit = [](int, int) { return 0; };
    fp.SendCommand(62, "");
    port.WriteLimit = nullptr;
    fp.SendCommand(62, ""); // silent: no note

    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(20), "; 000000000000 ; S=62 \"\"; R=62 \"\"; e=3; s=32; l=36; "
                                   "slanje zadrzano: XOFF stampaca ili linija ne prima bajtove");
    EXPECT_EQ(lines[1].substr(20), "; 000000000000 ; S=62 \"\"; R=62 \"\"; e=3; s=33; l=36");
}

TEST_F(ExchangeLog, NoNameMeansNoFile) {
    // An empty name and a single space both count as no name.
    for (const char* name : {"", " "}) {
        Log log;
        log.FileName = name;
        fs::create_directories(dir);
        const auto before = fs::current_path();
        // Working inside the test directory makes a file written under a blank relative name show
        // up there and fail the emptiness check.
        fs::current_path(dir);
        log.AppendLine("line");
        fs::current_path(before);
        EXPECT_TRUE(fs::is_empty(dir)) << '"' << name << '"';
    }
}

TEST_F(ExchangeLog, AnUnwritablePlaceIsIgnored) {
    fs::create_directories(dir);
    Log log;
    log.FileName = (dir / "missing-dir-is-a-file").string();
    std::ofstream(log.FileName) << "x";
    // Creating the directory part fails because it names a plain file, and the append is dropped
    // without an error.
    log.FileName += "/inside.log"; // its directory part is a plain file
    log.AppendLine("line");
    EXPECT_FALSE(fs::exists(log.FileName));
}

// A printer that never answers, through a port that allocates nothing of its own.
class SilentPort : public SerialPort {
public:
    void Open() override {}
    bool Connected() const override { return true; }
    void Close() override {}
    void ClearBuffer(bool, bool) override {}
    // Every write is accepted whole and every read brings nothing, so each exchange ends as no
    // answer. The port allocates nothing, so the counts are the link's alone.
    int Write(const void*, int count) override { return count; }
    int Read(void*, int) override { return 0; }
};

TEST(FailedExchange, BuildsItsLogLineOnlyForALogThatWrites) {
    SilentPort port;
    LinkSession session(&port);
    FPCommand00& fp = session.Record();
    const auto allocationsOfAFailedExchange = [&fp] {
        CountingNew::Start();
        fp.SendCommand(62, "");
        return CountingNew::Stop();
    };
    // With no log file a failed exchange allocates nothing.
    EXPECT_EQ(allocationsOfAFailedExchange(), 0);
    EXPECT_EQ(fp.ResultCode(), 3);
    // A blank name is treated as no log, so still nothing is allocated.
    session.SetLogFile(" ");
    EXPECT_EQ(allocationsOfAFailedExchange(), 0);
    // A directory that cannot be made: the line is built, and nothing is written.
    session.SetLogFile("/proc/danovik-no-such-dir/exchanges.log");
    EXPECT_GT(allocationsOfAFailedExchange(), 0);
}

} // namespace

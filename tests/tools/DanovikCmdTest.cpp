#include "link/ScriptedPort.h"

#include "base/Exception.h"
#include "link/P00_fpsend.h"
#include "tools/Relay.h"
#include "tools/danovik_cmd_lib.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using namespace danovik_cmd;

namespace {

TEST(DanovikCmd, DataEscapes) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"1,1", "1,1"},
        {"8,\\xC0\\xc3123456", "8,\xC0\xC3"
                               "123456"},
        {"a\\\\b", "a\\b"},
        {"\\x00", std::nullopt},
        {"\\x4", std::nullopt},
        {"\\xZZ", std::nullopt},
        {"\\", std::nullopt},
        {"a\\n", std::nullopt},
        {"", ""},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(ParseData(text), bytes) << text;
}

TEST(DanovikCmd, ReplyEscapes) {
    EXPECT_EQ(EscapeReply("07-12-06 15:04:05"), "07-12-06 15:04:05");
    EXPECT_EQ(EscapeReply(std::string("\xC0\xC3"
                                      "1\\\x1F\x7F~",
                                      7)),
              "\\xC0\\xC31\\x5C\\x1F\\x7F~");
}

TEST(DanovikCmd, Arguments) {
    std::ostringstream err;
    const char* full[] = {"danovik-cmd", "--port", "/dev/pts/3", "--baud", "57600", "43", "I0"};
    auto args = ParseArguments(7, full, err);
    ASSERT_TRUE(args);
    EXPECT_EQ(args->Port, "/dev/pts/3");
    EXPECT_EQ(args->Baud, 57600);
    EXPECT_EQ(args->Command, 43);
    EXPECT_EQ(args->Data, "I0");

    const char* bare[] = {"danovik-cmd", "62"};
    args = ParseArguments(2, bare, err);
    ASSERT_TRUE(args);
    EXPECT_EQ(args->Port, "COM1");
    EXPECT_EQ(args->Baud, 19200);
    EXPECT_EQ(args->Data, "");

    // Options may follow the command, take their value after '=', and "--" lets DATA begin with '-'.
    const char* late[] = {"danovik-cmd", "52", "--baud=14400", "--port=COM3", "--", "-7"};
    args = ParseArguments(6, late, err);
    ASSERT_TRUE(args);
    EXPECT_EQ(args->Port, "COM3");
    EXPECT_EQ(args->Baud, 14400);
    EXPECT_EQ(args->Command, 52);
    EXPECT_EQ(args->Data, "-7");
    EXPECT_EQ(err.str(), "");
}

TEST(DanovikCmd, FindTakesThePortsInTheirOrderAndAll) {
    std::ostringstream err;
    const char* named[] = {"danovik-cmd", "find", "/dev/ttyUSB1", "--all", "ttyS0"};
    auto args = ParseArguments(5, named, err);
    ASSERT_TRUE(args) << err.str();
    EXPECT_EQ(args->What, danovik_cmd::Operation::Find);
    EXPECT_TRUE(args->All);
    EXPECT_EQ(args->Ports, (std::vector<std::string>{"/dev/ttyUSB1", "ttyS0"}));
    const char* bare[] = {"danovik-cmd", "find"};
    args = ParseArguments(2, bare, err);
    ASSERT_TRUE(args);
    EXPECT_FALSE(args->All);
    EXPECT_TRUE(args->Ports.empty());
    EXPECT_EQ(err.str(), "");
}

TEST(DanovikCmd, JournalTakesThePrinterAndCsvOrTheCheck) {
    std::ostringstream err;
    const char* argv[] = {"danovik-cmd", "journal", "--printer", "001234", "--csv"};
    const auto args = ParseArguments(5, argv, err);
    ASSERT_TRUE(args) << err.str();
    EXPECT_EQ(args->What, Operation::Journal);
    EXPECT_EQ(args->Printer, "001234");
    EXPECT_TRUE(args->Csv);
    const char* plain[] = {"danovik-cmd", "journal"};
    const auto listing = ParseArguments(2, plain, err);
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->Printer.empty());
    EXPECT_FALSE(listing->Csv);
    EXPECT_FALSE(listing->Check);
    const char* check[] = {"danovik-cmd", "journal", "--check"};
    const auto checked = ParseArguments(3, check, err);
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->Check);
    EXPECT_EQ(err.str(), "");
}

TEST(DanovikCmd, TheUsageNamesEveryOperation) {
    std::ostringstream usage;
    PrintUsage(usage);
    for (const char* operation :
         {"dump [FILE]", "plu-list [FILE]", "fiscal-data [FILE]", "delete-all --yes", "fill FIRST COUNT",
          "find [--all] [PORT...]", "relay --printer PORT [--host PORT]", "journal [--printer IBFM] [--csv]",
          "journal.sqlite"})
        EXPECT_NE(usage.str().find(operation), std::string::npos) << operation;
}

TEST(DanovikCmd, HelpAndVersionNeedNoCommand) {
    std::ostringstream err;
    const char* help[] = {"danovik-cmd", "--help"};
    auto args = ParseArguments(2, help, err);
    ASSERT_TRUE(args);
    EXPECT_TRUE(args->Help);
    const char* version[] = {"danovik-cmd", "--version"};
    args = ParseArguments(2, version, err);
    ASSERT_TRUE(args);
    EXPECT_TRUE(args->Version);
    EXPECT_EQ(err.str(), "");
}

TEST(DanovikCmd, AWrongCommandLineSaysWhatWasWrong) {
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{}, "a COMMAND number or an OPERATION is missing"},
        {{"6x2"}, "COMMAND is a number of at most six digits, not '6x2'"},
        {{"x62"},
         "unknown operation 'x62': dump, plu-list, fiscal-data, delete-all, fill, find, relay or journal"},
        {{"journal", "001234"}, "journal takes no arguments, only [--printer IBFM] and [--csv], or --check"},
        {{"journal", "--host", "/dev/pts/3"}, "--host belongs to relay"},
        {{"--csv", "dump"}, "--csv goes with journal"},
        {{"--check", "62"}, "--check goes with journal"},
        {{"journal", "--check", "--csv"},
         "--check checks the whole record: it takes neither --printer nor --csv"},
        {{"journal", "--check", "--printer", "001234"},
         "--check checks the whole record: it takes neither --printer nor --csv"},
        {{"--printer", "001234", "62"}, "--printer and --host belong to relay, --printer also to journal"},
        {{"find", ""}, "PORT must not be empty"},
        {{"--all", "dump"}, "--all goes with find"},
        {{"--all", "62"}, "--all goes with find"},
        {{"dump", "a", "b"}, "dump takes at most one FILE"},
        {{"plu-list", ""}, "FILE must not be empty"},
        {{"delete-all"}, "delete-all deletes every article of the printer; say --yes to do it"},
        {{"delete-all", "--yes", "5"}, "delete-all takes no arguments"},
        {{"fill", "100"}, "fill takes FIRST and COUNT"},
        {{"fill", "0", "10"}, "FIRST is an article number from 1 to 99999, not '0'"},
        {{"fill", "100", "1001"}, "COUNT is from 1 to 1000, not '1001'"},
        {{"--port"}, "--port needs a port name"},
        {{"--port="}, "--port needs a port name"},
        {{"62", "a", "b"}, "too many arguments: COMMAND and at most one DATA"},
        {{"--baud", "0", "62"}, "--baud needs a rate in bit/s from 1 to 4000000, not '0'"},
        {{"--baud", "fast", "62"}, "--baud needs a rate in bit/s from 1 to 4000000, not 'fast'"},
        {{"--baud", "62"}, "a COMMAND number or an OPERATION is missing"},
        {{"--speed", "9600", "62"}, "unknown option '--speed'"},
        {{"62", "\\x00"}, "DATA takes any byte but zero, as \\xHH, with \\\\ for a backslash"},
    };
    for (const auto& [operands, why] : cases) {
        std::vector<const char*> argv{"danovik-cmd"};
        argv.insert(argv.end(), operands.begin(), operands.end());
        std::ostringstream err;
        EXPECT_FALSE(ParseArguments(static_cast<int>(argv.size()), argv.data(), err)) << why;
        EXPECT_EQ(err.str(), std::string("danovik-cmd: ") + why + "\nTry 'danovik-cmd --help'.\n");
    }
}

TEST(DanovikCmd, PrintsThreeLinesAndExitsWithTheResult) {
    ScriptedPort port;
    port.Responder = [](const ScriptedPort::Bytes& f, int) {
        const std::uint8_t status[6] = {0x80, 0x80, 0x81, 0x80, 0x80, 0xA8};
        return ReplyFrame(FrameSeq(f), FrameCmd(f), "A\\B", status);
    };
    std::ostringstream out, err;
    Arguments args;
    args.Command = 44;
    args.Data = "1,1";
    EXPECT_EQ(danovik_cmd::Run(args, port, out, err), 99);
    EXPECT_EQ(out.str(), "result=99\nstatus=000001000028\nreply=A\\x5CB\n");
    EXPECT_EQ(err.str(), "danovik-cmd: COM1: Nema BON papira!\n\nStatus: 000001000028\n");
}

TEST(DanovikCmd, APortErrorExitsWith74AndNamesThePort) {
    struct FailingPort : ScriptedPort {
        void Open() override { throw Exception("Unable to open com port (win error code: 2)"); }
    } port;
    std::ostringstream out, err;
    Arguments args;
    args.Port = "COM7";
    EXPECT_EQ(danovik_cmd::Run(args, port, out, err), 74);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "danovik-cmd: COM7: Unable to open com port (win error code: 2)\n");
}

// The relay sets nothing up, and passes nothing, before it knows it can keep what it relays.
TEST(DanovikCmd, ARelayWhoseCaptureCannotBeMadeExitsWith73BeforeOpeningAPort) {
    danovik_cmd::RelayOptions options;
    options.Printer = "/nonexistent-port";
    options.Capture = "/nonexistent-folder/relay.pcap";
    std::ostringstream out, err;
    EXPECT_EQ(danovik_cmd::RunRelay(options, -1, out, err), 73);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("danovik-cmd: relay: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find("/nonexistent-folder/relay.pcap"), std::string::npos) << err.str();

    options.Capture.clear();
    EXPECT_EQ(danovik_cmd::RunRelay(options, -1, out, err), 74);
}
} // namespace

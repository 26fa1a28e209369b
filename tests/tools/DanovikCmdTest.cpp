/*
 * Drives the danovik-cmd library from outside. ParseArguments turns argv into Arguments, or writes
 * one error line to err and returns nothing. ParseData and EscapeReply convert between the command
 * line's escaped text and raw bytes. Run and RunRelay do the work against a port and return the
 * exit status. The tests cover defaults, where options may go, each operation's own options, every
 * refusal message and the --yes guard on permanent fiscal records; Run is tried against a
 * ScriptedPort whose replies come from a lambda.
 */
#include "link/ScriptedPort.h"

#include "base/Exception.h"
#include "link/P00_fpsend.h"
#include "tools/Relay.h"
#include "tools/danovik_cmd_lib.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <vector>

using namespace danovik_cmd;

namespace {

TEST(DanovikCmd, DataEscapes) {
    // Each case pairs the argument text with the bytes it must decode to, or nullopt when it is
    // refused. A \xHH escape takes hex digits in either case. The C++ literal is split after
    // "\xC3" because a hex escape there would swallow the following digits. These are all refused:
    // a zero byte, a short or non-hex escape, a lone trailing backslash and any other escape such
    // as "\n". Empty text gives empty data.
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
    // Bytes outside printable ASCII, and the backslash itself, come out as \xHH in upper-case hex,
    // so a backslash becomes "\x5C" and not "\\", while '~' stays. The length 7 is passed so that
    // the string holds exactly these seven bytes.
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

    // With only a command, the port defaults to COM1, the rate to 19200 and the data to empty.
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
    // err is shared by all three parses and must still be empty, so none of them wrote a warning.
    EXPECT_EQ(err.str(), "");
}

TEST(DanovikCmd, FindTakesThePortsInTheirOrderAndAll) {
    std::ostringstream err;
    // The PORT operands keep their command-line order even with --all between them.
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
    // The printer number stays a string, so its leading zeros survive.
    EXPECT_EQ(args->Printer, "001234");
    EXPECT_TRUE(args->Csv);
    const char* plain[] = {"danovik-cmd", "journal"};
    const auto listing = ParseArguments(2, plain, err);
    ASSERT_TRUE(listing);
    // Without options the journal lists everything: no printer filter, no CSV and no check.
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
    // Each synopsis is matched as a substring, so its exact brackets and spacing are part of what
    // the usage must print.
    for (const char* operation :
         {"dump [FILE]", "plu-list [FILE]", "fiscal-data [FILE]", "delete-all --yes", "fill FIRST COUNT",
          "find [--all] [PORT...]", "relay --printer PORT [--host PORT]",
          "journal [--printer IBFM] [--from DATE] [--to DATE] [--search TEXT] [--csv]", "journal.sqlite"})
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
    // Each case gives the operands after the program name and the message expected for them.
    // --baud takes the next word as its value, so in "--baud 62" the 62 becomes the rate and the
    // command is reported missing. "fill 99999 2" would cover 99999 and 100000, one past the last
    // article, so it is refused even though FIRST and COUNT are each in range.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{}, "a COMMAND number or an OPERATION is missing"},
        {{"6x2"}, "COMMAND is a number of at most six digits, not '6x2'"},
        {{"x62"},
         "unknown operation 'x62': dump, plu-list, fiscal-data, delete-all, fill, find, relay or journal"},
        {{"journal", "001234"},
         "journal takes no arguments, only [--printer IBFM], [--from DATE], [--to DATE], [--search TEXT] and "
         "[--csv], or --check, or --merge FILE..."},
        {{"journal", "--host", "/dev/pts/3"}, "--host belongs to relay"},
        {{"--csv", "dump"}, "--csv goes with journal"},
        {{"--check", "62"}, "--check goes with journal"},
        {{"journal", "--check", "--csv"},
         "--check checks the whole record: it takes no --printer, --from, --to, --search or --csv"},
        {{"journal", "--check", "--printer", "001234"},
         "--check checks the whole record: it takes no --printer, --from, --to, --search or --csv"},
        {{"--printer", "001234", "62"}, "--printer and --host belong to relay, --printer also to journal"},
        {{"find", ""}, "PORT must not be empty"},
        {{"--all", "dump"}, "--all goes with find"},
        {{"--all", "62"}, "--all goes with find"},
        {{"dump", "a", "b"}, "dump takes at most one FILE"},
        {{"plu-list", ""}, "FILE must not be empty"},
        {{"delete-all", "--yes", "5"}, "delete-all takes no arguments"},
        {{"fill", "100"}, "fill takes FIRST and COUNT"},
        {{"fill", "0", "10"}, "FIRST is an article number from 1 to 99999, not '0'"},
        {{"fill", "100", "1001"}, "COUNT is from 1 to 1000, not '1001'"},
        {{"fill", "99999", "2"},
         "fill 99999 2 would end at article 100000; the last article number is 99999"},
        {{"fill", "99001", "1000"},
         "fill 99001 1000 would end at article 100000; the last article number is 99999"},
        {{"fill", "100000", "1"}, "FIRST is an article number from 1 to 99999, not '100000'"},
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
        // Every refusal is a single line, prefixed with the program name, followed by a hint line
        // pointing to --help.
        EXPECT_EQ(err.str(), std::string("danovik-cmd: ") + why + "\nTry 'danovik-cmd --help'.\n");
    }
}

// What adds a permanent record of the fiscal memory, decided by the command and its data, is
// refused without --yes in one line that names the record; everything else needs no --yes.
TEST(DanovikCmd, APermanentRecordNeedsYes) {
    const char* const ibfm = "the fiscal-memory number (IBFM)";
    const char* const closing = "the daily closing (Z report)";
    // Each case gives a command and its data, with the record the refusal must name, or nullptr
    // where no --yes is needed. "0091" is still command 91. In these cases command 69 is refused
    // with data "0A", "0", "1" or none, but not with "2". Command 83 is refused only when it has
    // data.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{"91", "8,\\xC0\\xC3009999"}, ibfm},
        {{"0091", "8,\\xC0\\xC3009999"}, ibfm},
        {{"92", "00000000"}, ibfm},
        {{"83", "02,111111111,20.00,10.00,0,0,0,0,0,0,0"}, "the tax rates"},
        {{"72", "\\xC0\\xC3001234"}, "the fiscalization"},
        {{"72"}, "the fiscalization"},
        {{"69", "0A"}, closing},
        {{"69", "0"}, closing},
        {{"69"}, closing},
        {{"69", "1"}, closing},
        {{"83"}, nullptr},
        {{"69", "2"}, nullptr},
        {{"90", "1"}, nullptr},
        {{"98", "123456789"}, nullptr},
        {{"61", "01-01-24 10:00:00"}, nullptr},
        {{"107", "P\\xC05,1.00,5 Test artikal 5"}, nullptr},
    };
    for (const auto& [operands, record] : cases) {
        // The port is fixed, so only the command and its data decide whether the parse succeeds.
        std::vector<const char*> argv{"danovik-cmd", "--port", "/dev/pts/3"};
        argv.insert(argv.end(), operands.begin(), operands.end());
        std::ostringstream err;
        const auto args = ParseArguments(static_cast<int>(argv.size()), argv.data(), err);
        if (record == nullptr) {
            EXPECT_TRUE(args) << operands[0] << ": " << err.str();
            continue;
        }
        EXPECT_FALSE(args) << operands[0];
        // stoi drops leading zeros, so "0091" is named in the message as command 91.
        EXPECT_EQ(err.str(), "danovik-cmd: command " + std::to_string(std::stoi(operands[0])) + " adds " +
                                 record + " to the fiscal memory for good; say --yes to do it\n");
        // Adding --yes after the data must turn the same line into a successful parse with nothing
        // written to err.
        argv.push_back("--yes");
        std::ostringstream quiet;
        const auto asked = ParseArguments(static_cast<int>(argv.size()), argv.data(), quiet);
        ASSERT_TRUE(asked) << quiet.str();
        EXPECT_EQ(asked->Command, std::stoi(operands[0]));
        EXPECT_EQ(quiet.str(), "");
    }

    // delete-all is an operation and not a command number, and it has a refusal message of its
    // own.
    std::ostringstream err;
    const char* all[] = {"danovik-cmd", "delete-all"};
    EXPECT_FALSE(ParseArguments(2, all, err));
    EXPECT_EQ(err.str(),
              "danovik-cmd: delete-all deletes every article of the printer; say --yes to do it\n");
}

TEST(DanovikCmd, TheUsageListsWhatNeedsYes) {
    std::ostringstream usage;
    PrintUsage(usage);
    for (const char* named : {"--yes", "91 and 92", "83 with DATA", "72", "69 unless its DATA begins with 2",
                              "up to article 99999", "symbolic link"})
        EXPECT_NE(usage.str().find(named), std::string::npos) << named;
}

TEST(DanovikCmd, PrintsThreeLinesAndExitsWithTheResult) {
    ScriptedPort port;
    // Every frame gets a reply with the request's own sequence and command, the data "A\B" and a
    // fixed status table.
    port.Responder = [](const ScriptedPort::Bytes& f, int) {
        const std::uint8_t status[6] = {0x80, 0x80, 0x81, 0x80, 0x80, 0xA8};
        return ReplyFrame(FrameSeq(f), FrameCmd(f), "A\\B", status);
    };
    std::ostringstream out, err;
    Arguments args;
    args.Command = 44;
    args.Data = "1,1";
    // Run returns the printer's result code, here 99, as its exit status.
    EXPECT_EQ(danovik_cmd::Run(args, port, out, err), 99);
    // Three lines go to out: the result, the status as digits, and the reply escaped as
    // EscapeReply does, so its backslash prints as \x5C.
    EXPECT_EQ(out.str(), "result=99\nstatus=000001000028\nreply=A\\x5CB\n");
    // The printer's message for the result goes to err after the port name. Port is not set, so
    // the name is COM1.
    EXPECT_EQ(err.str(), "danovik-cmd: COM1: Nema BON papira!\n\nStatus: 000001000028\n");
}

TEST(DanovikCmd, APortErrorExitsWith74AndNamesThePort) {
    // Open throws, so nothing is sent. The exception text reaches err after the port name, and the
    // exit status is 74.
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
    // Both the printer path and the capture folder are absent. The capture is checked first, so
    // the result is 73 and not the port's 74.
    danovik_cmd::RelayOptions options;
    options.Printer = "/nonexistent-port";
    options.Capture = "/nonexistent-folder/relay.pcap";
    std::ostringstream err;
    int out[2];
    // A non-blocking pipe serves as the relay's output. A read with nothing written fails at once
    // instead of blocking, which shows that nothing was passed through.
    ASSERT_EQ(::pipe2(out, O_NONBLOCK | O_CLOEXEC), 0);
    EXPECT_EQ(danovik_cmd::RunRelay(options, -1, out[1], err), 73);
    char byte;
    EXPECT_EQ(::read(out[0], &byte, 1), -1) << "printed something";
    EXPECT_EQ(err.str().rfind("danovik-cmd: relay: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find("/nonexistent-folder/relay.pcap"), std::string::npos) << err.str();

    options.Capture.clear();
    // Without a capture the relay goes on to the port, fails to open it and returns 74.
    EXPECT_EQ(danovik_cmd::RunRelay(options, -1, out[1], err), 74);
    ::close(out[0]);
    ::close(out[1]);
}
} // namespace

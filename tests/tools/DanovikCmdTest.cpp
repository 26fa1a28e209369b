#include "link/ScriptedPort.h"

#include "base/Exception.h"
#include "link/P00_fpsend.h"
#include "tools/danovik_cmd_lib.h"

#include <gtest/gtest.h>
#include <sstream>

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
    const char* full[] = {"danovik-cmd", "--port", "/dev/pts/3", "43", "I0"};
    auto args = ParseArguments(5, full, err);
    ASSERT_TRUE(args);
    EXPECT_EQ(args->Port, "/dev/pts/3");
    EXPECT_EQ(args->Command, 43);
    EXPECT_EQ(args->Data, "I0");

    const char* bare[] = {"danovik-cmd", "62"};
    args = ParseArguments(2, bare, err);
    ASSERT_TRUE(args);
    EXPECT_EQ(args->Port, "COM1");
    EXPECT_EQ(args->Data, "");

    const char* bad[][4] = {{"danovik-cmd", "x62", nullptr, nullptr},
                            {"danovik-cmd", "--port", nullptr, nullptr},
                            {"danovik-cmd", "62", "a", "b"}};
    EXPECT_FALSE(ParseArguments(2, bad[0], err));
    EXPECT_FALSE(ParseArguments(2, bad[1], err));
    EXPECT_FALSE(ParseArguments(4, bad[2], err));
}

TEST(DanovikCmd, PrintsThreeLinesAndExitsWithTheResult) {
    FrameSequence = 31;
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
    EXPECT_EQ(err.str(), "Nema BON papira!\n\nStatus: 000001000028\n");
}

TEST(DanovikCmd, APortErrorExitsWith125) {
    struct FailingPort : ScriptedPort {
        void Open() override { throw Exception("Unable to open com port (win error code: 2)"); }
    } port;
    std::ostringstream out, err;
    EXPECT_EQ(danovik_cmd::Run(Arguments{}, port, out, err), PortErrorExit);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "Unable to open com port (win error code: 2)\n");
}

} // namespace

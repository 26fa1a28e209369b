#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

class SerialPort;

namespace danovik_cmd {

// Exit statuses of sysexits.h, which scripts know; every other run exits with the result code
// (0 to 8, 97 to 100), which never meets them.
constexpr int UsageExit = 64;     // EX_USAGE: the command line is wrong
constexpr int PortErrorExit = 74; // EX_IOERR: the serial port failed

// "\xHH" is one byte, "\\" a backslash; a zero byte, a lone backslash or a bad escape is refused.
std::optional<std::string> ParseData(std::string_view text);
// Bytes below 0x20 or above 0x7E, and the backslash, written as \xHH.
std::string EscapeReply(std::string_view bytes);

struct Arguments {
    std::string Port = "COM1";
    int Baud = 19200;
    int Command = 0;
    std::string Data;
    bool Help = false;
    bool Version = false;
};
// Parses [--port NAME] [--baud N] COMMAND [DATA], --help and --version; on failure returns
// nothing and writes what was wrong to err.
std::optional<Arguments> ParseArguments(int argc, const char* const* argv, std::ostream& err);
void PrintUsage(std::ostream& out);

// Sends one command over the port and prints result, status and reply; returns the exit status.
// Messages on err begin with the program's name and the port.
int Run(const Arguments& args, SerialPort& port, std::ostream& out, std::ostream& err);

} // namespace danovik_cmd

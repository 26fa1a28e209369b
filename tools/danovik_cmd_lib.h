#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

class SerialPort;

namespace danovik_cmd {

// Exit status for a serial port error; every other run exits with the result code.
constexpr int PortErrorExit = 125;
constexpr int UsageExit = 124;

// "\xHH" is one byte, "\\" a backslash; a zero byte, a lone backslash or a bad escape is refused.
std::optional<std::string> ParseData(std::string_view text);
// Bytes below 0x20 or above 0x7E, and the backslash, written as \xHH.
std::string EscapeReply(std::string_view bytes);

struct Arguments {
    std::string Port = "COM1";
    int Command = 0;
    std::string Data;
};
// Parses [--port NAME] COMMAND [DATA]; on failure returns nothing and writes why to err.
std::optional<Arguments> ParseArguments(int argc, const char* const* argv, std::ostream& err);

// Sends one command over the port and prints result, status and reply; returns the exit status.
int Run(const Arguments& args, SerialPort& port, std::ostream& out, std::ostream& err);

} // namespace danovik_cmd

#include "tools/danovik_cmd_lib.h"

#include "base/Exception.h"
#include "link/P00_fpcommand.h"
#include "link/SerialPort.h"

#include <cstdio>
#include <ostream>
#include <vector>

namespace danovik_cmd {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseCommand(std::string_view text, int& command) {
    if (text.empty() || text.size() > 6)
        return false;
    command = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        command = command * 10 + (c - '0');
    }
    return true;
}

constexpr int MaxBaud = 4'000'000;

bool ParseBaud(std::string_view text, int& baud) {
    if (text.empty() || text.size() > 7)
        return false;
    baud = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        baud = baud * 10 + (c - '0');
    }
    return baud > 0 && baud <= MaxBaud;
}

// The value of "--name VALUE" or "--name=VALUE" at argv[i]; i moves past what it took. Nothing
// when argv[i] is not that option; an empty value when the option has none.
std::optional<std::string> OptionValue(std::string_view name, int argc, const char* const* argv, int& i) {
    const std::string_view arg = argv[i];
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=')
        return std::string(arg.substr(name.size() + 1));
    if (arg != name)
        return std::nullopt;
    return i + 1 < argc ? std::string(argv[++i]) : std::string();
}

std::optional<Arguments> Refuse(std::ostream& err, const std::string& why) {
    err << "danovik-cmd: " << why << "\nTry 'danovik-cmd --help'.\n";
    return std::nullopt;
}

// "danovik-cmd: PORT: " before the first line of a message about the exchange.
void PrintPortMessage(std::ostream& err, const std::string& port, const std::string& message) {
    err << "danovik-cmd: " << port << ": " << message << '\n';
}

} // namespace

std::optional<std::string> ParseData(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        if (i + 3 >= text.size() || text[i + 1] != 'x')
            return std::nullopt;
        const int hi = HexDigit(text[i + 2]), lo = HexDigit(text[i + 3]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 3;
    }
    return out;
}

std::string EscapeReply(std::string_view bytes) {
    std::string out;
    char buf[8];
    for (unsigned char c : bytes) {
        if (c < 0x20 || c > 0x7E || c == '\\') {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void PrintUsage(std::ostream& out) {
    out << "usage: danovik-cmd [--port NAME] [--baud N] COMMAND [DATA]\n"
           "\n"
           "Sends one command to the KR600 fiscal printer and prints result=, status= and reply=.\n"
           "\n"
           "  --port NAME  the printer's serial port (default COM1): COMn is /dev/ttyS(n-1),\n"
           "               a name with a '/' is a device path, any other name is in /dev/\n"
           "  --baud N     the line's rate in bit/s (default 19200)\n"
           "  --help       print this text and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "DATA may hold any byte but zero, written as \\xHH, with \\\\ for a backslash.\n"
           "Exit status: the result code (0 when the printer did the command), 64 for a wrong\n"
           "command line, 74 when the serial port fails.\n";
}

std::optional<Arguments> ParseArguments(int argc, const char* const* argv, std::ostream& err) {
    Arguments args;
    std::vector<std::string_view> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded) {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            args.Help = true;
        } else if (arg == "--version") {
            args.Version = true;
        } else if (const auto port = OptionValue("--port", argc, argv, i)) {
            if (port->empty())
                return Refuse(err, "--port needs a port name");
            args.Port = *port;
        } else if (const auto baud = OptionValue("--baud", argc, argv, i)) {
            if (!ParseBaud(*baud, args.Baud))
                return Refuse(err, "--baud needs a rate in bit/s from 1 to 4000000, not '" + *baud + "'");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Refuse(err, "unknown option '" + std::string(arg) + "'");
        } else {
            operands.push_back(arg);
        }
    }
    if (args.Help || args.Version)
        return args;
    if (operands.empty())
        return Refuse(err, "a COMMAND number is missing");
    if (operands.size() > 2)
        return Refuse(err, "too many arguments: COMMAND and at most one DATA");
    if (!ParseCommand(operands[0], args.Command))
        return Refuse(err,
                      "COMMAND is a number of at most six digits, not '" + std::string(operands[0]) + "'");
    if (operands.size() == 2) {
        auto data = ParseData(operands[1]);
        if (!data)
            return Refuse(err, "DATA takes any byte but zero, as \\xHH, with \\\\ for a backslash");
        args.Data = *data;
    }
    return args;
}

int Run(const Arguments& args, SerialPort& port, std::ostream& out, std::ostream& err) {
    PrinterPort = &port;
    FPCommand00 fp;
    try {
        fp.SendCommand(args.Command, args.Data);
    } catch (const Exception& e) {
        PrintPortMessage(err, args.Port, e.Message());
        return PortErrorExit;
    }
    char status[16];
    for (int i = 0; i < 6; ++i)
        std::snprintf(status + 2 * i, 3, "%02X", fp.StatusByte(i));
    out << "result=" << fp.ResultCode() << '\n'
        << "status=" << status << '\n'
        << "reply=" << EscapeReply(fp.ReplyData()) << '\n';
    if (fp.ResultCode() != 0)
        PrintPortMessage(err, args.Port, fp.ErrorText());
    return fp.ResultCode();
}

} // namespace danovik_cmd

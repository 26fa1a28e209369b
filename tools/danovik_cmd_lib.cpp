#include "tools/danovik_cmd_lib.h"

#include "base/Exception.h"
#include "link/P00_fpcommand.h"
#include "link/SerialPort.h"

#include <cstdio>
#include <ostream>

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

const char* const Usage = "usage: danovik-cmd [--port NAME] COMMAND [DATA]\n";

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

std::optional<Arguments> ParseArguments(int argc, const char* const* argv, std::ostream& err) {
    Arguments args;
    int i = 1;
    if (i < argc && std::string_view(argv[i]) == "--port") {
        if (i + 1 >= argc) {
            err << Usage;
            return std::nullopt;
        }
        args.Port = argv[i + 1];
        i += 2;
    }
    if (i >= argc || argc - i > 2 || !ParseCommand(argv[i], args.Command)) {
        err << Usage;
        return std::nullopt;
    }
    if (i + 1 < argc) {
        auto data = ParseData(argv[i + 1]);
        if (!data) {
            err << "danovik-cmd: DATA takes any byte but zero, as \\xHH, with \\\\ for a backslash\n";
            return std::nullopt;
        }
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
        err << e.Message() << '\n';
        return PortErrorExit;
    }
    char status[16];
    for (int i = 0; i < 6; ++i)
        std::snprintf(status + 2 * i, 3, "%02X", fp.StatusByte(i));
    out << "result=" << fp.ResultCode() << '\n'
        << "status=" << status << '\n'
        << "reply=" << EscapeReply(fp.ReplyData()) << '\n';
    if (fp.ResultCode() != 0)
        err << fp.ErrorText() << '\n';
    return fp.ResultCode();
}

} // namespace danovik_cmd

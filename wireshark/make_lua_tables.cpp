// Writes the dissector: its Lua with the names the program itself uses put in at the line
// "@KR600_TABLES@", so that a trace in Wireshark names every command, status bit and result as
// the program does.
//
//   make_lua_tables TEMPLATE OUTPUT
#include "wireshark/DissectorNames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr const char* Placeholder = "@KR600_TABLES@";

// A Lua string literal of any bytes: what is not printable ASCII, and the quote and backslash,
// go as three-digit escapes, which no digit after them can lengthen.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03u", c);
            out += escape;
        }
    }
    return out + "\"";
}

std::string Tables() {
    std::ostringstream lua;
    lua << "-- The names below are the program's own, put here when it was built.\n";
    lua << "local commands = {\n";
    for (const dissector::Named& command : dissector::CommandNames())
        lua << "    [" << command.Number << "] = " << Quoted(command.Name) << ",\n";
    lua << "}\n\n";
    lua << "-- Each status byte's name, and its six bits' names from bit 0.\n";
    lua << "local byte_names = {\n";
    for (int byte = 0; byte < 6; ++byte)
        lua << "    " << Quoted(dissector::StatusByteName(byte)) << ",\n";
    lua << "}\n";
    lua << "local bit_names = {\n";
    for (int byte = 0; byte < 6; ++byte) {
        lua << "    {";
        for (int bit = 0; bit < 6; ++bit)
            lua << (bit ? ", " : "") << Quoted(dissector::StatusBitName(byte, bit));
        lua << "},\n";
    }
    lua << "}\n\n";
    lua << "-- The result a good reply's status bytes give, and its text.\n";
    lua << "local results = {\n";
    for (const dissector::Named& result : dissector::StatusResultTexts())
        lua << "    [" << result.Number << "] = " << Quoted(result.Name) << ",\n";
    lua << "}\n";
    return lua.str();
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "make_lua_tables: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_lua_tables TEMPLATE OUTPUT\n");
        return 2;
    }
    const std::string templateFile = argv[1], output = argv[2];
    std::ifstream in(templateFile, std::ios::binary);
    if (!in)
        return Fail(templateFile + " cannot be read: " + std::strerror(errno));
    std::ostringstream lua;
    int placeholders = 0;
    for (std::string line; std::getline(in, line);) {
        if (line == Placeholder) {
            lua << Tables();
            ++placeholders;
        } else {
            lua << line << '\n';
        }
    }
    if (in.bad())
        return Fail(templateFile + " cannot be read");
    if (placeholders != 1)
        return Fail(templateFile + " holds the line " + Placeholder + " " + std::to_string(placeholders) +
                    " times, not once");
    // Written beside the output and renamed over it, so that a build stopped halfway never leaves a
    // dissector cut short where Wireshark would load it.
    const std::string temporary = output + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << lua.str();
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return Fail(temporary + " cannot be written");
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        const std::string error = std::strerror(errno);
        std::remove(temporary.c_str());
        return Fail(output + " cannot be written: " + error);
    }
    return 0;
}

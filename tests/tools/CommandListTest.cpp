/*
 * Checks that the command table printed by PrintCommands matches both the manual page and
 * AllCommands, and that "commands" parses as its own operation. ManualList reads the page's list
 * as man would show it, and Lines splits the printed text the same way. The first test compares
 * the two line by line, so any change to the table's content or layout must be made in the page
 * too.
 */
#include "protocol/Commands.h"
#include "tools/danovik_cmd_lib.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace danovik_cmd;

namespace {

// getline splits on '\n' and a trailing newline adds no empty last line, so "a\nb\n" gives two
// lines, as ManualList collects them.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines of the manual page's list, between ".nf" and ".fi" after its heading, as man shows
// them: "\-" a hyphen, "\e" a backslash.
std::vector<std::string> ManualList() {
    std::ifstream page(DANOVIK_MANUAL_PAGE);
    std::vector<std::string> lines;
    bool inSection = false, inList = false;
    for (std::string line; std::getline(page, line);) {
        // Every .SH starts a section, but only the exact heading sets inSection, so the next .SH
        // clears it again.
        if (line.rfind(".SH", 0) == 0)
            inSection = line == ".SH PRINTER COMMANDS";
        else if (inSection && line == ".nf")
            inList = true;
        else if (inList && line == ".fi")
            break;
        else if (inList) {
            std::string shown;
            // Only "\-" and "\e" are turned back into what man shows; for example "\-\-port"
            // becomes "--port". Any other backslash sequence, and a backslash at the end of a
            // line, are kept as written.
            for (size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == 'e')) {
                    shown += line[i + 1] == '-' ? '-' : '\\';
                    ++i;
                } else {
                    shown += line[i];
                }
            }
            lines.push_back(shown);
        }
    }
    return lines;
}

} // namespace

TEST(CommandList, TheManualPageListsTheTableAsTheToolPrintsIt) {
    std::ostringstream printed;
    PrintCommands(printed);
    const std::vector<std::string> manual = ManualList();
    ASSERT_FALSE(manual.empty()) << "no list under .SH PRINTER COMMANDS in " << DANOVIK_MANUAL_PAGE;
    EXPECT_EQ(manual, Lines(printed.str()));
}

TEST(CommandList, OneLineAFormOfDataWithItsClass) {
    std::ostringstream printed;
    PrintCommands(printed);
    const std::vector<std::string> lines = Lines(printed.str());
    size_t forms = 0;
    // The tool prints one line per variant, so the expected count is the sum of Variants over all
    // commands.
    for (const CommandInfo& command : AllCommands())
        forms += command.Variants.size();
    EXPECT_EQ(lines.size(), forms);
    // True when some line starts with start and also contains rest. The leading spaces in the
    // starts below pin the right-aligned number column.
    const auto has = [&lines](const std::string& start, const std::string& rest) {
        for (const std::string& line : lines)
            if (line.rfind(start, 0) == 0 && line.find(rest) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has(" 69  DailyReport", "changes    2 (X report)"));
    EXPECT_TRUE(has(" 69  DailyReport", "permanent  0A"));
    EXPECT_TRUE(has(" 83  TaxGroups", "reads      empty"));
    EXPECT_TRUE(has(" 83  TaxGroups", "permanent  02,"));
    EXPECT_TRUE(has(" 43  HeaderLine", "reads      I<k>"));
    EXPECT_TRUE(has("107  Articles", "changes    P<group>"));
    EXPECT_TRUE(has(" 62  ReadDateTime", "reads      -"));
}

TEST(CommandList, IsAnOperationWithoutArguments) {
    std::ostringstream err;
    const char* list[] = {"danovik-cmd", "commands"};
    const auto args = ParseArguments(2, list, err);
    ASSERT_TRUE(args);
    EXPECT_EQ(args->What, Operation::Commands);
    const char* extra[] = {"danovik-cmd", "commands", "62"};
    EXPECT_FALSE(ParseArguments(3, extra, err));
    EXPECT_NE(err.str().find("commands takes no arguments"), std::string::npos) << err.str();
    std::ostringstream usage;
    PrintUsage(usage);
    EXPECT_NE(usage.str().find("  commands  "), std::string::npos);
}

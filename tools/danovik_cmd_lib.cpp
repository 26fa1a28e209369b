/*
 * Turns the danovik-cmd command line into an Arguments value and runs what it names against the
 * fiscal printer: one raw command, a whole operation, a search for the printer, or work on the
 * service record. ParseArguments reads the options first and checks which of them go with which
 * operation; ParseOperation then checks the operands of a named operation, and the raw command
 * path ends with the permanent-record guard. Run takes the parsed arguments and branches early for
 * commands, find and journal, which open no session of their own here. The other operations check
 * their output file, open a LinkSession, optionally capture its traffic and keep a service-record
 * row. RunJournal and RunCompany read and write the local and company records without touching a
 * port.
 */
#include "tools/danovik_cmd_lib.h"

#include "base/CommandLine.h"
#include "base/Exception.h"
#include "base/TextFile.h"
#include "journal/Actions.h"
#include "journal/CompanySender.h"
#include "journal/JournalText.h"
#include "journal/ServiceRecord.h"
#include "link/LinkSession.h"
#include "link/SerialPort.h"
#include "operations/ArticleOperations.h"
#include "operations/FiscalData.h"
#include "operations/FiscalMemoryDump.h"
#include "operations/PrinterCommands.h"
#include "operations/PrinterProbe.h"
#include "protocol/Commands.h"
#include "trace/PcapCapture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace danovik_cmd {

namespace {

// Value of one hexadecimal digit in either case, or -1 for any other character, so callers test a
// single result for both the value and its validity.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Upper bound accepted by --baud; --baud reads at most seven digits, so this is also the only
// limit above them.
constexpr int MaxBaud = 4'000'000;

// A date as YYYY-MM-DD that a calendar has.
bool IsDate(const std::string& text) {
    // The fields stay zero when sscanf fails, so the range test below never reads uninitialised
    // values.
    int year = 0, month = 0, day = 0;
    char tail = 0;
    // The length of exactly 10 makes the trailing %c unmatched, so sscanf returns 3 for a
    // well-formed date; a text such as "2024-1-011" fails the dash positions before sscanf runs.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3)
        return false;
    // sscanf alone accepts a sign or a space where a digit belongs ("+024-01-01"), so every digit
    // position is checked by hand.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return false;
    // Gregorian leap rule: 2000 is leap, 1900 is not, 2024 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Example: "2023-02-29" has month 2 and day 29 against 28 days, so it is refused; "2024-02-29"
    // passes.
    return month >= 1 && month <= 12 && day >= 1 && day <= days[month - 1];
}

// Prints the reason and the pointer to --help and returns an empty result, so every refusal in the
// parsers can be written as one return statement.
std::optional<Arguments> Refuse(std::ostream& err, const std::string& why) {
    err << "danovik-cmd: " << why << "\nTry 'danovik-cmd --help'.\n";
    return std::nullopt;
}

// What cannot be undone is done only when the command line says --yes; the line says what to add,
// so no pointer to the help follows it.
std::optional<Arguments> Unasked(std::ostream& err, const std::string& what) {
    // Same empty result as Refuse, so the caller ends the run the same way; only the wording
    // differs.
    err << "danovik-cmd: " << what << "; say --yes to do it\n";
    return std::nullopt;
}

// Words for the refusal that asks for --yes; None has no record to name and gives the empty
// string, which the caller never prints because it checks for None first.
const char* RecordName(PermanentRecord record) {
    switch (record) {
    case PermanentRecord::FiscalMemoryNumber:
        return "the fiscal-memory number (IBFM)";
    case PermanentRecord::TaxRates:
        return "the tax rates";
    case PermanentRecord::Fiscalization:
        return "the fiscalization";
    case PermanentRecord::DailyClosing:
        return "the daily closing (Z report)";
    case PermanentRecord::None:
        break;
    }
    return "";
}

// "danovik-cmd: PORT: " before the first line of a message about the exchange.
void PrintPortMessage(std::ostream& err, const std::string& port, const std::string& message) {
    // Every message about one port's exchange carries the port name, so output from several ports
    // (as in find) can be told apart.
    err << "danovik-cmd: " << port << ": " << message << '\n';
}

} // namespace

// Decodes the DATA operand: plain bytes pass, "\\" becomes one backslash and "\xHH" becomes the
// byte HH; anything else after a backslash refuses the whole text. Example: "A\x41\\" gives the
// three bytes "AA\".
std::optional<std::string> ParseData(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // The doubled backslash is tested first, so "\\x41" is a backslash followed by "x41", not
        // the byte 0x41.
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        // Needs the 'x' and two more characters after the backslash; a lone trailing backslash or
        // "\x4" at the end refuses the text.
        if (i + 3 >= text.size() || text[i + 1] != 'x')
            return std::nullopt;
        const int hi = HexDigit(text[i + 2]), lo = HexDigit(text[i + 3]);
        // A zero byte is refused, as the usage says: DATA may hold any byte but zero.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        // Skips 'x' and both digits; the loop's own increment steps past the last of them.
        i += 3;
    }
    return out;
}

// Makes reply bytes printable on one line: control bytes, bytes above 0x7E and the backslash
// itself become \xHH in upper case. The result decodes back through ParseData, except that a zero
// byte becomes \x00, which ParseData refuses.
std::string EscapeReply(std::string_view bytes) {
    std::string out;
    char buf[8];
    for (unsigned char c : bytes) {
        // The backslash is escaped too, so a literal backslash in a reply cannot be read as the
        // start of an escape.
        if (c < 0x20 || c > 0x7E || c == '\\') {
            // Five characters and the terminator fit in the 8-byte buffer.
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The whole help text; the exit statuses and option rules it states are the ones the parsers and
// Run below enforce.
void PrintUsage(std::ostream& out) {
    out << "usage: danovik-cmd [--port NAME] [--baud N] [--capture FILE] COMMAND [DATA]\n"
           "       danovik-cmd [--port NAME] [--baud N] OPERATION [ARGUMENTS]\n"
           "\n"
           "Sends one command to the KR600 fiscal printer and prints result=, status= and reply=,\n"
           "or runs one of the program's whole operations:\n"
           "\n"
           "  dump [FILE]         read the fiscal memory into FILE (AG<IBFM>_FMDump.txt)\n"
           "  plu-list [FILE]     list the article table into FILE (AG<IBFM>_PLU.txt)\n"
           "  fiscal-data [FILE]  save the fiscal data into FILE (AG<IBFM>_<PIB>.txt)\n"
           "  delete-all --yes    delete every article; article 1 is left as a placeholder\n"
           "  fill FIRST COUNT    program COUNT test articles (at most 1000) from number FIRST,\n"
           "                      up to article 99999\n"
           "  find [--all] [PORT...]\n"
           "                      look for the printer on the ports named, or on every serial\n"
           "                      device in /dev, at every rate; --all: every printer, not\n"
           "                      only the first. One line a try: PORT RATE OUTCOME (printer,\n"
           "                      answers, late HEARD, noise, silent, denied, busy, gone,\n"
           "                      failed); then found PORT RATE, late PORT RATE (replies came,\n"
           "                      but only after their try: RATE is the one the printer heard)\n"
           "                      or busy PORT [PROGRAM PID] (another program has the port open;\n"
           "                      it is not asked)\n"
           "  relay --printer PORT [--host PORT]\n"
           "                      pass bytes between another program and the printer and print\n"
           "                      every exchange decoded; without --host the other program opens\n"
           "                      the pseudo-terminal printed first\n"
           "  journal [--printer IBFM] [--from DATE] [--to DATE] [--search TEXT] [--csv] [--demo]\n"
           "                      print the service record: every intervention on the printers,\n"
           "                      of one printer (its fiscal-memory number) with --printer, between\n"
           "                      two dates (YYYY-MM-DD, both included), those a search finds\n"
           "                      (fiscal-memory number in either script or its digits, tax number,\n"
           "                      serial number, technician, note text, seals); as CSV with --csv;\n"
           "                      --demo: the demonstration printer's record, kept apart\n"
           "  commands            list the printer's commands: NUMBER NAME CLASS DATA, one line a\n"
           "                      form of DATA; CLASS is reads, changes (the printer) or permanent\n"
           "                      (a record in the fiscal memory: sent only with --yes)\n"
           "  journal --check     check the whole file of the service record; a damaged one is\n"
           "                      set aside and a new one begun\n"
           "  journal --merge FILE...\n"
           "                      take the rows of other technicians' service records (their\n"
           "                      journal.sqlite) into this one, with their notes and seals: a row\n"
           "                      already here is skipped, one only begun here is replaced by its\n"
           "                      completed copy; all files or none. Prints how many rows it\n"
           "                      added, replaced and skipped\n"
           "  journal --company-setup\n"
           "                      create or bring up to date the company's record on its server\n"
           "                      (as the schema's owner); technicians of the role\n"
           "                      danovik_technicians may then only insert and read\n"
           "  journal --push      send the rows that wait for the company's record; says how many\n"
           "                      went (exit status 75 when some still wait)\n"
           "  journal --company --printer IBFM [--csv] | --company --due DAYS\n"
           "                      read the company's record: one printer's whole history, every\n"
           "                      technician's rows; or the printers whose last intervention is\n"
           "                      older than DAYS days\n"
           "\n"
           "A FILE not given is named as the windows name it, in the current folder. Only a\n"
           "regular file is replaced: a FILE that is a directory, a device, a FIFO, a socket or\n"
           "a symbolic link, or a name too long, is refused before the first command. The\n"
           "operations and the commands that change the printer or write a file are kept in the\n"
           "service record, $XDG_DATA_HOME/danovik/journal.sqlite\n"
           "(~/.local/share/danovik/journal.sqlite); before the first command of one that\n"
           "changes the printer, the record reads the printer's identity (command 90).\n"
           "\n"
           "  --port NAME  the printer's serial port (default COM1): COMn is /dev/ttyS(n-1),\n"
           "               a name with a '/' is a device path, any other name is in /dev/;\n"
           "               tcp://HOST:PORT and rfc2217://HOST:PORT reach a printer behind a\n"
           "               network serial server (the relay's --printer and find take them too;\n"
           "               find tries every rate through rfc2217://, the server's one over tcp://)\n"
           "  --baud N     the line's rate in bit/s (default 19200)\n"
           "  --capture FILE  write every read and write on the line to FILE (pcap, for Wireshark);\n"
           "               with find, one file for the whole search, the tries in their order\n"
           "  --technician NAME, --licence NUMBER\n"
           "               the technician and licence number on every intervention kept\n"
           "               (default $DANOVIK_TECHNICIAN and $DANOVIK_LICENCE)\n"
           "  --yes        do what cannot be undone: delete-all, and a command that adds a\n"
           "               permanent record to the fiscal memory\n"
           "  --no-record  keep nothing in the service record, and send no identity read for it\n"
           "  --company-record URL\n"
           "               the company's record (default $DANOVIK_COMPANY_RECORD), as\n"
           "               postgresql://USER@HOST/DATABASE?sslmode=verify-full; the password\n"
           "               only in ~/.pgpass or the service file. Each intervention kept goes\n"
           "               there; at the end of the run rows that could not go are tried for\n"
           "               2 s more, then wait for the next run or journal --push\n"
           "  --help       print this text and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "DATA may hold any byte but zero, written as \\xHH, with \\\\ for a backslash.\n"
           "The commands that add a permanent record to the fiscal memory are sent only with\n"
           "--yes: 91 and 92 (the fiscal-memory number), 83 with DATA (the tax rates), 72 (the\n"
           "fiscalization) and 69 unless its DATA begins with 2 (the daily closing, Z).\n"
           "Exit status: the result code of the command, or of the exchange that stopped the\n"
           "operation (0 when the printer did it all), 64 for a wrong command line or a missing\n"
           "--yes, 65 when the printer's state does not allow the operation or it refused every\n"
           "article of a fill, 73 when the file cannot be written, 74 when the serial port\n"
           "fails; find: 0 when a printer answered, 69 when none did; journal --merge: 65 when a\n"
           "FILE is no service record, was made by a newer program or is this record itself.\n";
}

// One line for each form of each command, so a command with several data forms is listed once per
// form.
void PrintCommands(std::ostream& out) {
    char line[160];
    for (const CommandInfo& command : AllCommands())
        for (const CommandVariant& form : command.Variants) {
            // The fixed buffer truncates a line longer than 159 characters instead of overflowing;
            // an empty data form is shown as "-" so the column never ends blank.
            std::snprintf(line, sizeof line, "%3d  %-26s %-9s  %s", command.Number, command.Id,
                          ClassWord(form.Class), *form.Data ? form.Data : "-");
            out << line << '\n';
        }
}

namespace {

// Pairs an operation's word on the command line with its enum value; the table below serves both
// parsing and OperationWord.
struct OperationName {
    std::string_view Name;
    Operation What;
};
// Operation::Command has no word: a first operand that matches none of these is read as a command
// number.
constexpr OperationName Operations[] = {{"dump", Operation::Dump},
                                        {"plu-list", Operation::PluList},
                                        {"fiscal-data", Operation::FiscalData},
                                        {"delete-all", Operation::DeleteAll},
                                        {"fill", Operation::Fill},
                                        {"find", Operation::Find},
                                        {"relay", Operation::Relay},
                                        {"journal", Operation::Journal},
                                        {"commands", Operation::Commands}};

// The operands after an operation's name.
std::optional<Arguments> ParseOperation(Arguments args, const std::vector<std::string_view>& operands,
                                        std::ostream& err) {
    // operands[0] is the operation's own name, so given counts only what follows it.
    const size_t given = operands.size() - 1;
    switch (args.What) {
    case Operation::Dump:
    case Operation::PluList:
    case Operation::FiscalData:
        // The file operations take an optional FILE; without one, the operation names the file
        // itself later.
        if (given > 1)
            return Refuse(err, std::string(operands[0]) + " takes at most one FILE");
        if (given == 1) {
            if (operands[1].empty())
                return Refuse(err, "FILE must not be empty");
            args.File = operands[1];
        }
        return args;
    case Operation::DeleteAll:
        if (given > 0)
            return Refuse(err, "delete-all takes no arguments");
        // Checked after the operand count, so a misspelt call is refused for its form before it is
        // asked for --yes.
        if (!args.Yes)
            return Unasked(err, "delete-all deletes every article of the printer");
        return args;
    case Operation::Fill:
        if (given != 2)
            return Refuse(err, "fill takes FIRST and COUNT");
        // At most five digits, so FIRST is at most 99999; zero is refused by the explicit test.
        if (const auto first = DecimalNumber(operands[1], 5); first && *first >= 1)
            args.First = *first;
        else
            return Refuse(err, "FIRST is an article number from 1 to 99999, not '" +
                                   std::string(operands[1]) + "'");
        // At most four digits, then held to MostArticlesPerFill.
        if (const auto count = DecimalNumber(operands[2], 4);
            count && *count >= 1 && *count <= MostArticlesPerFill)
            args.Count = *count;
        else
            return Refuse(err, "COUNT is from 1 to 1000, not '" + std::string(operands[2]) + "'");
        // The printer refuses a six-digit number: a fill past the last would only be refused.
        if (args.First + args.Count - 1 > LastArticleNumber)
            return Refuse(err, "fill " + std::to_string(args.First) + " " + std::to_string(args.Count) +
                                   " would end at article " + std::to_string(args.First + args.Count - 1) +
                                   "; the last article number is " + std::to_string(LastArticleNumber));
        return args;
    case Operation::Find:
        // Every operand is a port; none means that RunFind searches the serial devices itself.
        for (size_t i = 1; i < operands.size(); ++i) {
            if (operands[i].empty())
                return Refuse(err, "PORT must not be empty");
            args.Ports.emplace_back(operands[i]);
        }
        return args;
    case Operation::Relay:
        if (given > 0)
            return Refuse(err, "relay takes no arguments, only --printer PORT and [--host PORT]");
        if (args.Printer.empty())
            return Refuse(err, "relay needs --printer PORT");
        return args;
    case Operation::Journal:
        // --merge takes its operands as files and excludes every other journal option, so the
        // merge branch returns before the listing's checks.
        if (args.Merge) {
            if (given == 0)
                return Refuse(err, "journal --merge needs the FILE of at least one journal");
            if (args.Check || args.Csv || args.Demo || !args.Printer.empty() || !args.From.empty() ||
                !args.To.empty() || !args.Search.empty() || args.CompanySetup || args.Push || args.Company ||
                args.DueDays >= 0)
                return Refuse(err, "--merge takes only FILE...: no --printer, --from, --to, --search, --csv,"
                                   " --check, --demo, --company-setup, --push, --company or --due");
            for (size_t i = 1; i < operands.size(); ++i) {
                if (operands[i].empty())
                    return Refuse(err, "FILE must not be empty");
                args.Files.emplace_back(operands[i]);
            }
            return args;
        }
        // Outside --merge the journal takes no operands; its choices all come from options.
        if (given > 0)
            return Refuse(err,
                          "journal takes no arguments, only [--printer IBFM], [--from DATE], [--to DATE],"
                          " [--search TEXT] and [--csv], or --check, or --merge FILE...");
        if (!args.Host.empty())
            return Refuse(err, "--host belongs to relay");
        if (args.Check && (args.Csv || !args.Printer.empty() || !args.From.empty() || !args.To.empty() ||
                           !args.Search.empty()))
            return Refuse(err,
                          "--check checks the whole record: it takes no --printer, --from, --to, --search"
                          " or --csv");
        if (!args.From.empty() && !args.To.empty() && args.From > args.To)
            return Refuse(err, "--from " + args.From + " is after --to " + args.To);
        // The bools add as 0 or 1, so a sum above 1 means two of the four modes were asked
        // together.
        if (args.Check + args.CompanySetup + args.Push + args.Company > 1)
            return Refuse(err, "--check, --company-setup, --push and --company go one at a time");
        if (args.DueDays >= 0 && !args.Company)
            return Refuse(err, "--due goes with --company");
        if (args.CompanySetup || args.Push || args.Company) {
            if (args.Demo)
                return Refuse(err, "the demonstration printer's record never leaves this computer");
            if (args.CompanyRecord.empty())
                return Refuse(err, "the company's record is not set: --company-record URL or"
                                   " $DANOVIK_COMPANY_RECORD");
            if (!args.From.empty() || !args.To.empty() || !args.Search.empty() ||
                (!args.Company && (args.Csv || !args.Printer.empty())))
                return Refuse(err,
                              "--company-setup and --push take no --printer, --from, --to, --search or --csv;"
                              " --company only --printer [--csv] or --due");
            // --company needs exactly one of --printer and --due: both missing and both given make
            // the two sides of == equal, and both are refused.
            if (args.Company && args.Printer.empty() == (args.DueDays < 0))
                return Refuse(err, "--company needs --printer IBFM or --due DAYS");
            // The due list is printed as plain lines by RunCompany, so --csv has nothing to format
            // there.
            if (args.DueDays >= 0 && args.Csv)
                return Refuse(err, "--due lists the printers as lines, not as CSV");
        }
        return args;
    case Operation::Commands:
        if (given > 0)
            return Refuse(err, "commands takes no arguments");
        return args;
    case Operation::Command:
        break;
    }
    return args;
}

} // namespace

// Reads options and operands in one pass, in any order, then applies the environment defaults and
// the cross-option rules, and finally hands a named operation to ParseOperation or checks a raw
// COMMAND [DATA]. Any refusal prints its reason on err and yields no Arguments.
std::optional<Arguments> ParseArguments(int argc, const char* const* argv, std::ostream& err) {
    Arguments args;
    std::vector<std::string_view> operands;
    // After "--" every argument is an operand, so a DATA beginning with '-' can still be given.
    bool optionsEnded = false;
    // These record whether the option appeared at all, so an option given empty still overrides
    // the environment variable below.
    bool technicianGiven = false, licenceGiven = false, companyGiven = false;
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
        } else if (arg == "--yes") {
            args.Yes = true;
        } else if (arg == "--all") {
            args.All = true;
        } else if (arg == "--csv") {
            args.Csv = true;
        } else if (arg == "--check") {
            args.Check = true;
        } else if (arg == "--demo") {
            args.Demo = true;
        } else if (arg == "--merge") {
            args.Merge = true;
        } else if (arg == "--no-record") {
            args.NoRecord = true;
        } else if (arg == "--company-setup") {
            args.CompanySetup = true;
        } else if (arg == "--push") {
            args.Push = true;
        } else if (arg == "--company") {
            args.Company = true;
        } else if (const auto url = OptionValue("--company-record", argc, argv, i)) {
            if (url->empty())
                return Refuse(err, "--company-record needs a postgresql:// URL");
            args.CompanyRecord = *url;
            companyGiven = true;
        } else if (const auto due = OptionValue("--due", argc, argv, i)) {
            // At most five digits of days; a negative DueDays is what the later checks read as "no
            // --due".
            const auto days = DecimalNumber(*due, 5);
            if (!days)
                return Refuse(err, "--due needs a number of days, not '" + *due + "'");
            args.DueDays = *days;
        } else if (const auto port = OptionValue("--port", argc, argv, i)) {
            if (port->empty())
                return Refuse(err, "--port needs a port name");
            args.Port = *port;
        } else if (const auto capture = OptionValue("--capture", argc, argv, i)) {
            if (capture->empty())
                return Refuse(err, "--capture needs a file name");
            args.Capture = *capture;
        } else if (const auto printer = OptionValue("--printer", argc, argv, i)) {
            if (printer->empty())
                return Refuse(err, "--printer needs a port name");
            args.Printer = *printer;
        } else if (const auto from = OptionValue("--from", argc, argv, i)) {
            if (!IsDate(*from))
                return Refuse(err, "--from needs a date as YYYY-MM-DD, not '" + *from + "'");
            args.From = *from;
        } else if (const auto to = OptionValue("--to", argc, argv, i)) {
            if (!IsDate(*to))
                return Refuse(err, "--to needs a date as YYYY-MM-DD, not '" + *to + "'");
            args.To = *to;
        } else if (const auto search = OptionValue("--search", argc, argv, i)) {
            if (search->empty())
                return Refuse(err, "--search needs a text");
            args.Search = *search;
        } else if (const auto technician = OptionValue("--technician", argc, argv, i)) {
            // Technician and licence may be empty: an empty value given on purpose clears the
            // environment's default.
            args.Technician = *technician;
            technicianGiven = true;
        } else if (const auto licence = OptionValue("--licence", argc, argv, i)) {
            args.Licence = *licence;
            licenceGiven = true;
        } else if (const auto host = OptionValue("--host", argc, argv, i)) {
            if (host->empty())
                return Refuse(err, "--host needs a port name");
            args.Host = *host;
        } else if (const auto baud = OptionValue("--baud", argc, argv, i)) {
            // Seven digits reach MaxBaud, and the range test refuses zero and anything above it.
            const auto rate = DecimalNumber(*baud, 7);
            if (!rate || *rate < 1 || *rate > MaxBaud)
                return Refuse(err, "--baud needs a rate in bit/s from 1 to 4000000, not '" + *baud + "'");
            args.Baud = *rate;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Refuse(err, "unknown option '" + std::string(arg) + "'");
        } else {
            operands.push_back(arg);
        }
    }
    // --help and --version win over every other check, so a broken command line still gets its
    // help.
    if (args.Help || args.Version)
        return args;
    // Given once in the environment of the technician's shell; an option given, even empty, wins.
    if (const char* name = std::getenv("DANOVIK_TECHNICIAN"); !technicianGiven && name != nullptr)
        args.Technician = name;
    if (const char* licence = std::getenv("DANOVIK_LICENCE"); !licenceGiven && licence != nullptr)
        args.Licence = licence;
    // These checks look only at the first operand, so an option that belongs to another operation
    // is refused whatever else the line holds.
    if (const bool journal = !operands.empty() && operands[0] == "journal";
        !journal && (!args.From.empty() || !args.To.empty() || !args.Search.empty()))
        return Refuse(err, "--from, --to and --search go with journal");
    if (args.All && (operands.empty() || operands[0] != "find"))
        return Refuse(err, "--all goes with find");
    if (args.Csv && (operands.empty() || operands[0] != "journal"))
        return Refuse(err, "--csv goes with journal");
    if (args.Check && (operands.empty() || operands[0] != "journal"))
        return Refuse(err, "--check goes with journal");
    if (args.Demo && (operands.empty() || operands[0] != "journal"))
        return Refuse(err, "--demo goes with journal");
    if (args.Merge && (operands.empty() || operands[0] != "journal"))
        return Refuse(err, "--merge goes with journal");
    if ((args.CompanySetup || args.Push || args.Company || args.DueDays >= 0) &&
        (operands.empty() || operands[0] != "journal"))
        return Refuse(err, "--company-setup, --push, --company and --due go with journal");
    // The company URL from the environment is taken only now, after the journal-only options have
    // been checked.
    if (const char* url = std::getenv("DANOVIK_COMPANY_RECORD"); !companyGiven && url != nullptr)
        args.CompanyRecord = url;
    // A URL that cannot be used is said now, not after the work it was to record.
    if (std::string why; !args.CompanyRecord.empty() && CompanyConnectionUrl(args.CompanyRecord, why).empty())
        return Refuse(err, (companyGiven ? "--company-record: " : "$DANOVIK_COMPANY_RECORD: ") + why);
    if (operands.empty())
        return Refuse(err, "a COMMAND number or an OPERATION is missing");
    // A known operation word sends the rest of the checks to ParseOperation.
    for (const OperationName& operation : Operations) {
        if (operands[0] == operation.Name) {
            args.What = operation.What;
            return ParseOperation(args, operands, err);
        }
    }
    // From here on the first operand must be a raw command number, which takes neither of these
    // relay options.
    if (!args.Printer.empty() || !args.Host.empty())
        return Refuse(err, "--printer and --host belong to relay, --printer also to journal");
    // A first character that is not a digit is named as an unknown operation rather than a bad
    // number, with the list of the operations.
    if (operands[0].empty() || operands[0][0] < '0' || operands[0][0] > '9')
        return Refuse(
            err, "unknown operation '" + std::string(operands[0]) +
                     "': dump, plu-list, fiscal-data, delete-all, fill, find, relay, journal or commands");
    if (operands.size() > 2)
        return Refuse(err, "too many arguments: COMMAND and at most one DATA");
    // At most six digits, as the message says.
    if (const auto command = DecimalNumber(operands[0], 6))
        args.Command = *command;
    else
        return Refuse(err,
                      "COMMAND is a number of at most six digits, not '" + std::string(operands[0]) + "'");
    if (operands.size() == 2) {
        auto data = ParseData(operands[1]);
        if (!data)
            return Refuse(err, "DATA takes any byte but zero, as \\xHH, with \\\\ for a backslash");
        args.Data = *data;
    }
    // A command that would add a permanent record to the fiscal memory, judged from its number and
    // its data (69 depends on its first data byte), needs --yes; this is checked last, so a
    // malformed line is never asked for it.
    if (const PermanentRecord record = PermanentRecordOf(args.Command, args.Data);
        record != PermanentRecord::None && !args.Yes)
        return Unasked(err, "command " + std::to_string(args.Command) + " adds " + RecordName(record) +
                                " to the fiscal memory for good");
    return args;
}

namespace {

// The operations' host on the command line: a progress line on a terminal, a failed query's
// message on standard error, no paper prompt (paper out ends the operation with its result).
class CommandLineHost : public OperationHost {
public:
    CommandLineHost(std::ostream& err, const std::string& port, const std::string& operation, bool progress,
                    const FPCommand00* record = nullptr)
        : err_(err), port_(port), operation_(operation), progress_(progress), record_(record) {}

    // Forgets the last drawing, so new work is not held back by the previous work's timer.
    void BeginWork(const std::string&, int total) override {
        total_ = total;
        shown_ = {};
    }
    bool Step(const std::string&, int done) override {
        // A line a tenth of a second is plenty for the eye and costs the exchange nothing.
        const auto now = std::chrono::steady_clock::now();
        // Without progress (err not a terminal) nothing is drawn, but the step still returns true
        // so the work goes on.
        if (!progress_ || now - shown_ < std::chrono::milliseconds(100))
            return true;
        shown_ = now;
        // The carriage return redraws the same line, as in "dump: 120 of 512"; a total of zero or
        // less draws only the count done.
        err_ << '\r' << operation_ << ": " << done;
        if (total_ > 0)
            err_ << " of " << total_;
        err_ << std::flush;
        lineShown_ = true;
        return true;
    }
    // Ends the progress line with a newline only if one was drawn, so the next message starts on a
    // fresh line.
    void EndWork() override {
        if (lineShown_)
            err_ << '\n';
        lineShown_ = false;
    }
    // False ends the operation; on the command line no one is asked to load paper.
    bool PaperOut() override { return false; }
    // Once the printer is lost, or its port has failed, the operation's own failure says it:
    // the query's message would only say the same again.
    void ShowFailure(const std::string& text) override {
        // Prints only while the printer is not yet lost and the session's port has not failed;
        // otherwise the operation's own failure message says it once.
        if (!lost_ && (record_ == nullptr || record_->PortFailure().empty()))
            PrintPortMessage(err_, port_, text);
    }
    void PrinterLost(const std::string&) override { lost_ = true; }
    // Once the printer is lost the operation is told to end.
    bool Ending() const override { return lost_; }
    void RestateEnd(const std::string&) override {}

private:
    std::ostream& err_;
    const std::string& port_;
    std::string operation_;
    bool progress_;
    // Null leaves only the lost flag to silence failure messages.
    const FPCommand00* record_; // none where no session of its own runs (the probe's)
    int total_ = 0;
    std::chrono::steady_clock::time_point shown_{};
    bool lineShown_ = false;
    bool lost_ = false;
};

// The exit status of an operation that failed with this text: the port's error, the result code
// of the exchange that stopped it, or the printer's state.
int FailedOperation(FPCommand00& record, const std::string& port, const std::string& text,
                    std::ostream& err) {
    // Prints the failure, then picks the status: the port's own error first, then a non-Ok result
    // code of the last exchange, then RefusedExit for a state the printer would not allow.
    PrintPortMessage(err, port, text);
    if (!record.PortFailure().empty())
        return PortErrorExit;
    return record.ResultCode() != FpResult::Ok ? record.ResultCode() : RefusedExit;
}

// Writes the file the operation read, under the name given or the windows' name.
int WriteFile(const Arguments& args, const std::string& name, const std::vector<std::string>& lines,
              std::ostream& out, std::ostream& err) {
    // With no FILE given, the operation's own name for the file is used, relative to the current
    // folder.
    const std::string file = args.File.empty() ? name : args.File;
    try {
        // A failed write is reported with its reason and ends with CantCreateExit; nothing is
        // printed on out.
        WriteTextFile(file, lines);
    } catch (const FileWriteError& e) {
        err << "danovik-cmd: cannot write " << file << ": " << e.EnglishReason() << '\n';
        return CantCreateExit;
    }
    std::error_code ignored;
    // An absolute path that cannot be made leaves full empty, and the name as given is printed
    // instead.
    const auto full = std::filesystem::absolute(file, ignored);
    out << "file=" << (full.empty() ? file : full.string()) << '\n';
    return 0;
}

// Completes the row with the outcome the exit status stands for: 0, or the failure text.
int Recorded(JournalEntry& entry, int status, const std::string& failure) {
    // An empty failure text is replaced by the exit status, so a failed row never has an empty
    // reason.
    if (status == 0)
        entry.Succeeded();
    else
        entry.Failed(failure.empty() ? "exit status " + std::to_string(status) : failure);
    return status;
}

// Writes the file and records it.
int WriteRecordedFile(JournalEntry& entry, const Arguments& args, const std::string& name,
                      const std::vector<std::string>& lines, std::ostream& out, std::ostream& err) {
    // The file is set on the row only when it was written, and the status is returned as WriteFile
    // gave it.
    const int status = WriteFile(args, name, lines, out, err);
    if (status == 0)
        entry.SetFile(args.File.empty() ? name : args.File);
    return Recorded(entry, status,
                    status != 0 ? "file not written: " + (args.File.empty() ? name : args.File) : "");
}

// Runs one of the five printer operations through printer and keeps its row in journal, which is
// null with --no-record. Each failure returns an exit status through FailedOperation; an Exception
// escapes to Run, which turns it into a status the same way.
int RunOperation(const Arguments& args, PrinterCommands& printer, ServiceRecord* journal, std::ostream& out,
                 std::ostream& err) {
    // The session's record holds the last exchange, which FailedOperation reads for the status.
    FPCommand00& record = printer.Record();
    switch (args.What) {
    case Operation::Dump: {
        JournalEntry entry(journal, JournalAction::Dump);
        FiscalMemoryDump dump;
        entry.Run([&] { dump = DumpFiscalMemory(printer); });
        // A non-negative LostAtBlock means the printer was lost during the dump; nothing is
        // written then.
        if (dump.LostAtBlock >= 0) {
            entry.Failed(FiscalMemoryLostText(dump));
            return FailedOperation(record, args.Port, FiscalMemoryLostText(dump), err);
        }
        // The count of unread blocks goes on the row before the file is written, so it is kept
        // whether or not the file can be written.
        entry.SetAfter("neprocitanih blokova: " + std::to_string(dump.UnreadBlocks));
        if (const int status = WriteRecordedFile(entry, args, dump.FileName, dump.Lines, out, err))
            return status;
        out << "unread=" << dump.UnreadBlocks << '\n';
        return 0;
    }
    case Operation::PluList: {
        JournalEntry entry(journal, JournalAction::ArticleList);
        ArticleListing list;
        entry.Run([&] { list = ListArticles(printer); });
        // A non-empty Failure means the listing stopped; a partial list is not written.
        if (!list.Failure.empty()) {
            entry.Failed(list.Failure);
            return FailedOperation(record, args.Port, list.Failure, err);
        }
        entry.SetAfter("artikala: " + std::to_string(list.Lines.size()));
        if (const int status = WriteRecordedFile(entry, args, list.FileName, list.Lines, out, err))
            return status;
        out << "articles=" << list.Lines.size() << '\n';
        return 0;
    }
    case Operation::FiscalData: {
        JournalEntry entry(journal, JournalAction::FiscalData);
        FiscalData data;
        entry.Run([&] { data = ReadFiscalData(printer); });
        // Data.Lost, when non-empty, is why the read stopped; the file is written only after a
        // complete read.
        if (!data.Lost.empty()) {
            entry.Failed(data.Lost);
            return FailedOperation(record, args.Port, data.Lost, err);
        }
        return WriteRecordedFile(entry, args, data.FileName, data.Lines, out, err);
    }
    case Operation::DeleteAll: {
        JournalEntry entry(journal, JournalAction::DeleteAll);
        // On a failure the row still records what was deleted before the exchange that failed,
        // then the exception goes on to Run for its exit status.
        try {
            DeleteAllArticles(printer);
        } catch (const Exception& e) {
            entry.SetAfter(DeletedArticlesText(journal));
            entry.Failed(e.Message());
            throw;
        }
        entry.SetAfter(DeletedArticlesText(journal));
        entry.Succeeded();
        return 0;
    }
    case Operation::Fill: {
        JournalEntry entry(journal, JournalAction::Fill);
        FillOutcome outcome;
        // FillArticles is given the end one past the last article, while the row's text gets the
        // last itself: fill 10 5 passes 10 and 15, and 10 and 14.
        entry.Run([&] { outcome = FillArticles(printer, args.First, args.First + args.Count); });
        entry.SetAfter(FilledArticlesText(journal, args.First, args.First + args.Count - 1, outcome.Refused));
        // The refused count is printed before any failure, so it is on out even when the fill
        // stops.
        out << "refused=" << outcome.Refused << '\n';
        // Only paper out stops a fill on the command line.
        if (outcome.Stopped) {
            entry.Failed(record.ErrorText());
            return FailedOperation(record, args.Port, record.ErrorText(), err);
        }
        // A fill of which nothing was programmed did not do what it was asked, whatever the
        // exchanges' own results.
        if (outcome.Refused == args.Count) {
            const std::string why =
                "the printer refused all " + std::to_string(outcome.Refused) + " articles";
            entry.Failed(why);
            PrintPortMessage(err, args.Port, why);
            return RefusedExit;
        }
        entry.Succeeded();
        return 0;
    }
    // These are handled in Run before a session is opened, so they never reach this switch.
    case Operation::Find:    // run before a session is opened: it opens ports of its own
    case Operation::Relay:   // run by the program's main, which owns the signals that end it
    case Operation::Journal: // needs no printer
    case Operation::Commands:
    case Operation::Command:
        break;
    }
    return 0;
}

// The file the operation writes, checked before anything is read: a dump of three minutes is not
// spent on a file that has nowhere to go. The name given must be free or a regular file, and the
// folder is tried by making a file there. 0, or the exit status with its reason on err.
int CheckFile(const Arguments& args, std::ostream& err) {
    if (args.What != Operation::Dump && args.What != Operation::PluList && args.What != Operation::FiscalData)
        return 0;
    if (!args.File.empty()) {
        // An existing name must be a regular file; the reason is the system's error text or the
        // kind of file that stands there.
        const WriteTarget target = LookAtTarget(args.File);
        if (!target.Writable()) {
            err << "danovik-cmd: cannot write " << args.File << ": "
                << (target.Error != 0 ? std::strerror(target.Error) : FileKindEnglish(target.Kind))
                << "; nothing was read from the printer\n";
            return CantCreateExit;
        }
    }
    // An empty folder stands for the current folder, which is shown as its absolute path.
    const std::string folder = args.File.empty() ? std::string() : DirectoryOf(args.File);
    const int error = FolderWriteError(folder);
    if (error == 0)
        return 0;
    std::error_code ignored;
    std::string shown =
        std::filesystem::absolute(folder.empty() ? "." : folder, ignored).lexically_normal().string();
    if (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    // FolderTakesNoFiles picks the wording for a folder that cannot hold files at all; any other
    // error is shown with the system's text.
    err << "danovik-cmd: cannot write a file in " << shown << ": "
        << (FolderTakesNoFiles(folder, error) ? "the folder takes no files" : std::strerror(error))
        << "; nothing was read from the printer\n";
    return CantCreateExit;
}

// The end of a run with the company's record: what waits is tried for CompanyEndWaitMs, and what
// is left is said, with a problem that needs someone's hand.
constexpr int CompanyEndWaitMs = 2000;

// Called once at the end of a run that had a company record: gives waiting rows up to
// CompanyEndWaitMs, then says what needs a hand, or how many rows are left for journal --push.
void EndCompanySend(Journal& journal, std::ostream& err) {
    const bool ended = journal.SendWaiting(CompanyEndWaitMs);
    const PushOutcome last = journal.Company()->Last();
    const CompanyProblem::Kind kind = last.Problem.What;
    // A problem other than no answer is printed on its own, because retrying later will not settle
    // it; an unreachable server is only described by the count of rows left.
    if (kind != CompanyProblem::None && kind != CompanyProblem::Unreachable)
        err << "danovik-cmd: " << CompanyProblemTextEnglish(last.Problem) << '\n';
    else if (const size_t left = journal.UnsentCount(); left > 0)
        err << "danovik-cmd: the company's record "
            << (ended ? "cannot be reached" : "did not answer in time") << "; " << left
            << (left == 1 ? " row waits" : " rows wait") << " on this computer (journal --push sends them)\n";
}

// The rows of a list, and their notes, as the journal's listing and CSV take them.
void PrintCompanyRows(const std::vector<CompanyRow>& company, bool csv, std::ostream& out) {
    std::vector<Intervention> rows;
    std::vector<InterventionNote> notes;
    for (const CompanyRow& row : company) {
        rows.push_back(row.Row);
        notes.insert(notes.end(), row.Notes.begin(), row.Notes.end());
    }
    out << (csv ? JournalCsv(rows, notes) : JournalListing(rows, notes));
}

// Serves --push, --company-setup and --company; journalPath empty means the default local record.
// One deadline of SendWaitS seconds, taken at the start, bounds whichever of them runs.
int RunCompany(const Arguments& args, std::ostream& out, std::ostream& err, const std::string& journalPath) {
    const auto deadline = CompanyServer::Clock::now() + std::chrono::seconds(CompanySender::SendWaitS);
    if (args.Push) {
        // --push reads the local record for its waiting rows; the other modes use only the server.
        Journal journal(journalPath.empty() ? Journal::DefaultPath() : journalPath);
        journal.SetNotice([&err](const JournalProblem& problem) {
            err << "danovik-cmd: " << ProblemTextEnglish(problem) << '\n';
        });
        const PushOutcome outcome = PushWaiting(journal, args.CompanyRecord, deadline);
        out << "sent " << outcome.Sent << (outcome.Sent == 1 ? " row" : " rows")
            << " to the company's record; " << outcome.Left << " still "
            << (outcome.Left == 1 ? "waits" : "wait") << '\n';
        if (outcome.Problem.What != CompanyProblem::None)
            err << "danovik-cmd: " << CompanyProblemTextEnglish(outcome.Problem) << '\n';
        // Rows still waiting give TempFailExit, even when some rows went.
        return outcome.Left == 0 ? 0 : TempFailExit;
    }
    CompanyServer server(args.CompanyRecord);
    if (args.CompanySetup) {
        std::string report;
        const bool done = server.SetUp(report, deadline);
        out << report;
        if (done)
            return 0;
        const CompanyProblem& problem = server.Problem();
        err << "danovik-cmd: the company's record was not set up: "
            << (problem.What == CompanyProblem::Rejected ? problem.Detail
                                                         : CompanyProblemTextEnglish(problem))
            << '\n';
        return RefusedExit;
    }
    if (args.DueDays >= 0) {
        const std::vector<DuePrinter> due = server.Due(args.DueDays, deadline);
        for (const DuePrinter& printer : due)
            out << OneLine(printer.Ibfm) << "  " << printer.Days << (printer.Days == 1 ? " day" : " days")
                << "  " << OneLine(printer.TimeLocal) << "  " << OneLine(printer.Action) << "  "
                << OneLine(TechnicianText(printer.Technician, printer.Licence)) << '\n';
        // The printers already read are printed first; a problem after them still ends with
        // NotFoundExit.
        if (server.Problem().What != CompanyProblem::None) {
            err << "danovik-cmd: " << CompanyProblemTextEnglish(server.Problem()) << '\n';
            return NotFoundExit;
        }
        // An empty list is not a failure: it says so on err and returns 0.
        if (due.empty())
            err << "danovik-cmd: no printer in the company's record waits more than " << args.DueDays
                << (args.DueDays == 1 ? " day" : " days") << '\n';
        return 0;
    }
    const std::vector<CompanyRow> rows = server.PrinterHistory(args.Printer, deadline);
    if (server.Problem().What != CompanyProblem::None) {
        err << "danovik-cmd: " << CompanyProblemTextEnglish(server.Problem()) << '\n';
        return NotFoundExit;
    }
    PrintCompanyRows(rows, args.Csv, out);
    // With --csv nothing is said on an empty history, so the CSV output stays only data.
    if (rows.empty() && !args.Csv)
        err << "danovik-cmd: no intervention in the company's record for printer " << args.Printer << '\n';
    return 0;
}

// The operation's word for the progress line; the name points into a string literal, so data()
// ends with a terminator. Operation::Command has no word and gets "".
const char* OperationWord(Operation what) {
    for (const OperationName& operation : Operations)
        if (operation.What == what)
            return operation.Name.data();
    return "";
}

} // namespace

// Runs the parsed arguments. Commands, find and journal return before the port is used; the others
// check their file, open a session on port, and either run an operation or send the one command
// and print result=, status= and reply=. The return value is the exit status.
int Run(const Arguments& args, SerialPort& port, std::ostream& out, std::ostream& err, bool progress) {
    if (args.What == Operation::Commands) {
        PrintCommands(out);
        return 0;
    }
    if (args.What == Operation::Find)
        return RunFind(args, out, err);
    if (args.What == Operation::Journal)
        return RunJournal(args, out, err);
    // Checked before the session is opened, so a file that cannot be written costs no exchange
    // with the printer.
    if (const int status = CheckFile(args, err))
        return status;
    LinkSession session(&port);
    FPCommand00& fp = session.Record();
    std::unique_ptr<trace::SessionCapture> capture;
    // A capture file that cannot be opened ends the run before any exchange is made.
    if (!args.Capture.empty()) {
        try {
            capture = std::make_unique<trace::SessionCapture>(session, args.Capture);
        } catch (const FileWriteError& e) {
            err << "danovik-cmd: cannot write " << args.Capture << ": " << e.EnglishReason() << '\n';
            return CantCreateExit;
        } catch (const Exception& e) {
            err << "danovik-cmd: " << e.Message() << '\n';
            return CantCreateExit;
        }
    }
    // The operations, and the commands that change the printer, are kept in the service record;
    // a record that fails says so once and the work goes on. Rows the file did not take at once
    // are written when the run ends, after what was read is out.
    std::optional<Journal> journal;
    std::optional<ServiceRecord> kept;
    if (!args.NoRecord) {
        journal.emplace(Journal::DefaultPath());
        journal->SetNotice([&err](const JournalProblem& problem) {
            err << "danovik-cmd: " << ProblemTextEnglish(problem) << '\n';
        });
        // Told at the end, from this thread, by the end of the run below.
        journal->SetCompanyRecord(args.CompanyRecord);
        kept.emplace(*journal, session);
        kept->SetTechnician(args.Technician, args.Licence);
    }
    // Null when --no-record, so every JournalEntry below keeps nothing.
    ServiceRecord* record = kept ? &*kept : nullptr;
    // Runs at every return from here on: flushes out first, then lets the journal write what it
    // holds and tries the company record. Declared after kept and journal, it is destroyed before
    // them and after entry, so the command's row is complete when Finish runs.
    struct FinishRecord {
        std::optional<Journal>& journal;
        std::ostream& out;
        std::ostream& err;
        ~FinishRecord() {
            out.flush();
            if (!journal)
                return;
            journal->Finish();
            if (journal->Company() != nullptr)
                EndCompanySend(*journal, err);
        }
    } finish{journal, out, err};
    if (args.What != Operation::Command) {
        // The host is handed the session's record, so ShowFailure can stay quiet once the port
        // itself has failed.
        CommandLineHost host(err, args.Port, OperationWord(args.What), progress, &fp);
        PrinterCommands printer(session, host);
        try {
            return RunOperation(args, printer, record, out, err);
        } catch (const Exception& e) {
            return FailedOperation(fp, args.Port, e.Message(), err);
        }
    }
    // Null for a command that is not kept, such as a read; only those that change the printer or
    // write a file get a row.
    const char* action = CommandAction(args.Command, args.Data);
    std::optional<JournalEntry> entry;
    if (action != nullptr) {
        entry.emplace(record, action);
        // The row keeps the command number and its data in the escaped form used for replies.
        entry->SetAfter("komanda " + std::to_string(args.Command) + ": " + EscapeReply(args.Data));
    }
    try {
        // An exception here is a port failure: the row is failed with its message and the status
        // is PortErrorExit, and nothing is printed on out.
        fp.SendCommand(args.Command, args.Data);
    } catch (const Exception& e) {
        if (entry)
            entry->Failed(e.Message());
        PrintPortMessage(err, args.Port, e.Message());
        return PortErrorExit;
    }
    if (entry)
        entry->OutcomeOf(fp);
    char status[16];
    // Six status bytes as twelve hex digits; each snprintf writes two digits and a terminator,
    // which the next call overwrites, so 13 of the 16 bytes are used.
    for (int i = 0; i < 6; ++i)
        std::snprintf(status + 2 * i, 3, "%02X", fp.StatusByte(i));
    out << "result=" << fp.ResultCode() << '\n'
        << "status=" << status << '\n'
        << "reply=" << EscapeReply(fp.ReplyData()) << '\n';
    // A result other than Ok also prints the printer's own error text, while the three lines on
    // out are printed either way.
    if (fp.ResultCode() != FpResult::Ok)
        PrintPortMessage(err, args.Port, fp.ErrorText());
    // The command's result code is the exit status, so 0 means the printer did it.
    return fp.ResultCode();
}

// Lists, checks or merges the local service record; the company modes go to RunCompany. An
// explicit journalPath wins, then --demo's separate file, then the default.
int RunJournal(const Arguments& args, std::ostream& out, std::ostream& err, const std::string& journalPath) {
    if (args.CompanySetup || args.Push || args.Company)
        return RunCompany(args, out, err, journalPath);
    Journal journal(!journalPath.empty() ? journalPath
                    : args.Demo          ? Journal::DemoPath()
                                         : Journal::DefaultPath());
    journal.SetNotice([&err](const JournalProblem& problem) {
        err << "danovik-cmd: " << ProblemTextEnglish(problem) << '\n';
    });
    if (args.Merge) {
        MergeCount count;
        std::string why;
        // The merge takes all files or none, so a failure reports that nothing was merged.
        if (!journal.Merge(args.Files, count, why)) {
            err << "danovik-cmd: nothing merged into " << journal.Path() << ": " << why << '\n';
            return RefusedExit;
        }
        out << "merged into " << journal.Path() << ": " << count.Added << " added, " << count.Replaced
            << " replaced, " << count.Skipped << " skipped; notes: " << count.NotesAdded << " added, "
            << count.NotesSkipped << " skipped\n";
        return 0;
    }
    if (args.Check) {
        std::string why;
        // A record that is not sound is reported with RefusedExit.
        if (journal.Check(why)) {
            out << "the service record " << journal.Path() << " is sound\n";
            return 0;
        }
        err << "danovik-cmd: the service record " << journal.Path() << " is not sound: " << why << '\n';
        return RefusedExit;
    }
    // Empty filter fields restrict nothing.
    JournalFilter filter;
    filter.Printer = args.Printer;
    filter.From = args.From;
    filter.To = args.To;
    filter.Search = args.Search;
    const std::vector<Intervention> rows = journal.Read(filter);
    // The notes are fetched for just the rows read, by their ids.
    std::vector<long long> ids;
    for (const Intervention& row : rows)
        ids.push_back(row.Id);
    const std::vector<InterventionNote> notes = journal.Notes(ids);
    out << (args.Csv ? JournalCsv(rows, notes) : JournalListing(rows, notes));
    // With no rows, err names the record and each filter that was given, so an empty listing is
    // explained; CSV output gets no such line.
    if (rows.empty() && !args.Csv)
        err << "danovik-cmd: no intervention in the record " << journal.Path()
            << (args.Printer.empty() ? "" : " for printer " + args.Printer)
            << (args.From.empty() ? "" : " from " + args.From) << (args.To.empty() ? "" : " to " + args.To)
            << (args.Search.empty() ? "" : " found by '" + OneLine(args.Search) + "'") << '\n';
    return 0;
}

// Looks for the printer on the named ports, or on every serial device in devFolder, prints one
// line for each try as it ends, then one verdict line for each port. Returns 0 when some port was
// found, NotFoundExit otherwise.
int RunFind(const Arguments& args, std::ostream& out, std::ostream& err, const std::string& devFolder) {
    const std::vector<std::string> ports = args.Ports.empty() ? SerialDevices(devFolder) : args.Ports;
    if (ports.empty()) {
        err << "danovik-cmd: no serial device in " << devFolder << "; name the port: find PORT\n";
        return NotFoundExit;
    }
    ProbeOptions options;
    options.ListAll = args.All;
    // One capture for the whole search: every try's bytes, in the order of the lines below.
    std::unique_ptr<trace::PcapWriter> writer;
    std::unique_ptr<trace::CaptureObserver> capture;
    if (!args.Capture.empty()) {
        try {
            writer = std::make_unique<trace::PcapWriter>(args.Capture);
        } catch (const Exception& e) {
            err << "danovik-cmd: " << e.Message() << '\n';
            return CantCreateExit;
        }
        // Each observer is given the offset between the wall clock and its own, so the capture's
        // timestamps are wall-clock times.
        capture = std::make_unique<trace::CaptureObserver>(*writer, trace::WallClockOffsetUs());
        options.Observers.push_back(capture.get());
    }
    // The lines of the tries are the progress.
    options.OnTry = [&](const ProbeTry& tried) {
        out << tried.Port << ' ' << tried.BaudRate << ' ' << TryOutcomeWord(tried.Outcome);
        // A late reply adds the rate the printer actually heard.
        if (tried.Outcome == TryOutcome::Late)
            out << ' ' << tried.HeardRate;
        out << std::endl;
        if (!tried.Failure.empty())
            PrintPortMessage(err, tried.Port, tried.Failure);
    };
    // No progress and no session record: the probe's own lines are the progress, and only the lost
    // flag silences failures.
    CommandLineHost host(err, args.Port, "find", false);
    const ProbeReport report = FindPrinter(ports, options, host);
    if (writer)
        writer->Flush();
    bool found = false;
    for (const PortProbe& probe : report.Ports) {
        switch (probe.Verdict) {
        case PortVerdict::Found:
            out << "found " << probe.Port << ' ' << probe.BaudRate << '\n';
            found = true;
            break;
        // Late is not found: the printer was heard but answered too slowly, so the search still
        // fails unless another port was found.
        case PortVerdict::Late:
            out << "late " << probe.Port << ' ' << probe.BaudRate << '\n';
            PrintPortMessage(err, probe.Port,
                             "replies come, but never to the request that asked: the printer heard " +
                                 std::to_string(probe.BaudRate) +
                                 " bit/s and answers later than the program waits");
            break;
        case PortVerdict::Busy:
            out << "busy " << probe.Port;
            // The holder's name and process id are printed only when the pid is known.
            if (probe.HolderPid != 0)
                out << ' ' << probe.Holder << ' ' << probe.HolderPid;
            out << '\n';
            break;
        case PortVerdict::SomethingElse:
            PrintPortMessage(err, probe.Port, "something else answers here, never as the printer");
            break;
        // The other verdicts were already told by the try lines.
        default:
            break;
        }
    }
    if (found)
        return 0;
    // Counts every port asked, whichever verdict each had.
    err << "danovik-cmd: no printer answered on the " << ports.size()
        << (ports.size() == 1 ? " port" : " ports") << " asked\n";
    return NotFoundExit;
}

} // namespace danovik_cmd

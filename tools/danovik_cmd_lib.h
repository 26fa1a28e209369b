#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SerialPort;

namespace danovik_cmd {

// Exit statuses of sysexits.h, which scripts know; every other run exits with the result code
// (0 to 8, 97 to 100), which never meets them.
constexpr int UsageExit = 64;      // EX_USAGE: the command line is wrong
constexpr int CantCreateExit = 73; // EX_CANTCREAT: the file read cannot be written
constexpr int PortErrorExit = 74;  // EX_IOERR: the serial port failed
// EX_DATAERR: the printer's state does not allow the operation (the day not closed, no enabled
// tax group, articles left over after delete all), with every exchange itself successful.
constexpr int RefusedExit = 65;
constexpr int NotFoundExit = 69; // EX_UNAVAILABLE: find heard the printer on none of the ports,
                                 // or the company's record could not be read
constexpr int TempFailExit = 75; // EX_TEMPFAIL: journal --push left rows waiting

// "\xHH" is one byte, "\\" a backslash; a zero byte, a lone backslash or a bad escape is refused.
std::optional<std::string> ParseData(std::string_view text);
// Bytes below 0x20 or above 0x7E, and the backslash, written as \xHH.
std::string EscapeReply(std::string_view bytes);

// What to run: one numbered command, or a whole operation of the windows.
enum class Operation { Command, Dump, PluList, FiscalData, DeleteAll, Fill, Find, Relay, Journal, Commands };

struct Arguments {
    std::string Port = "COM1";
    int Baud = 19200;
    Operation What = Operation::Command;
    int Command = 0;
    std::string Data;
    std::string File;               // dump, plu-list, fiscal-data: empty for the name the windows use
    int First = 0, Count = 0;       // fill
    bool Yes = false;               // delete-all
    std::vector<std::string> Ports; // find: the ports to ask; none: every serial device in /dev
    bool All = false;               // find: every printer, not only the first
    std::string Capture;            // every read and write on the line into this pcap file
    std::string Printer;            // relay: the printer's port; journal: its fiscal-memory number
    std::string Host;               // relay: a second port for the other program; empty: a pseudo-terminal
    bool Csv = false;               // journal: as CSV
    bool Check = false;             // journal: the whole file checked
    bool Demo = false;              // journal: the demonstration printer's record
    bool Merge = false;             // journal: the files given merged into the record
    std::vector<std::string> Files; // journal --merge: other technicians' journals
    bool NoRecord = false;          // nothing kept in the service record, and its identity read not sent
    std::string From, To;           // journal: local dates, YYYY-MM-DD, both included
    std::string Search;             // journal: the rows a search finds
    // Who does the work, on every row kept: --technician and --licence, or else
    // $DANOVIK_TECHNICIAN and $DANOVIK_LICENCE.
    std::string Technician, Licence;
    // The company's record: its postgresql:// URL, --company-record or else
    // $DANOVIK_COMPANY_RECORD; empty: rows stay on this computer.
    std::string CompanyRecord;
    bool CompanySetup = false; // journal: create or migrate the company's schema
    bool Push = false;         // journal: send the rows that wait
    bool Company = false;      // journal: read the company's record, not this computer's
    int DueDays = -1;          // journal --company: the printers not serviced for so many days
    bool Help = false;
    bool Version = false;
};
// Parses [--port NAME] [--baud N] followed by COMMAND [DATA] or an operation (dump [FILE],
// plu-list [FILE], fiscal-data [FILE], delete-all --yes, fill FIRST COUNT, find [--all] [PORT...],
// relay --printer PORT [--host PORT], journal [--printer IBFM] [--from DATE] [--to DATE] [--search TEXT]
// [--csv] | --check | --merge FILE... | --company-setup | --push | --company (--printer IBFM [--csv] |
// --due DAYS)), [--company-record URL], [--capture FILE], [--technician NAME] [--licence NUMBER], --help
// and --version; on failure returns nothing and writes what was wrong to err.
std::optional<Arguments> ParseArguments(int argc, const char* const* argv, std::ostream& err);
void PrintUsage(std::ostream& out);
// The printer's commands as `danovik-cmd commands` lists them: one line a form of a command's
// data, "NUMBER NAME CLASS DATA", CLASS reads, changes or permanent.
void PrintCommands(std::ostream& out);

// Sends one command over the port and prints result, status and reply, or runs the operation
// and prints what it did; returns the exit status. Messages on err begin with the program's
// name and the port. With progress, long operations keep one line on err up to date (for a
// terminal).
int Run(const Arguments& args, SerialPort& port, std::ostream& out, std::ostream& err, bool progress = false);

// journal: prints the service record (journalPath, or the user's), as a listing or as CSV; a
// record that cannot be read gives one line on err. Exit status 0. With --check, checks the
// whole file: 0 when it is sound, RefusedExit when it is damaged (and set aside) or cannot be
// read. With --merge, takes the rows of the files into the record and says how many it added,
// replaced and skipped: 0, or RefusedExit when a file cannot be merged (and none is).
// --company-setup, --push and --company talk to the company's record (PrintUsage says how).
int RunJournal(const Arguments& args, std::ostream& out, std::ostream& err,
               const std::string& journalPath = {});

// find: asks the ports named (or every serial device in devFolder) for the printer over ports of
// its own; prints "PORT RATE OUTCOME" for each try as it ends and "found PORT RATE" for each
// printer found. Exit status 0 when one was found, NotFoundExit when none answered.
int RunFind(const Arguments& args, std::ostream& out, std::ostream& err,
            const std::string& devFolder = "/dev");

} // namespace danovik_cmd

#pragma once

#include <span>
#include <string_view>

// The printer's commands by name. The number is what goes on the line; the name is what a
// technician reads in a trace or a record.
namespace Cmd {
constexpr int DisplayLowerLine = 35;
constexpr int CloseNonFiscalReceipt = 39;
constexpr int HeaderLine = 43; // "I<k>" reads line k, "<k><text>" writes it
constexpr int FeedPaper = 44;
constexpr int CutPaper = 45;
constexpr int DisplayUpperLine = 47;
constexpr int OpenFiscalReceipt = 48;
constexpr int SellArticle = 52;
constexpr int Payment = 53;
constexpr int CloseFiscalReceipt = 56;
constexpr int SetDateTime = 61;
constexpr int ReadDateTime = 62;
constexpr int DailyReportsMade = 64;
constexpr int DailyReportsLeft = 68;
constexpr int DailyReport = 69;
constexpr int PrintDiagnostics = 71;
constexpr int Fiscalize = 72;
constexpr int ReadStatus = 74;
constexpr int ReceiptStatus = 76;
constexpr int PeriodicReport = 79;
constexpr int TaxGroups = 83; // empty data reads the enabled-groups mask, data writes groups and rates
constexpr int Diagnostic = 90;
constexpr int WriteFiscalMemoryNumber = 91;
constexpr int ConfirmFiscalMemoryNumber = 92;
constexpr int ReadTaxRates = 97;
constexpr int WriteTaxNumber = 98;
constexpr int ReadTaxNumber = 99;
constexpr int ReceiptInfo = 103;
constexpr int OpenDrawer = 106;
constexpr int Articles = 107; // "I" count, "F" first, "N" next, "R<n>" read, "D<n>" delete, "P..." program
constexpr int ArticlesSold = 111;
constexpr int ReadFiscalMemory = 116;
} // namespace Cmd

// Header and footer lines the printer holds, numbered from 0 (command 43).
constexpr int HeaderLineCount = 10;

// The first line of a command's failure text, as technicians know each message. Several name
// another number than the command's own (the display's lower line is 35, its title says 47), so
// none is ever made from the number.
namespace Title {
constexpr const char* OpenFiscalReceipt =
    "Komanda 48 - Otvaranje racuna\n\nVerovatno u stampacu sifra kasira NIJE "
    "'7394'!\n\nPozovite servisera da uradi reset i vrati sifru na '7394'!\n";
constexpr const char* CloseFiscalReceipt = "Komanda 56 - Zatvaranje racuna";
constexpr const char* CloseNonFiscalReceipt = "Komanda 39 - Zatvaranje nefiskalnog racuna";
constexpr const char* Diagnostic = "Komanda 90";
constexpr const char* ReadTaxNumber = "Komanda 99";
constexpr const char* ReadDateTime = "Komanda 62";
constexpr const char* FeedReceiptPaper = "Komanda 44 - Pomeranje BON papira";
constexpr const char* FeedJournalPaper = "Komanda 44 - Pomeranje ZURNAL papira";
constexpr const char* CutPaper = "Komanda 45 - Secenje papira";
constexpr const char* OpenDrawer = "Komanda 106 - Otvaranje fioke";
constexpr const char* DisplayUpperLine = "Komanda 47 - Display gore";
constexpr const char* DisplayLowerLine = "Komanda 47 - Display dole";
constexpr const char* ReceiptStatus = "Komanda 76";
constexpr const char* ReceiptInfo = "Komanda 103";
constexpr const char* CloseDay = "Komanda 69 - Zatvaranje dana neuspesno";
// Followed by the report's option.
constexpr const char* DailyReport = "Komanda 69 - Stampa preseka stanja ";
constexpr const char* ChangeArticle = "Komanda 107 - Izmena artikla";
constexpr const char* ArticleInfo = "Komanda 107I";
constexpr const char* ArticlesSold = "Komanda 111 - Artikli prodati u danu";
constexpr const char* PrintDiagnostics = "Komanda 71 - Diagnostika stampaca";
constexpr const char* PeriodicReport = "Komanda 79 - Periodican izvestaj";
constexpr const char* TaxGroups = "Komanda 83";
} // namespace Title

// What an operation does to the printer: only reads; changes it (prints, moves paper, sets a
// value that can be set again); or adds a record to the fiscal memory that no one can undo.
enum class OperationClass { Reads, Changes, Permanent };

// "reads", "changes", "permanent": the words danovik-cmd prints.
const char* ClassWord(OperationClass kind);

// One form of a command's data and the class it gives the operation. Example is data of that
// form, so that the description can be checked against ClassOf.
struct CommandVariant {
    const char* Data;
    const char* Example;
    OperationClass Class;
};

struct CommandInfo {
    int Number;
    const char* Id;   // the name in Cmd::
    const char* Name; // as a trace or a record shows it
    std::span<const char* const> Titles;
    std::span<const CommandVariant> Variants;
};

// Every command the program sends, by number.
std::span<const CommandInfo> AllCommands();
// nullptr for a number the program never sends.
const CommandInfo* FindCommand(int command);

// The name of a command as a trace or a record shows it, in the windows' language; a number the
// program never sends gives nullptr.
const char* CommandName(int command);

// The class of the command with this data. A command or a data form the program does not know
// counts as a change: nothing unknown is taken for a read.
OperationClass ClassOf(int command, std::string_view data);

// The permanent records of the fiscal memory a command adds. The memory holds a limited number
// of each and none can be undone, so a technician is asked before every one: the windows ask
// each time, the command line wants --yes.
enum class PermanentRecord { None, FiscalMemoryNumber, TaxRates, Fiscalization, DailyClosing };

// The record the command adds with this data: the fiscal-memory number (91 writes it, 92
// confirms it), the tax rates (83 with data; without, it only reads), the fiscalization (72) and
// the daily closing (69 with any option but "2", the interim report that records nothing).
PermanentRecord PermanentRecordOf(int command, std::string_view data);

#pragma once

#include <string_view>

// The printer's commands by name. The number is what goes on the line; the name is what a
// technician reads in a trace or a record. What data each one takes is told where it is sent.
namespace Cmd {
constexpr int DisplayLowerLine = 35;
constexpr int CloseNonFiscalReceipt = 39;
constexpr int HeaderLine = 43; // "I<k>" reads line k, "<k>,<text>" writes it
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

// The name of a command as a trace or a record shows it, in the windows' language; a number the
// program never sends gives nullptr.
const char* CommandName(int command);

// The permanent records of the fiscal memory a command adds. The memory holds a limited number
// of each and none can be undone, so a technician is asked before every one: the windows ask
// each time, the command line wants --yes.
enum class PermanentRecord { None, FiscalMemoryNumber, TaxRates, Fiscalization, DailyClosing };

// The record the command adds with this data: the fiscal-memory number (91 writes it, 92
// confirms it), the tax rates (83 with data; without, it only reads), the fiscalization (72) and
// the daily closing (69 with any option but "2", the interim report that records nothing).
PermanentRecord PermanentRecordOf(int command, std::string_view data);

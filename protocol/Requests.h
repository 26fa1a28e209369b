#pragma once

#include "base/DateTime.h"

#include <string>
#include <string_view>

// The request data of the printer's commands, each form written once. The sender picks the
// command (Cmd::) and the title; these say what its data is, byte for byte.

constexpr int TaxGroupCount = 9;

// The letter byte (Windows-1251) that marks tax group 0..8 on receipts and articles; any other
// number (a mask longer than the nine groups can name one) gives the Latin 'E'.
char TaxGroupLetter(int group);

constexpr int FiscalMemoryBlockSize = 64;
constexpr int FiscalMemoryBlocks = 0x20000 / FiscalMemoryBlockSize;

// The address of block k as the printer's read command and the dump line give it: five
// uppercase hexadecimal digits.
std::string FiscalMemoryBlockAddress(int block);

namespace Request {

// Commands whose data never changes.
constexpr const char* OpenFiscalReceipt = "1;7394,1"; // operator 1, password 7394, till 1
constexpr const char* FeedReceiptPaper = "1,1";       // one line of the receipt roll
constexpr const char* FeedJournalPaper = "1,2";       // one line of the journal roll
constexpr const char* OpenDrawer = "50";              // the drawer's pulse in ms
constexpr const char* ReceiptStatus = "T";
constexpr const char* CloseDay = "0A";
constexpr const char* Diagnostic = "1";         // the catalogue's read
constexpr const char* DiagnosticPlain = "";     // the fiscalization windows' read, as they always sent it
constexpr const char* ConfirmIbfm = "00000000"; // the second step of the fiscal-memory number
constexpr const char* ArticleCount = "I";
constexpr const char* FirstArticle = "F";
constexpr const char* NextArticle = "N";

// 43: "I<k>" reads line k; "<k><text>" writes it, the text unchanged (an empty one clears it).
std::string HeaderLineRead(int line);
std::string HeaderLineWrite(int line, std::string_view text);

// 91: "8," and the number as the printer is to hold it: two prefix bytes, six digits.
std::string IbfmWrite(std::string_view prefix, std::string_view digits);
// The number a request of 91 writes; empty when the data holds none.
std::string_view IbfmWritten(std::string_view data);

// 61: the printer's clock, "dd-mm-yy hh:nn:ss".
std::string DateTimeWrite(TDateTime when);

// 83 with data: "02,", the nine groups' mask ('1' enabled), then each group's rate after a comma.
std::string TaxGroupsWrite(const bool (&enabled)[TaxGroupCount], const std::string (&rates)[TaxGroupCount]);

// 79: the first and last day, DDMMYY each.
std::string PeriodicReport(std::string_view from, std::string_view to);

// 107: read, delete and program one article. An article's number is decimal, no leading zeros;
// Delete takes it as the printer wrote it in a reply.
std::string ArticleRead(int number);
std::string ArticleDelete(std::string_view number);
// "P", the group letter, the number, ",1.00,", the name.
std::string ArticleProgram(char groupLetter, int number, std::string_view name);

// 52: "S<n>" sells one piece of article n, "S-<n>" takes the sale back.
std::string Sale(int number, bool reverse);

// 116: one block, "<address>,<size>".
std::string FiscalMemoryBlock(int block);

} // namespace Request

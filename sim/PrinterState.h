#pragma once
// Everything the simulated printer remembers. Tests may read and change it freely
// (through PtyPrinter::WithModel when a serving thread is running).

#include "sim/FiscalMemory.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace sim {

// Tax-group letters, group 0..8, as Windows-1251 bytes.
inline constexpr std::array<std::uint8_t, 9> TaxGroupLetters = {0xC0, 0xC3, 0xC4, 0x80, 0xC5,
                                                                0xC6, 0xC8, 0xA3, 0xCA};
inline constexpr long HighestArticleNumber = 99999;
// The prefix of the fiscal-memory number (Cyrillic "AG" in Windows-1251).
inline constexpr char IbfmPrefix[] = "\xC0\xC3";

struct Article {
    std::uint8_t Group = TaxGroupLetters[0]; // the tax-group letter byte
    std::string Price;                       // as programmed, e.g. "1.00"
    std::string Name;
    long Sold = 0; // pieces sold since the last daily closing
    bool operator==(const Article&) const = default;
};

struct ReceiptState {
    bool Open = false;
    bool Paid = false;          // total and payment done (command 53)
    long Total = 0;             // hundredths
    int Lines = 0;              // sale and reversal lines printed
    std::map<int, long> Pieces; // article number -> pieces sold in this receipt
    bool operator==(const ReceiptState&) const = default;
};

struct PrinterState {
    PrinterState();

    long ClockOffset = 0; // seconds added to the host's local time
    bool ClockSet = true;

    std::string SerialNumber = "00060123";
    std::string Pib;
    std::string Ibfm;         // prefix + 6 digits once written
    bool IbfmPending = false; // written by 91, not yet confirmed by 92
    bool Fiscalized = false;

    std::string GroupMask = "111000000";
    std::array<std::string, 9> Rates;
    std::array<std::string, 10> Lines; // 0..5 header, 6..9 footer

    std::map<int, Article> Articles;
    int ArticleCursor = 0; // number of the article "F"/"N" returned last
    std::size_t ArticleCapacity = 3000;

    ReceiptState Receipt;
    bool NonFiscalOpen = false;
    int ReceiptCounter = 0; // fiscal receipts since the last daily closing
    int ReceiptsTotal = 0;  // fiscal receipts ever
    long DaySales = 0;      // hundredths since the last daily closing
    long DayReversals = 0;  // hundredths since the last daily closing

    int DailyReports = 0;
    FiscalMemory Memory{SerialNumber};

    bool DisplayConnected = true;
    std::string DisplayUpper;
    std::string DisplayLower;
    bool ReceiptPaper = true;
    bool JournalPaper = true;
    std::string CashierPassword = "7394";

    // No open receipt and nothing counted since the last daily closing.
    bool DayClosed() const {
        return !Receipt.Open && ReceiptCounter == 0 && DaySales == 0 && DayReversals == 0;
    }
    bool operator==(const PrinterState&) const = default;
};

} // namespace sim

#pragma once

#include "base/DateTime.h"

#include <optional>
#include <string>
#include <string_view>

// The fields of the printer's replies, read from the reply data alone. Every decoder takes a
// reply as it came, short or empty ones included: a field the reply lacks is empty, never an
// error, because the callers decide what a failed or short reply means.

// Field index (0 to 19) of the reply split at commas; the last field keeps any further commas,
// and a zero byte ends the field. Any other index, or a field the reply lacks, is empty.
std::string_view ReplyFieldOf(std::string_view reply, int index);

// Command 90: the firmware's version and check sum, the serial number on printers that give one,
// and the fiscal-memory number as the printer holds it, two prefix bytes (Windows-1251 letters
// on a Serbian printer) before the six digits.
struct DiagnosticReply {
    std::string_view Firmware;
    std::string_view Check;
    std::string_view Serial;
    std::string_view Ibfm;
    // "<firmware>,<check>", as the fiscal data file writes it.
    std::string FirmwareText() const;
};
DiagnosticReply DecodeDiagnostic(std::string_view reply);

// The six digits of a fiscal-memory number: its characters 3 to 8 (counted from 1) after the
// two prefix bytes, as many of them as there are. Every file name of the program begins with
// "AG" and these digits.
std::string IbfmDigits(std::string_view ibfm);

// Command 83 without data: the enabled-groups mask, one '1' or '0' a group, group 0 first.
std::string_view DecodeTaxMask(std::string_view reply);
bool TaxGroupEnabled(std::string_view mask, int group);

// Command 97: the rate of a tax group (0 to 8), as the printer writes it.
std::string_view DecodeTaxRate(std::string_view reply, int group);

// Command 99: the tax number, its first nine bytes.
std::string_view DecodeTaxNumber(std::string_view reply);

// Commands 64 and 68: the count of daily reports made, or still possible.
std::string_view DecodeDailyReportCount(std::string_view reply);

// Command 62: "dd-mm-yy hh:nn:ss" as a date and time of this century; nothing when the reply is
// not one, or names a day or time that does not exist.
std::optional<TDateTime> DecodeDateTime(std::string_view reply);

// Command 76 with "T": whether a fiscal receipt is open (field 0: 0 no, 1 yes), and the day's
// receipt counter and two amounts in hundredths.
struct ReceiptStatusReply {
    std::string_view Open;
    std::string_view Counter;
    std::string_view AmountA;
    std::string_view AmountB;
};
ReceiptStatusReply DecodeReceiptStatus(std::string_view reply);

// Command 103: field 0 is 1 when the open receipt has been paid.
std::string_view DecodeReceiptPaid(std::string_view reply);

// Command 107. "I": field 2 the number of articles programmed. "F", "N": field 0 "F" when there
// is no (further) article, otherwise field 1 its number and fields 2 to 5 its further data.
// "R<n>": field 0 "P" when the article exists.
std::string_view DecodeArticleCount(std::string_view reply);
struct ArticleReply {
    std::string_view Kind;
    std::string_view Number;
    std::string_view Data[4]; // fields 2 to 5
    bool NoArticle() const { return Kind == "F"; }
    bool Programmed() const { return Kind == "P"; }
};
ArticleReply DecodeArticle(std::string_view reply);

// Command 43 with "I<k>": the line as the printer holds it, the whole reply, every byte.
std::string_view DecodeHeaderLine(std::string_view reply);

// Command 116: one block of the fiscal memory, the whole reply, every byte.
std::string_view DecodeFiscalMemoryBlock(std::string_view reply);

// Fiscal and non-fiscal receipts, the day's reports, the paper, the drawer and the
// customer display.
#include "sim/PrinterModel.h"
#include "sim/TextParse.h"

namespace sim {

namespace {

// This is the number of characters per line of the customer display, for the upper and the lower
// line alike.
constexpr std::size_t DisplayWidth = 20;

std::string Join(std::initializer_list<long> values) {
    std::string text;
    // Values are joined with commas and no leading comma, so {3, 12} gives "3,12".
    for (long v : values)
        text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

// Two bytes, most significant first, for fiscal-memory records.
void AppendWord(std::string& record, long value) {
    // Only the low 16 bits are kept, so 0x1234 gives the bytes 0x12, 0x34.
    record += static_cast<char>((value >> 8) & 0xFF);
    record += static_cast<char>(value & 0xFF);
}

void AppendLong(std::string& record, long value) {
    // The value is written as four bytes, high word first, so 0x00012345 gives 00 01 23 45.
    AppendWord(record, value >> 16);
    AppendWord(record, value);
}

} // namespace

PrinterModel::Outcome PrinterModel::DisplayLower(std::string_view data) {
    // The length is checked before the display connection, so overlong text is a syntax error even
    // when no display is attached.
    if (data.size() > DisplayWidth)
        return Syntax();
    if (!state_.DisplayConnected)
        return NotAllowed();
    state_.DisplayLower = std::string(data);
    return {};
}

PrinterModel::Outcome PrinterModel::DisplayUpper(std::string_view data) {
    if (data.size() > DisplayWidth)
        return Syntax();
    if (!state_.DisplayConnected)
        return NotAllowed();
    state_.DisplayUpper = std::string(data);
    return {};
}

PrinterModel::Outcome PrinterModel::CloseNonFiscal(std::string_view data) {
    if (!data.empty())
        return Syntax();
    if (!state_.NonFiscalOpen)
        return NotAllowed();
    state_.NonFiscalOpen = false;
    return {};
}

PrinterModel::Outcome PrinterModel::FeedPaper(std::string_view data) {
    const auto fields = SplitFields(data, ',');
    if (fields.size() != 2)
        return Syntax();
    // The request is only validated: a line count of 1..99 and a second field of 1 or 2. Nothing
    // in the state changes.
    const auto lines = ParseNumber(fields[0], 2);
    if (!lines || *lines < 1 || (fields[1] != "1" && fields[1] != "2"))
        return Syntax();
    return {};
}

PrinterModel::Outcome PrinterModel::CutPaper(std::string_view data) {
    if (!data.empty())
        return Syntax();
    return {};
}

PrinterModel::Outcome PrinterModel::OpenReceipt(std::string_view data) {
    const std::size_t semicolon = data.find(';');
    if (semicolon == std::string_view::npos)
        return Syntax();
    // The expected form is two digits, ';', a non-empty password, ',' and two digits. Both numbers
    // are checked but not kept.
    const auto rest = SplitFields(data.substr(semicolon + 1), ',');
    if (!ParseNumber(data.substr(0, semicolon), 2) || rest.size() != 2 || rest[0].empty() ||
        !ParseNumber(rest[1], 2))
        return Syntax();
    // Opening is refused while any receipt is open or when the fiscal memory has no free record.
    if (rest[0] != state_.CashierPassword || state_.Receipt.Open || state_.NonFiscalOpen ||
        state_.Memory.FreeRecords() == 0)
        return NotAllowed();
    // The receipt is reset before it is marked open, so the pieces, total and lines of the
    // previous receipt are cleared.
    state_.Receipt = ReceiptState{};
    state_.Receipt.Open = true;
    ++state_.ReceiptCounter;
    ++state_.ReceiptsTotal;
    return {Join({state_.ReceiptCounter, state_.ReceiptsTotal})};
}

PrinterModel::Outcome PrinterModel::Sell(std::string_view data) {
    // This test runs before the empty test; substr on an empty view yields an empty view and does
    // not throw.
    const bool reversal = data.substr(0, 2) == "S-";
    if (data.empty() || data[0] != 'S')
        return Syntax();
    const auto number = ParseNumber(data.substr(reversal ? 2 : 1), 5);
    if (!number || *number < 1 || *number > HighestArticleNumber)
        return Syntax();
    ReceiptState& receipt = state_.Receipt;
    const auto article = state_.Articles.find(static_cast<int>(*number));
    if (!receipt.Open || receipt.Paid || article == state_.Articles.end())
        return NotAllowed();
    const auto held = receipt.Pieces.find(article->first);
    // A reversal needs at least one piece of that article still held on this receipt.
    if (reversal && (held == receipt.Pieces.end() || held->second == 0))
        return NotAllowed();
    // The price is parsed from the stored text on each sale, and 0 is used if it does not parse.
    const long price = ParseAmount(article->second.Price).value_or(0);
    const int sign = reversal ? -1 : 1;
    receipt.Pieces[article->first] += sign;
    article->second.Sold += sign;
    receipt.Total += sign * price;
    ++receipt.Lines;
    (reversal ? state_.DayReversals : state_.DaySales) += price;
    return {"P," + std::to_string(receipt.Total)};
}

PrinterModel::Outcome PrinterModel::TotalAndPay(std::string_view data) {
    if (!data.empty())
        return Syntax();
    if (!state_.Receipt.Open || state_.Receipt.Paid)
        return NotAllowed();
    // Paid blocks any further Sell calls, and CloseReceipt requires it.
    state_.Receipt.Paid = true;
    return {"P," + std::to_string(state_.Receipt.Total) + ",0"};
}

PrinterModel::Outcome PrinterModel::CloseReceipt(std::string_view data) {
    if (!data.empty())
        return Syntax();
    if (!state_.Receipt.Open || !state_.Receipt.Paid)
        return NotAllowed();
    // Only the receipt state is reset; the day's counters keep their values for the reports.
    state_.Receipt = ReceiptState{};
    return {std::to_string(state_.ReceiptCounter)};
}

PrinterModel::Outcome PrinterModel::DayReport(std::string_view data) {
    // This accepts "0" and "2", either one optionally followed by A or N. data[0] is read only
    // after the size test has ruled out an empty view.
    const bool known = (data.size() == 1 || (data.size() == 2 && (data[1] == 'A' || data[1] == 'N'))) &&
                       (data[0] == '0' || data[0] == '2');
    if (!known)
        return Syntax();
    if (state_.Receipt.Open || state_.NonFiscalOpen)
        return NotAllowed();
    // Report 2 reads the counters without closing the day.
    if (data[0] == '2')
        return {Join({state_.ReceiptCounter, state_.DaySales, state_.DayReversals})};

    // The daily record payload is the next report number, the receipt count, day sales and day
    // reversals, 12 bytes in all.
    std::string record;
    AppendWord(record, state_.DailyReports + 1);
    AppendWord(record, state_.ReceiptCounter);
    AppendLong(record, state_.DaySales);
    AppendLong(record, state_.DayReversals);
    // If the record cannot be stored nothing is reset, so the day stays open.
    if (!state_.Memory.Append(FiscalMemory::DailyRecord, PrinterTime(), record))
        return NotAllowed();
    ++state_.DailyReports;
    // The reply is built before the counters are zeroed, so it reports the day just closed.
    Outcome outcome{Join({state_.DailyReports, state_.DaySales, state_.DayReversals})};
    state_.ReceiptCounter = 0;
    state_.DaySales = 0;
    state_.DayReversals = 0;
    // The per-article sold counts restart with the new day.
    for (auto& [number, article] : state_.Articles)
        article.Sold = 0;
    return outcome;
}

PrinterModel::Outcome PrinterModel::PrintDiagnostics(std::string_view data) {
    if (!data.empty())
        return Syntax();
    return {};
}

PrinterModel::Outcome PrinterModel::ReadStatus(std::string_view data) {
    if (!data.empty())
        return Syntax();
    return {};
}

PrinterModel::Outcome PrinterModel::ReceiptStatus(std::string_view data) {
    if (data != "T")
        return Syntax();
    // The reply is the open flag (1 or 0), the receipts of the day, day sales and day reversals.
    return {Join({state_.Receipt.Open ? 1 : 0, state_.ReceiptCounter, state_.DaySales, state_.DayReversals})};
}

PrinterModel::Outcome PrinterModel::PeriodicReport(std::string_view data) {
    const auto fields = SplitFields(data, ',');
    if (fields.size() != 2)
        return Syntax();
    const auto from = ParseDdmmyy(fields[0]);
    const auto to = ParseDdmmyy(fields[1]);
    if (!from || !to || *from > *to)
        return Syntax();
    // This counts the daily-closing records whose dates fall from the first date through the
    // second, both inclusive.
    return {std::to_string(state_.Memory.CountRecords(FiscalMemory::DailyRecord, *from, *to))};
}

PrinterModel::Outcome PrinterModel::ReceiptInfo(std::string_view data) {
    if (!data.empty())
        return Syntax();
    const ReceiptState& receipt = state_.Receipt;
    // The first field is 1 only between TotalAndPay and CloseReceipt.
    return {Join({receipt.Open && receipt.Paid ? 1 : 0, receipt.Lines, receipt.Total})};
}

PrinterModel::Outcome PrinterModel::OpenDrawer(std::string_view data) {
    // The pulse has up to three digits and must be 1..255; it is only validated.
    const auto pulse = ParseNumber(data, 3);
    if (!pulse || *pulse < 1 || *pulse > 255)
        return Syntax();
    return {};
}

PrinterModel::Outcome PrinterModel::ArticlesSold(std::string_view data) {
    if (data != "0")
        return Syntax();
    long sold = 0;
    for (const auto& [number, article] : state_.Articles)
        sold += article.Sold != 0 ? 1 : 0;
    return {std::to_string(sold)};
}

} // namespace sim

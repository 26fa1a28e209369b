// Clock, identity, tax groups, header lines and the fiscal memory.
#include "sim/PrinterModel.h"
#include "sim/TextParse.h"

#include <cstdio>

namespace sim {

namespace {

// These fixed texts are reported verbatim as the first two fields of the Diagnostics reply.
constexpr char Firmware[] = "1.22SR 09NOV03 1230";
constexpr char FirmwareCheck[] = "BB78";
// This is the upper bound for a tax rate in hundredths, so 10000 is 100.00.
constexpr long HighestRate = 10000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string Amount(long hundredths) {
    char text[24];
    // Hundredths are split into units and two decimals, so 1850 gives 18.50.
    std::snprintf(text, sizeof text, "%ld.%02ld", hundredths / 100, hundredths % 100);
    return text;
}

// Upper- and lower-case hex digits are accepted, and any other character gives no value. For
// example, "1F000" gives 0x1F000.
std::optional<std::size_t> HexNumber(std::string_view text) {
    std::size_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<std::size_t>(digit);
    }
    return value;
}

} // namespace

PrinterModel::Outcome PrinterModel::WriteHeaderLine(std::string_view data) {
    // 'I' followed by a digit reads that header line back. Otherwise a leading digit selects the
    // line, and the rest replaces it; the rest may be up to 30 characters and may be empty.
    if (data.size() == 2 && data[0] == 'I' && IsDigit(data[1]))
        return {state_.Lines[data[1] - '0']};
    constexpr std::size_t longestLine = 30;
    if (data.empty() || !IsDigit(data[0]) || data.size() > longestLine + 1)
        return Syntax();
    state_.Lines[data[0] - '0'] = std::string(data.substr(1));
    return {};
}

PrinterModel::Outcome PrinterModel::SetClock(std::string_view data) {
    auto when = ParseDateTime(data);
    if (!when)
        return Syntax();
    if (state_.Receipt.Open)
        return NotAllowed();
    // mktime reads the fields as local time and returns -1 when they cannot be represented, which
    // is reported as a syntax error.
    const std::time_t wanted = std::mktime(&*when);
    if (wanted == static_cast<std::time_t>(-1))
        return Syntax();
    // Only the difference to the host clock is kept. Wanting 1600 while the host clock reads 1000
    // stores 600.
    state_.ClockOffset = static_cast<long>(wanted - hostClock_());
    state_.ClockSet = true;
    return {};
}

PrinterModel::Outcome PrinterModel::ReadClock(std::string_view data) {
    if (!data.empty())
        return Syntax();
    return {FormatDateTime(PrinterTime())};
}

PrinterModel::Outcome PrinterModel::DailyReportsMade(std::string_view data) {
    if (!data.empty())
        return Syntax();
    return {std::to_string(state_.DailyReports)};
}

PrinterModel::Outcome PrinterModel::DailyReportsLeft(std::string_view data) {
    if (!data.empty())
        return Syntax();
    return {std::to_string(state_.Memory.FreeRecords())};
}

PrinterModel::Outcome PrinterModel::Fiscalize(std::string_view data) {
    // The IBFM must be written and confirmed, and the PIB must be exactly nine digits.
    const bool identityComplete =
        !state_.Ibfm.empty() && !state_.IbfmPending && ParseNumber(state_.Pib) && state_.Pib.size() == 9;
    // The request data must repeat the IBFM exactly, and fiscalization is allowed only once.
    if (state_.Fiscalized || !identityComplete || data != state_.Ibfm)
        return NotAllowed();
    // The record payload is the PIB followed by the IBFM, using 9 + 8 = 17 of the 24 payload
    // bytes.
    if (!state_.Memory.Append(FiscalMemory::FiscalizationRecord, PrinterTime(), state_.Pib + state_.Ibfm))
        return NotAllowed();
    state_.Fiscalized = true;
    return {};
}

PrinterModel::Outcome PrinterModel::TaxGroups(std::string_view data) {
    if (data.empty())
        return {"02," + state_.GroupMask};
    const auto fields = SplitFields(data, ',');
    // The write form is "02", then a nine-character mask of 0s and 1s, then nine rate fields.
    if (fields.size() != 11 || fields[0] != "02" || fields[1].size() != 9 ||
        fields[1].find_first_not_of("01") != std::string_view::npos)
        return Syntax();
    const std::string_view mask = fields[1];
    std::array<std::string, 9> rates;
    unsigned maskBits = 0;
    for (std::size_t group = 0; group < mask.size(); ++group)
        maskBits |= (mask[group] == '1' ? 1u : 0u) << group;
    // The tax record is the mask as two bytes, high byte first, followed by each rate as two
    // bytes, 20 bytes in all.
    std::string record{static_cast<char>(maskBits >> 8), static_cast<char>(maskBits & 0xFF)};
    for (std::size_t group = 0; group < rates.size(); ++group) {
        const std::string_view text = fields[2 + group];
        // An empty rate is taken as 0 only for a disabled group; an enabled group must give a
        // rate.
        const auto rate = text.empty() && mask[group] == '0' ? std::optional<long>(0) : ParseAmount(text);
        if (!rate || *rate > HighestRate)
            return Syntax();
        rates[group] = Amount(*rate);
        record += static_cast<char>(*rate >> 8);
        record += static_cast<char>(*rate & 0xFF);
    }
    // All syntax is checked before the receipt test, and the state changes only once the record is
    // stored, so a full memory leaves the old mask and rates in place.
    if (state_.Receipt.Open)
        return NotAllowed();
    if (!state_.Memory.Append(FiscalMemory::TaxRecord, PrinterTime(), record))
        return NotAllowed();
    state_.GroupMask = std::string(mask);
    state_.Rates = rates;
    return {};
}

PrinterModel::Outcome PrinterModel::Diagnostics(std::string_view data) {
    // Empty data and "1" give the same reply.
    if (!data.empty() && data != "1")
        return Syntax();
    return {std::string(Firmware) + "," + FirmwareCheck + "," + state_.SerialNumber + "," +
            (state_.Fiscalized ? "1" : "0") + "," + state_.Ibfm};
}

PrinterModel::Outcome PrinterModel::WriteIbfm(std::string_view data) {
    const std::string_view prefix = IbfmPrefix;
    // The data must be exactly "8," plus the two-character IbfmPrefix plus six digits. The stored
    // IBFM is the eight characters after "8,".
    if (data.size() != 10 || data.substr(0, 2) != "8," || data.substr(2, 2) != prefix ||
        !ParseNumber(data.substr(4)))
        return Syntax();
    if (state_.Fiscalized)
        return NotAllowed();
    state_.Ibfm = std::string(data.substr(2));
    // The IBFM stays pending until ConfirmIbfm stores it, and Fiscalize refuses while it is
    // pending. A new write makes it pending again.
    state_.IbfmPending = true;
    return {};
}

PrinterModel::Outcome PrinterModel::ConfirmIbfm(std::string_view data) {
    // The eight digits are checked for form, and the record written holds the IBFM given to
    // WriteIbfm.
    if (data.size() != 8 || !ParseNumber(data, 8))
        return Syntax();
    if (!state_.IbfmPending || state_.Fiscalized)
        return NotAllowed();
    if (!state_.Memory.Append(FiscalMemory::IbfmRecord, PrinterTime(), state_.Ibfm))
        return NotAllowed();
    state_.IbfmPending = false;
    return {};
}

PrinterModel::Outcome PrinterModel::ReadRates(std::string_view data) {
    if (!data.empty())
        return Syntax();
    std::string reply;
    for (const std::string& rate : state_.Rates)
        reply += (reply.empty() ? "" : ",") + rate;
    return {reply};
}

PrinterModel::Outcome PrinterModel::WritePib(std::string_view data) {
    if (data.size() != 9 || !ParseNumber(data))
        return Syntax();
    if (state_.Fiscalized)
        return NotAllowed();
    state_.Pib = std::string(data);
    return {};
}

PrinterModel::Outcome PrinterModel::ReadPib(std::string_view data) {
    if (!data.empty())
        return Syntax();
    return {state_.Pib};
}

PrinterModel::Outcome PrinterModel::ReadFiscalMemory(std::string_view data) {
    const auto fields = SplitFields(data, ',');
    // The address must be exactly five hex digits and the count 1..64 bytes, with the whole range
    // inside the memory's Size.
    if (fields.size() != 2 || fields[0].size() != 5)
        return Syntax();
    const auto address = HexNumber(fields[0]);
    const auto count = ParseNumber(fields[1], 2);
    if (!address || !count || *count < 1 || *count > 64 ||
        *address + static_cast<std::size_t>(*count) > FiscalMemory::Size)
        return Syntax();
    static const char hex[] = "0123456789ABCDEF";
    std::string reply;
    // Each byte becomes two upper-case hex digits, so "00100,2" gives four characters.
    for (unsigned char byte : state_.Memory.Read(*address, static_cast<std::size_t>(*count))) {
        reply += hex[byte >> 4];
        reply += hex[byte & 0xF];
    }
    return {reply};
}

} // namespace sim

/*
 * Simulates the fiscal memory as a byte array filled with 0xFF, with a text header at the start
 * naming the serial number. Append writes fixed-size records one after another from next_. Each
 * record holds a type byte, a six-byte BCD day-month-year-hour-minute-second, a zero-padded
 * payload and a one-byte checksum. Read clamps to the end of the array. CountRecords scans only
 * the records appended so far.
 */
#include "sim/FiscalMemory.h"

#include <algorithm>

namespace sim {

namespace {

std::uint8_t Bcd(int value) {
    // Packs two decimal digits into nibbles: 25 becomes 0x25.
    return static_cast<std::uint8_t>((value / 10) << 4 | value % 10);
}
int FromBcd(std::uint8_t b) {
    return (b >> 4) * 10 + (b & 0xF);
}

} // namespace

FiscalMemory::FiscalMemory(std::string_view serialNumber) : bytes_(Size, 0xFF) {
    const std::string header = "KR600 FM 128K SN " + std::string(serialNumber);
    std::copy(header.begin(), header.end(), bytes_.begin());
}

std::string FiscalMemory::Read(std::size_t address, std::size_t count) const {
    // An address at or past the end gives an empty string; otherwise the count is clamped, so
    // reading 10 bytes from Size − 4 returns 4.
    if (address >= Size)
        return {};
    count = std::min(count, Size - address);
    return std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(address),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(address + count));
}

bool FiscalMemory::Append(RecordType type, const std::tm& when, std::string_view payload) {
    if (FreeRecords() == 0)
        return false;
    std::uint8_t* record = &bytes_[next_];
    // Zero-filling first leaves a short payload padded with zeros; a payload longer than
    // PayloadSize is cut.
    std::fill(record, record + RecordSize, 0x00);
    record[0] = static_cast<std::uint8_t>(type);
    // tm_mon counts from 0 and tm_year from 1900, so 5 March 2024 is stored as 05, 03, 24.
    const int date[6] = {when.tm_mday, when.tm_mon + 1, when.tm_year % 100,
                         when.tm_hour, when.tm_min,     when.tm_sec};
    for (int i = 0; i < 6; ++i)
        record[1 + i] = Bcd(date[i]);
    std::copy_n(payload.begin(), std::min(payload.size(), PayloadSize), record + 7);
    unsigned sum = 0;
    // The sum covers every byte of the record except the last and is stored modulo 256.
    for (std::size_t i = 0; i + 1 < RecordSize; ++i)
        sum += record[i];
    record[RecordSize - 1] = static_cast<std::uint8_t>(sum);
    next_ += RecordSize;
    return true;
}

int FiscalMemory::CountRecords(RecordType type, int fromYymmdd, int toYymmdd) const {
    int count = 0;
    for (std::size_t at = FirstRecord; at < next_; at += RecordSize) {
        if (bytes_[at] != static_cast<std::uint8_t>(type))
            continue;
        // Rebuilds yymmdd from the year, month and day bytes; for example 0x24, 0x03, 0x05 gives
        // 240305, and both ends of the range are inclusive.
        const int yymmdd =
            FromBcd(bytes_[at + 3]) * 10000 + FromBcd(bytes_[at + 2]) * 100 + FromBcd(bytes_[at + 1]);
        if (yymmdd >= fromYymmdd && yymmdd <= toYymmdd)
            ++count;
    }
    return count;
}

} // namespace sim

#pragma once
// The printer's 128 KiB fiscal memory: a header block, then 32-byte records written one
// after another; unwritten bytes read as 0xFF, as in erased flash.
//
//   record:  TYPE  DATE(6: dd mm yy hh nn ss, BCD)  PAYLOAD(24)  SUM (low byte of bytes 0..30)

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class FiscalMemory {
public:
    static constexpr std::size_t Size = 0x20000;
    static constexpr std::size_t RecordSize = 32;
    static constexpr std::size_t FirstRecord = 0x100;
    static constexpr std::size_t PayloadSize = 24;

    enum RecordType : char {
        IbfmRecord = 'I',
        FiscalizationRecord = 'F',
        TaxRecord = 'T',
        DailyRecord = 'Z'
    };

    explicit FiscalMemory(std::string_view serialNumber);

    std::string Read(std::size_t address, std::size_t count) const;
    std::size_t FreeRecords() const { return (Size - next_) / RecordSize; }
    // False when the memory is full; a longer payload is cut to PayloadSize.
    bool Append(RecordType type, const std::tm& when, std::string_view payload);
    // Records of the type whose date lies in [from, to], dates as yymmdd numbers.
    int CountRecords(RecordType type, int fromYymmdd, int toYymmdd) const;

    bool operator==(const FiscalMemory&) const = default;

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t next_ = FirstRecord;
};

} // namespace sim

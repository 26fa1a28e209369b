#include "trace/PcapCapture.h"

#include "base/Exception.h"
#include "link/LinkSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <pcap/pcap.h>

namespace trace {

PcapWriter::PcapWriter(const std::string& fileName) {
    dead_ = pcap_open_dead(CaptureLinkType, 65535);
    if (!dead_)
        throw Exception("A capture cannot be made: pcap_open_dead failed");
    dumper_ = pcap_dump_open(dead_, fileName.c_str());
    if (!dumper_) {
        const std::string why = pcap_geterr(dead_);
        pcap_close(dead_);
        dead_ = nullptr;
        throw Exception("The capture " + fileName + " cannot be written: " + why);
    }
}

PcapWriter::~PcapWriter() {
    if (dumper_)
        pcap_dump_close(dumper_);
    if (dead_)
        pcap_close(dead_);
}

void PcapWriter::Write(Direction way, long long wallUs, const std::uint8_t* bytes, int count) {
    std::uint8_t packet[1 + 4096];
    const int n = std::clamp(count, 0, static_cast<int>(sizeof packet) - 1);
    packet[0] = static_cast<std::uint8_t>(way);
    std::memcpy(packet + 1, bytes, static_cast<std::size_t>(n));
    pcap_pkthdr header{};
    header.ts.tv_sec = static_cast<time_t>(wallUs / 1000000);
    header.ts.tv_usec = static_cast<suseconds_t>(wallUs % 1000000);
    header.caplen = static_cast<bpf_u_int32>(n + 1);
    header.len = static_cast<bpf_u_int32>(n + 1);
    pcap_dump(reinterpret_cast<u_char*>(dumper_), &header, packet);
}

void PcapWriter::Flush() {
    pcap_dump_flush(dumper_);
}

long long WallClockOffsetUs() {
    using namespace std::chrono;
    const auto wall = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const auto mono = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    return wall - mono;
}

SessionCapture::SessionCapture(LinkSession& session, const std::string& fileName)
    : session_(session), writer_(fileName), observer_(writer_, WallClockOffsetUs()) {
    session_.AddObserver(&observer_);
}

SessionCapture::~SessionCapture() {
    session_.RemoveObserver(&observer_);
}

} // namespace trace

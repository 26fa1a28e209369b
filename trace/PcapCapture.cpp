#include "trace/PcapCapture.h"

#include "base/Exception.h"
#include "base/TextFile.h"
#include "link/LinkSession.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pcap/pcap.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trace {

namespace {

// The capture's file, opened for a new capture from its start. Only a regular file is written
// over: a link is not followed, and a FIFO, a device or a socket is refused before it is used
// (opening a FIFO would wait for a reader, a device may act on being opened). Opened without
// O_TRUNC and truncated once it is known to be a regular file, so nothing else is ever cut.
std::FILE* OpenCaptureFile(const std::string& fileName) {
    CheckTarget(fileName);
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == ELOOP)
            throw FileWriteError(fileName, FileKind::SymbolicLink);
        throw FileWriteError(fileName, errno);
    }
    const auto fail = [&](auto why) {
        ::close(fd);
        throw FileWriteError(fileName, why);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail(errno);
    if (!S_ISREG(st.st_mode)) {
        // What appeared after the look: the same refusal as before it.
        ::close(fd);
        CheckTarget(fileName);
        throw FileWriteError(fileName, FileKind::Other);
    }
    if (::ftruncate(fd, 0) != 0)
        fail(errno);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr)
        fail(errno);
    return file;
}

} // namespace

PcapWriter::PcapWriter(const std::string& fileName) {
    dead_ = pcap_open_dead(CaptureLinkType, 65535);
    if (!dead_)
        throw Exception("A capture cannot be made: pcap_open_dead failed");
    try {
        std::FILE* file = OpenCaptureFile(fileName);
        dumper_ = pcap_dump_fopen(dead_, file);
        if (!dumper_) {
            std::fclose(file);
            throw Exception("The capture " + fileName + " cannot be written: " + pcap_geterr(dead_));
        }
    } catch (...) {
        pcap_close(dead_);
        dead_ = nullptr;
        throw;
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

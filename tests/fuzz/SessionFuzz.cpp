// Whatever the host sends, the simulated printer answers only with NAKs and whole reply frames
// whose checksum is right: checked here by a reader of the reply layout written for this
// target alone, not by the simulator's framing.
//
// Input: records of a control byte, a length byte and that many bytes from the host. The
// control byte's low five bits move the clock on (64 ms steps, so frames that stop arriving are
// given up and retries fall out of their window); its high three bits may arm one knob that
// keeps replies whole: paper out (receipt or journal) or a NAK for the next frame.
#include "FuzzCheck.h"
#include "sim/PrinterSession.h"

#include <ctime>

namespace {

using namespace std::chrono_literals;

constexpr std::size_t MaxReplyData = 0xFF - 0x2B;

unsigned At(const std::string& bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

// Checks one reply frame starting at SOH; returns its length.
std::size_t CheckReplyFrame(const std::string& out, std::size_t start) {
    FUZZ_CHECK(start + 1 < out.size());
    const unsigned len = At(out, start + 1);
    FUZZ_CHECK(len >= 0x2B);
    const std::size_t size = len - 28 + 2;
    FUZZ_CHECK(start + size <= out.size());
    const std::size_t end = start + size;
    FUZZ_CHECK(At(out, end - 1) == 0x03);
    FUZZ_CHECK(At(out, end - 6) == 0x05);
    FUZZ_CHECK(At(out, end - 13) == 0x04);
    FUZZ_CHECK(size - 17 <= MaxReplyData);
    FUZZ_CHECK(At(out, start + 2) >= 0x20 && At(out, start + 2) <= 0x7F); // SEQ
    FUZZ_CHECK(At(out, start + 3) >= 0x20 && At(out, start + 3) <= 0x7F); // CMD
    unsigned sum = 0;
    for (std::size_t i = start + 1; i <= end - 6; ++i)
        sum += At(out, i);
    for (int digit = 0; digit < 4; ++digit) {
        const unsigned bcc = At(out, end - 5 + digit);
        FUZZ_CHECK(bcc == 0x30 + ((sum >> (12 - 4 * digit)) & 0xF));
    }
    // Status bytes carry bit 7 and six flags, so they never read as control bytes.
    for (std::size_t i = end - 12; i < end - 6; ++i)
        FUZZ_CHECK((At(out, i) & 0xC0) == 0x80);
    return size;
}

void CheckOutput(const std::string& out) {
    for (std::size_t i = 0; i < out.size();) {
        if (At(out, i) == 0x15) {
            ++i;
            continue;
        }
        FUZZ_CHECK(At(out, i) == 0x01);
        i += CheckReplyFrame(out, i);
    }
}

void ArmKnob(sim::Faults& faults, unsigned knob) {
    switch (knob) {
    case 5:
        faults.PaperOut(1, false);
        break;
    case 6:
        faults.PaperOut(1, true);
        break;
    case 7:
        faults.NakNext(1);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // A fixed host clock: the same input always meets the same printer.
    sim::PrinterModel model([] { return std::time_t{1773478800}; });
    sim::Faults faults;
    sim::PrinterSession session(model, faults);
    sim::PrinterSession::TimePoint now{};
    std::size_t framesBefore = 0;
    while (!input.Empty()) {
        const std::uint8_t control = input.Byte();
        const std::string bytes = input.Take(input.Byte());
        now += 64ms * (control & 0x1F);
        ArmKnob(faults, control >> 5);
        const auto deadline = session.Deadline();
        if (deadline && now >= *deadline)
            CheckOutput(session.Tick(now));
        CheckOutput(session.Receive(bytes, now));
        // What the printer ran is what well-formed frames asked for.
        for (std::size_t r = framesBefore; r < session.Requests().size(); ++r) {
            const sim::Request& request = session.Requests()[r];
            FUZZ_CHECK(request.Command >= 0x20 && request.Command <= 0x7F);
            FUZZ_CHECK(request.Sequence >= 0x20 && request.Sequence <= 0x7F);
            FUZZ_CHECK(request.Data.size() <= 0xFF - 0x24);
        }
        framesBefore = session.Requests().size();
    }
    return 0;
}

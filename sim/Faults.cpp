/*
 * Holds the simulated printer's fault knobs under one mutex. Every setter goes through Change,
 * which assigns under the lock and then calls the listener outside it. For each frame the serving
 * thread asks TakeFrameAction, then TakeConditions for a command it executes, then passes the
 * built reply to ShapeReply. Noisy, TakeNoiseByte and TakeHangUp report the line-level faults. The
 * "next n" knobs count down to 0 and stop. The "after n" knobs are -1 when off; they count down to
 * 0 and then stay active at 0.
 */
#include "sim/Faults.h"

#include <algorithm>
#include <utility>

namespace sim {

namespace {

// Counts a knob down; true when it was active.
bool Take(int& count) {
    // Values of 0 or below are left untouched, so an "after" knob that has reached 0 stays active,
    // and -1 stays off.
    if (count <= 0)
        return false;
    --count;
    return true;
}

char NextInRange(char c) {
    // The result always differs from c: '5' becomes '6', and 0x7F or any higher byte wraps to
    // 0x20.
    return static_cast<char>(static_cast<unsigned char>(c) >= 0x7F ? 0x20 : c + 1);
}

// A byte of babble from a xorshift generator: any value but SOH, XON, XOFF, NAK and SYN.
char NextStrayByte(std::uint32_t& state) {
    for (;;) {
        // A 32-bit xorshift with shifts 13, 17 and 5. The state persists across calls, so the
        // babble continues its sequence rather than repeating.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const auto byte = static_cast<unsigned char>(state & 0xFF);
        // A value that is excluded is discarded and the loop draws again.
        if (byte != 0x01 && byte != 0x11 && byte != 0x13 && byte != 0x15 && byte != 0x16)
            return static_cast<char>(byte);
    }
}

} // namespace

void Faults::SetSilent(bool on) {
    Change([&] { silent_ = on; });
}

void Faults::NakNext(int frames) {
    Change([&] { nakNext_ = frames; });
}

void Faults::NakAfter(int requests) {
    Change([&] { nakAfter_ = requests; });
}

void Faults::SilentAfter(int requests) {
    Change([&] { silentAfter_ = requests; });
}

void Faults::NoiseBeforeNextReply(int bytes) {
    Change([&] { noiseBytes_ = bytes; });
}

void Faults::SetEndlessNoise(bool on) {
    Change([&] { endlessNoise_ = on; });
}

void Faults::BabbleAfter(int requests) {
    Change([&] { babbleAfter_ = requests; });
}

void Faults::HangUpAfter(int requests) {
    Change([&] { hangUpAfter_ = requests; });
}

void Faults::BadChecksum(int replies) {
    Change([&] { badChecksum_ = replies; });
}

void Faults::WrongSequence(int replies) {
    Change([&] { wrongSequence_ = replies; });
}

void Faults::WrongCommand(int replies) {
    Change([&] { wrongCommand_ = replies; });
}

void Faults::ShortLength(int replies, std::uint8_t len) {
    Change([&] {
        shortLength_ = replies;
        shortLengthByte_ = len;
    });
}

void Faults::CutShort(int replies, std::size_t keep) {
    Change([&] {
        cutShort_ = replies;
        cutKeep_ = keep;
    });
}

void Faults::PaperOut(int replies, bool journal) {
    Change([&] {
        paperOut_ = replies;
        paperOutJournal_ = journal;
    });
}

void Faults::Refuse(int command, int requests) {
    Change([&] {
        refuseCommand_ = command;
        refuse_ = requests;
    });
}

void Faults::Clear() {
    Change([&] {
        silent_ = false;
        nakNext_ = 0;
        // Clear leaves the refused command, the short LEN byte, cutKeep_, the journal flag and the
        // babble state as they are; they only take effect again once their count is set.
        nakAfter_ = -1;
        silentAfter_ = -1;
        noiseBytes_ = 0;
        endlessNoise_ = false;
        babbleAfter_ = -1;
        hangUpAfter_ = -1;
        // Dropping hangUpDue_ cancels a hang-up that was decided but not yet taken.
        hangUpDue_ = false;
        badChecksum_ = wrongSequence_ = wrongCommand_ = shortLength_ = cutShort_ = paperOut_ = refuse_ = 0;
    });
}

bool Faults::Noisy() const {
    std::lock_guard lock(mutex_);
    return endlessNoise_ || babbleAfter_ == 0;
}

std::optional<char> Faults::TakeNoiseByte() {
    std::lock_guard lock(mutex_);
    // Endless noise takes precedence over babble and always sends NoiseByte.
    if (endlessNoise_)
        return NoiseByte;
    if (babbleAfter_ == 0)
        return NextStrayByte(babbleState_);
    return std::nullopt;
}

bool Faults::TakeHangUp() {
    std::lock_guard lock(mutex_);
    return std::exchange(hangUpDue_, false);
}

Faults::FrameAction Faults::TakeFrameAction() {
    std::lock_guard lock(mutex_);
    // Ignored frames count against no knob.
    if (silent_ || endlessNoise_ || silentAfter_ == 0 || babbleAfter_ == 0)
        return FrameAction::Ignore;
    if (hangUpAfter_ == 0) {
        // Switched off at once, so each HangUpAfter setting produces a single hang-up.
        hangUpAfter_ = -1;
        hangUpDue_ = true;
        return FrameAction::Ignore;
    }
    // A NAK returns before the "after" knobs count down. For example, NakNext(1) with
    // SilentAfter(2) gives frame 1 NAK, frames 2 and 3 answered (2→1→0), and frame 4 ignored.
    if (Take(nakNext_) || nakAfter_ == 0)
        return FrameAction::Nak;
    Take(nakAfter_);
    Take(silentAfter_);
    Take(babbleAfter_);
    Take(hangUpAfter_);
    return FrameAction::Answer;
}

Conditions Faults::TakeConditions(int command) {
    std::lock_guard lock(mutex_);
    Conditions conditions;
    if (Take(paperOut_)) {
        conditions.ReceiptPaperOut = true;
        conditions.JournalPaperOut = paperOutJournal_;
    }
    // Because of short-circuiting, Take(refuse_) runs only for the matching command, so other
    // commands do not use up the count.
    conditions.Refused = command == refuseCommand_ && Take(refuse_);
    return conditions;
}

std::string Faults::ShapeReply(std::string reply) {
    std::lock_guard lock(mutex_);
    // Offsets from the start: LEN 1, SEQ 2, CMD 3; the last checksum digit sits before ETX.
    const bool wrongSequence = Take(wrongSequence_);
    const bool wrongCommand = Take(wrongCommand_);
    if (wrongSequence)
        reply[2] = NextInRange(reply[2]);
    if (wrongCommand)
        reply[3] = NextInRange(reply[3]);
    if (wrongSequence || wrongCommand) {
        // A reply to some other request: only SEQ or CMD is wrong, the checksum is right.
        const std::size_t enq = reply.size() - 6;
        reply.replace(enq + 1, 4, ChecksumDigits(ByteSum(std::string_view(reply).substr(1, enq))));
    }
    if (Take(badChecksum_)) {
        char& digit = reply[reply.size() - 2];
        // The digit steps within its low nibble, for example '3' to '4' and 0x3F to '0', so it
        // always differs from the correct one.
        digit = static_cast<char>(0x30 + ((digit - 0x30 + 1) & 0xF));
    }
    if (Take(shortLength_))
        reply = std::string(1, reply[0]) + static_cast<char>(shortLengthByte_);
    if (Take(cutShort_))
        reply.resize(std::min(reply.size(), cutKeep_));
    std::string noise(static_cast<std::size_t>(noiseBytes_), NoiseByte);
    // The noise is used only once: the count is reset on every reply, even when it was already 0.
    noiseBytes_ = 0;
    return noise + reply;
}

} // namespace sim

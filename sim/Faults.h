#pragma once
// Ways to make the simulated printer misbehave, switched on from a test thread while the
// serving thread answers. A knob with a count affects that many frames or replies and then
// switches itself off; Clear() switches everything off.

#include "sim/PrinterModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace sim {

class Faults {
public:
    // Answer nothing at all, as a printer that is switched off.
    void SetSilent(bool on);
    // Answer the next n well-formed frames with NAK.
    void NakNext(int frames);
    // Answer n more requests normally, then NAK every frame.
    void NakAfter(int requests);
    // Answer n more requests normally, then answer nothing.
    void SilentAfter(int requests);
    // Send n bytes other than SOH and NAK before the next reply.
    void NoiseBeforeNextReply(int bytes);
    // Send such bytes without end (and answer nothing) until switched off.
    void SetEndlessNoise(bool on);
    // Answer n more requests normally, then babble: stray bytes without end in place of any
    // reply, until switched off. The bytes are random, but never SOH, NAK or SYN (so never the
    // start of a reply or a sign of life) nor XON or XOFF (which the host's port would take for
    // flow control).
    void BabbleAfter(int requests);
    // Answer n more requests normally, then hang up at the next frame, while the host waits for
    // its reply: as an adapter pulled out. The knob is used up then.
    void HangUpAfter(int requests);
    void BadChecksum(int replies);
    void WrongSequence(int replies);
    void WrongCommand(int replies);
    // Send only SOH and this LEN byte (below 0x20) in place of the next n replies.
    void ShortLength(int replies, std::uint8_t len = 0x1F);
    // Send only the first keep bytes of the next n replies.
    void CutShort(int replies, std::size_t keep = 6);
    // Report paper out (and run no printing command) for the next n executed commands.
    void PaperOut(int replies, bool journal = false);
    // Turn down the next n executed requests with this command number (general error, not
    // allowed now) without running them; other commands run as usual.
    void Refuse(int command, int requests);
    void Clear();

    // Whether bytes are sent without end (endless noise or babble).
    bool Noisy() const;
    // The next byte of that noise; none when the line is quiet.
    std::optional<char> TakeNoiseByte();
    // True once for each frame that met the hang-up knob: the line is to be closed now.
    bool TakeHangUp();
    // Called after every change of a knob; set once, before the knobs are shared.
    void SetChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

    enum class FrameAction { Answer, Nak, Ignore };
    // Decides what a well-formed frame gets; counts the frame against the knobs.
    FrameAction TakeFrameAction();
    // The paper sensors and any refusal for one command about to be executed.
    Conditions TakeConditions(int command);
    // Applies and counts down the reply knobs: returns the bytes to send for this reply.
    std::string ShapeReply(std::string reply);

private:
    template <class F> void Change(F change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        if (listener_)
            listener_();
    }

    std::function<void()> listener_;
    mutable std::mutex mutex_;
    bool silent_ = false;
    int nakNext_ = 0;
    int nakAfter_ = -1;
    int silentAfter_ = -1;
    int noiseBytes_ = 0;
    bool endlessNoise_ = false;
    int babbleAfter_ = -1;
    std::uint32_t babbleState_ = 0x2545F491; // a fixed seed: the same babble in every run
    int hangUpAfter_ = -1;
    bool hangUpDue_ = false;
    int badChecksum_ = 0;
    int wrongSequence_ = 0;
    int wrongCommand_ = 0;
    int shortLength_ = 0;
    std::uint8_t shortLengthByte_ = 0x1F;
    int cutShort_ = 0;
    std::size_t cutKeep_ = 6;
    int paperOut_ = 0;
    bool paperOutJournal_ = false;
    int refuseCommand_ = 0;
    int refuse_ = 0;
};

// The byte the printer sends while it is busy: neither SOH nor NAK.
constexpr char NoiseByte = 0x16;

} // namespace sim

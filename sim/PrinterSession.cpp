/*
 * Turns host bytes into reply bytes. Receive feeds each byte to the request reader: a broken frame
 * is answered with a NAK, and a complete frame goes to Answer. Answer decodes the frame, lets the
 * fault knobs ignore it or NAK it, and replays the stored reply for a repeated frame. Any other
 * frame runs on the model, is logged, and has its encoded reply stored for later retries.
 */
#include "sim/PrinterSession.h"

#include "sim/Frame.h"

namespace sim {

PrinterSession::PrinterSession(PrinterModel& model, Faults& faults) : model_(model), faults_(faults) {}

std::string PrinterSession::Receive(std::string_view bytes, TimePoint now) {
    std::string out;
    for (char byte : bytes) {
        switch (reader_.Push(byte, now)) {
        case RequestReader::Event::None:
            break;
        case RequestReader::Event::Broken:
            out += Nak();
            break;
        case RequestReader::Event::Frame:
            out += Answer(reader_.Frame(), now);
            break;
        }
    }
    return out;
}

std::string PrinterSession::Tick(TimePoint now) {
    return reader_.Expire(now) == RequestReader::Event::Broken ? Nak() : std::string();
}

std::string PrinterSession::Nak() {
    ++counters_.Naks;
    return std::string(1, static_cast<char>(frame::Nak));
}

std::string PrinterSession::Answer(const std::string& frame, TimePoint now) {
    const auto request = DecodeRequest(frame);
    if (!request)
        return Nak();
    ++counters_.Frames;
    // The knob is consulted before the retry check, so an ignored or NAKed frame still counts in
    // Frames but never becomes lastFrame_.
    switch (faults_.TakeFrameAction()) {
    case Faults::FrameAction::Ignore:
        ++counters_.Ignored;
        return {};
    case Faults::FrameAction::Nak:
        return Nak();
    case Faults::FrameAction::Answer:
        break;
    }
    // lastAt_ moves on each retry, so the window slides: repeats at 0 s, 8 s and 16 s are all
    // answered from the stored reply.
    if (frame == lastFrame_ && now - lastAt_ < RetryWindow) {
        ++counters_.Retries;
        lastAt_ = now;
        return faults_.ShapeReply(lastReply_);
    }
    const Reply reply =
        model_.Execute(request->Command, request->Data, faults_.TakeConditions(request->Command));
    requests_.push_back(Request{request->Command, request->Data, request->Sequence});
    lastFrame_ = frame;
    lastAt_ = now;
    // Reply data longer than frame::MaxReplyData is cut off before encoding.
    lastReply_ = EncodeReply(request->Sequence, request->Command,
                             std::string_view(reply.Data).substr(0, frame::MaxReplyData), reply.Status);
    return faults_.ShapeReply(lastReply_);
}

} // namespace sim

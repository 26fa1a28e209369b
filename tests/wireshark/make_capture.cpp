// Makes a capture for the dissector's test: the program's exchange through a capture observer,
// against a scripted printer on virtual time.
//
//   make_capture FILE
//
// 1. command 62, a good reply at once;
// 2. command 44, NAK, then the retry answered;
// 3. command 62, the reply in three pieces 150 ms apart (five reads: SOH, LEN, and the rest in three);
// 4. command 48, refused: general error in status byte 0 (result 100).
#include "link/ScriptedPort.h"

#include "link/LinkSession.h"
#include "trace/PcapCapture.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_capture FILE\n");
        return 2;
    }
    ScriptedPort port;
    port.ClockMs = 1000;
    port.PieceResponder = [](const ScriptedPort::Bytes& f, int write) {
        const std::uint8_t ok[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        const std::uint8_t refused[6] = {0xA0, 0x80, 0x80, 0x80, 0x80, 0x80};
        switch (write) {
        case 0:
            return std::vector<ScriptedPort::Piece>{
                {4, ReplyFrame(FrameSeq(f), FrameCmd(f), "13-12-26 10:00:00", ok)}};
        case 1:
            return std::vector<ScriptedPort::Piece>{{2, "\x15"}};
        case 2:
            return std::vector<ScriptedPort::Piece>{{3, ReplyFrame(FrameSeq(f), FrameCmd(f), "", ok)}};
        case 3: {
            const std::string reply = ReplyFrame(FrameSeq(f), FrameCmd(f), "13-12-26 10:00:01", ok);
            return std::vector<ScriptedPort::Piece>{
                {5, reply.substr(0, 3)}, {155, reply.substr(3, 9)}, {305, reply.substr(12)}};
        }
        default:
            return std::vector<ScriptedPort::Piece>{{4, ReplyFrame(FrameSeq(f), FrameCmd(f), "", refused)}};
        }
    };
    LinkSession session(&port);
    trace::PcapWriter writer(argv[1]);
    trace::CaptureObserver capture(writer, 1'765'620'000'000'000LL);
    session.AddObserver(&capture);
    int failures = 0;
    const auto run = [&](int command, const char* data, int expected) {
        if (session.Record().SendCommand(command, data).ResultCode() != expected) {
            std::fprintf(stderr, "make_capture: command %d gave %d, not %d\n", command,
                         session.Record().ResultCode(), expected);
            ++failures;
        }
    };
    run(62, "", 0);
    run(44, "1,1", 0);
    run(62, "", 0);
    run(48, "1;7394,1", 100);
    return failures == 0 ? 0 : 1;
}

// The simulator on a real pseudo-terminal, driven from this thread as the host would.
#include "sim/PtyPrinter.h"
#include "PtyClient.h"
#include "ReplyCheck.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using simtest::CheckReply;
using simtest::PtyClient;
using Clock = std::chrono::steady_clock;

// The one-byte reply the printer sends for a broken frame.
const std::string Nak(1, '\x15');

// Members are built in declaration order: the printer and its pseudo-terminal exist before the
// host client opens its path.
class PtyPrinterTest : public ::testing::Test {
protected:
    // What the line brings for 0.3 s, checked to come at a bounded pace rather than spun out.
    std::string PacedNoise(const char* what) {
        const auto start = Clock::now();
        // 100000 bytes never arrive, so the read always runs its full 300 ms.
        const auto noise = host->Read(100000, 300ms).Bytes;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_GT(noise.size(), 20u) << what;
        // Caps the rate at 2000 bytes a second plus 50 bytes of slack: about 650 bytes over 0.3 s.
        EXPECT_LT(noise.size(), 2000 * seconds + 50) << what << " is paced, not spun";
        return noise;
    }

    sim::PtyPrinter printer;
    std::unique_ptr<PtyClient> host = std::make_unique<PtyClient>(printer.DevicePath());
};

TEST_F(PtyPrinterTest, AnswersOverThePseudoTerminalAndLogsTheRequest) {
    // rfind from position 0 checks that the path starts with "/dev/pts/".
    EXPECT_EQ(printer.DevicePath().rfind("/dev/pts/", 0), 0u);
    const auto reply = CheckReply(host->Exchange(0x20, 99));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Data, "100234567");
    // The log keeps command, data and sequence number of each request that ran.
    EXPECT_EQ(printer.Requests(), (std::vector<sim::Request>{{99, "", 0x20}}));
    printer.ClearRequests();
    EXPECT_TRUE(printer.Requests().empty());
}

TEST_F(PtyPrinterTest, HostMayCloseAndReopenThePort) {
    ASSERT_TRUE(CheckReply(host->Exchange(0x20, 62)));
    host.reset();
    // Leaves the printer side a moment with no open client before the port is reopened.
    std::this_thread::sleep_for(50ms);
    host = std::make_unique<PtyClient>(printer.DevicePath());
    const auto reply = CheckReply(host->Exchange(0x21, 90, "1"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Data.substr(0, 19), "1.22SR 09NOV03 1230");
}

TEST_F(PtyPrinterTest, BrokenFrameGetsOneNak) {
    std::string request = sim::EncodeRequest(0x20, 62, "");
    // One byte of the encoded request is changed, so the frame no longer checks out.
    request[5] = 0x31;
    host->Write(request);
    EXPECT_EQ(host->ReadReply(), Nak);
    // Exactly one NAK: nothing else follows within 100 ms.
    EXPECT_EQ(host->Read(1, 100ms).Bytes, "");
}

TEST_F(PtyPrinterTest, ChangesMadeThroughWithModelShowInTheNextReply) {
    printer.WithModel([](sim::PrinterModel& model) { model.State().Pib = "555444333"; });
    EXPECT_EQ(CheckReply(host->Exchange(0x20, 99))->Data, "555444333");
    // Only the state is checked, read back through WithModel, which returns the lambda's result.
    host->Exchange(0x21, 98, "123123123");
    EXPECT_EQ(printer.WithModel([](sim::PrinterModel& model) { return model.State().Pib; }), "123123123");
}

TEST_F(PtyPrinterTest, RetryOverTheLineIsAnsweredFromTheLastReply) {
    printer.faults().BadChecksum(1);
    const std::string spoiled = host->Exchange(0x20, 48, "1;7394,1");
    EXPECT_FALSE(CheckReply(spoiled));
    // Same sequence 0x20 again. A rerun would be refused, since only one receipt can be open, so
    // "1,1", one logged request and one retry show the saved reply was resent.
    const auto reply = CheckReply(host->Exchange(0x20, 48, "1;7394,1"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Data, "1,1");
    EXPECT_EQ(printer.Requests().size(), 1u);
    EXPECT_EQ(printer.Counters().Retries, 1);
}

TEST_F(PtyPrinterTest, NakAndSilenceKnobs) {
    printer.faults().NakNext(1);
    // NakNext(1) spoils only the next answer; the request sent after it is answered normally.
    EXPECT_EQ(host->Exchange(0x20, 62), Nak);
    EXPECT_TRUE(CheckReply(host->Exchange(0x20, 62)));

    printer.faults().SetSilent(true);
    host->Write(sim::EncodeRequest(0x21, 62, ""));
    EXPECT_EQ(host->ReadReply(300ms), "");
    printer.faults().Clear();
    EXPECT_TRUE(CheckReply(host->Exchange(0x22, 62)));
    // Four requests were sent and two are logged.
    EXPECT_EQ(printer.Requests().size(), 2u);
}

TEST_F(PtyPrinterTest, NoiseBurstComesBeforeTheReply) {
    printer.faults().NoiseBeforeNextReply(300);
    host->Write(sim::EncodeRequest(0x20, 62, ""));
    int skipped = 0;
    EXPECT_TRUE(CheckReply(host->ReadReply(2s, &skipped)));
    // ReadReply skipped exactly the 300 noise bytes before the SOH of the reply.
    EXPECT_EQ(skipped, 300);
}

TEST_F(PtyPrinterTest, EndlessNoiseKeepsComingAtABoundedPaceUntilSwitchedOff) {
    printer.faults().SetEndlessNoise(true);
    host->Write(sim::EncodeRequest(0x20, 62, ""));
    const auto noise = PacedNoise("noise");
    // Every byte of the noise is NoiseByte.
    EXPECT_EQ(noise.find_first_not_of(sim::NoiseByte), std::string::npos);

    printer.faults().SetEndlessNoise(false);
    host->Write(sim::EncodeRequest(0x21, 62, ""));
    EXPECT_TRUE(CheckReply(host->ReadReply()));
    // Only the request sent after the noise stops is logged.
    EXPECT_EQ(printer.Requests().size(), 1u) << "the request sent during the noise was not answered";
}

TEST_F(PtyPrinterTest, ShortenedRepliesStopEarly) {
    printer.faults().CutShort(1, 6);
    host->Write(sim::EncodeRequest(0x20, 62, ""));
    // Read rather than ReadReply, so the cut reply shows byte for byte.
    const std::string cut = host->Read(100, 300ms).Bytes;
    EXPECT_EQ(cut.size(), 6u);

    printer.faults().ShortLength(1, 0x1F);
    host->Write(sim::EncodeRequest(0x21, 62, ""));
    // With the length byte set to 0x1F, nothing follows the two bytes.
    EXPECT_EQ(host->Read(100, 300ms).Bytes, simtest::Bytes({0x01, 0x1F}));
}

TEST_F(PtyPrinterTest, HangUpMakesTheHostSideFail) {
    ASSERT_TRUE(CheckReply(host->Exchange(0x20, 62)));
    printer.HangUp();
    pollfd pfd{host->Fd(), POLLIN, 0};
    // The host side sees POLLHUP within a second of HangUp.
    ASSERT_EQ(::poll(&pfd, 1, 1000), 1);
    EXPECT_TRUE(pfd.revents & POLLHUP);
    EXPECT_TRUE(host->Read(1, 1s).HungUp);
    printer.Stop();
}

TEST_F(PtyPrinterTest, BabbleComesInPlaceOfRepliesAtABoundedPaceUntilCleared) {
    printer.faults().BabbleAfter(1);
    EXPECT_TRUE(CheckReply(host->Exchange(0x20, 62)));
    host->Write(sim::EncodeRequest(0x21, 62, ""));
    const auto babble = PacedNoise("babble");
    // Babble holds none of these framing and flow-control bytes, so it cannot be taken for a
    // reply.
    EXPECT_EQ(babble.find_first_of(simtest::Bytes({0x01, 0x11, 0x13, 0x15, 0x16})), std::string::npos);
    EXPECT_NE(babble.find_first_not_of(babble[0]), std::string::npos) << "not one byte over and over";

    printer.faults().Clear();
    // Drains babble still buffered, so the next exchange starts from its own reply.
    host->Read(100000, 50ms);
    EXPECT_TRUE(CheckReply(host->Exchange(0x22, 62)));
    EXPECT_EQ(printer.Requests().size(), 2u) << "the request sent during the babble was not answered";
}

TEST_F(PtyPrinterTest, HangUpKnobDropsTheLineWhileTheHostWaitsAndPlugInServesAgain) {
    printer.faults().HangUpAfter(1);
    EXPECT_TRUE(CheckReply(host->Exchange(0x20, 62)));
    host->Write(sim::EncodeRequest(0x21, 98, "111111111"));
    const auto start = Clock::now();
    const auto read = host->Read(1, 2s);
    EXPECT_TRUE(read.HungUp);
    EXPECT_EQ(read.Bytes, "");
    // The hang-up comes while the host waits, well before the 2 s limit.
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(printer.Requests().size(), 1u) << "the request that met the hang-up did not run";

    const std::string before = printer.DevicePath();
    printer.PlugIn();
    host = std::make_unique<PtyClient>(printer.DevicePath());
    // When PlugIn ran, the old client was still open: the assignment above destroys it only after
    // the new client exists.
    EXPECT_NE(printer.DevicePath(), before) << "the old device was still held open by the host";
    const auto reply = CheckReply(host->Exchange(0x22, 99));
    ASSERT_TRUE(reply);
    // Command 98 never ran, so the tax number is still the default.
    EXPECT_EQ(reply->Data, "100234567") << "the same printer, on a new line";
}

TEST_F(PtyPrinterTest, BaudRateEmulationTakesWireTimeBothWays) {
    const auto timed = [this](int sequence) {
        const auto start = Clock::now();
        EXPECT_TRUE(CheckReply(host->Exchange(sequence, 62)));
        return Clock::now() - start;
    };
    // Without baud emulation the exchange is fast.
    EXPECT_LT(timed(0x20), 200ms);
    printer.SetBaudRate(1200);
    // 10 request bytes and 34 reply bytes, ten bit times each.
    const auto expected = std::chrono::microseconds(44 * 10 * 1'000'000 / 1200);
    const auto took = timed(0x21);
    EXPECT_GE(took, expected);
    EXPECT_LT(took, expected + 300ms);
}

TEST(PtyPrinterLifetime, StopsPromptlyWhileTheHostIsConnected) {
    const auto start = Clock::now();
    {
        sim::PtyPrinter printer;
        PtyClient host(printer.DevicePath());
        printer.faults().SetEndlessNoise(true);
        std::this_thread::sleep_for(20ms);
    }
    // The client is destroyed before the printer, whose shutdown while noise is flowing must
    // finish within a second.
    EXPECT_LT(Clock::now() - start, 1s);
}

} // namespace

/*
 * Tests the monitor in two layers: AttemptRing, the bounded store of exchange attempts that
 * filters them and reports to a view how many shown rows left and came, and MonitorWindow, the Qt
 * window that receives encoded attempts over a socket or directly, filters and searches them,
 * shows their bytes, saves the shown rows and records a pcap capture. Helpers build attempts with
 * fixed timings, so each attempt is recognised by its start time. The window fixture moves the
 * working directory into a fresh folder for each test, because saves and captures land in the
 * current directory.
 */
#include "monitor/AttemptRing.h"
#include "monitor/MonitorWindow.h"

#include "link/LinkSession.h"
#include "link/ScriptedPort.h"
#include "trace/AttemptText.h"
#include "trace/PcapCapture.h"
#include "trace/TraceCodec.h"
#include "trace/TraceFeed.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using trace::Attempt;

// Builds one attempt that ends 85'000 µs after it starts. It carries one three-byte piece to the
// printer and one byte back 40'000 µs later, which the byte view test later finds as hex. HasReply
// is true only for the Reply end.
Attempt Make(int command, int end, int result, long long startUs, std::string data = "") {
    Attempt a;
    a.Command = command;
    a.End = end;
    a.Result = result;
    a.StartUs = startUs;
    a.EndUs = startUs + 85'000;
    // Keeps the sequence within 0x20..0x7F. For example, start 1'000 gives 1'000 % 0x60 = 40, so
    // the sequence is 0x20 + 40 = 0x48.
    a.Sequence = 0x20 + static_cast<int>(startUs % 0x60);
    a.Index = 0;
    a.Data = std::move(data);
    a.HasReply = end == static_cast<int>(AttemptEnd::Reply);
    a.Pieces.push_back({trace::Direction::ToPrinter, startUs, std::string("\x01\x24\x20", 3)});
    a.Pieces.push_back({trace::Direction::FromPrinter, startUs + 40'000, std::string("\x15", 1)});
    return a;
}

// The ends as plain ints, the form Make and Attempt::End take.
const int Reply = static_cast<int>(AttemptEnd::Reply);
const int Nak = static_cast<int>(AttemptEnd::Nak);
const int Silent = static_cast<int>(AttemptEnd::Silent);

// A good clock read, a NAK on a dump block, a silent printer on the dump, a good dump block.
std::vector<Attempt> Mixed() {
    // The start times 1'000 to 4'000 identify the rows in the expectations. Only the NAK and the
    // silent attempt count as failed.
    return {Make(62, Reply, 0, 1'000), Make(116, Nak, trace::UnknownResult, 2'000, "01C00,64"),
            Make(116, Silent, 3, 3'000, "01C40,64"), Make(116, Reply, 0, 4'000, "01C80,64")};
}

// Command -1 and an empty search leave that part of the filter open, as the "everything" and text
// cases show.
AttemptRing::Filter Only(bool failedOnly, int command = -1, std::string search = "") {
    AttemptRing::Filter filter;
    filter.FailedOnly = failedOnly;
    filter.Command = command;
    filter.Search = std::move(search);
    return filter;
}

// Walks the rows the filter lets through, not the whole ring, and lists their start times.
std::vector<long long> Starts(const AttemptRing& ring) {
    std::vector<long long> starts;
    for (std::size_t row = 0; row < ring.Rows(); ++row)
        starts.push_back(ring.Row(row).StartUs);
    return starts;
}

// A ring of three. The second Add brings the total to five, so the two oldest (1 and 2) leave, and
// the change reports Removed 2.
TEST(AttemptRing, KeepsTheLastAttemptsAndTellsTheViewWhatLeftAndCame) {
    AttemptRing ring(3);
    const AttemptRing::Change first = ring.Add({Make(62, Reply, 0, 1), Make(62, Reply, 0, 2)});
    EXPECT_EQ(first.Removed, 0u);
    EXPECT_EQ(first.Added, 2u);

    const AttemptRing::Change second =
        ring.Add({Make(62, Reply, 0, 3), Make(62, Reply, 0, 4), Make(62, Reply, 0, 5)});
    EXPECT_EQ(second.Added, 3u);
    EXPECT_EQ(second.Removed, 2u);
    EXPECT_EQ(ring.Size(), 3u);
    EXPECT_EQ(Starts(ring), (std::vector<long long>{3, 4, 5}));

    // Under a filter, only the rows shown are counted: the two failed attempts, of which the
    // older leaves when the ring turns over it.
    ring.SetFilter(Only(true));
    // None of 3, 4 and 5 failed, so nothing is shown.
    EXPECT_EQ(ring.Rows(), 0u);
    ring.Add({Make(62, Silent, 3, 6), Make(62, Silent, 3, 7)});
    EXPECT_EQ(Starts(ring), (std::vector<long long>{6, 7}));
    // Adding 8 and 9 pushes out 5 and 6. Only 6 was shown, so Removed is 1. Both new attempts
    // succeeded, so Added is 0 and only 7 remains.
    const AttemptRing::Change turned = ring.Add({Make(62, Reply, 0, 8), Make(62, Reply, 0, 9)});
    EXPECT_EQ(turned.Added, 0u);
    EXPECT_EQ(turned.Removed, 1u);
    EXPECT_EQ(Starts(ring), (std::vector<long long>{7}));
}

TEST(AttemptRing, FiltersByFailureCommandAndText) {
    struct Case {
        const char* name;
        AttemptRing::Filter filter;
        std::vector<long long> rows;
    };
    // "01c4" matches only the 3'000 attempt's data "01C40,64" despite the case. The command name
    // matches all three 116 attempts.
    const Case cases[] = {
        {"everything", {}, {1'000, 2'000, 3'000, 4'000}},
        {"failed only: the NAK and the silence", Only(true), {2'000, 3'000}},
        {"one command", Only(false, 62), {1'000}},
        {"failed of one command", Only(true, 62), {}},
        {"text, whatever its case", Only(false, -1, "01c4"), {3'000}},
        {"a command's name", Only(false, -1, "CITANJE FISKALNE"), {2'000, 3'000, 4'000}},
        {"text nowhere", Only(false, -1, "no such text"), {}},
    };
    // Each filter is checked both ways, so filtering on Add and refiltering on SetFilter must
    // agree.
    for (const Case& c : cases) {
        AttemptRing ring;
        ring.SetFilter(c.filter);
        ring.Add(Mixed());
        EXPECT_EQ(Starts(ring), c.rows) << c.name << ", filter set before";
        // The same rows when the filter comes after the attempts.
        AttemptRing later;
        later.Add(Mixed());
        later.SetFilter(c.filter);
        EXPECT_EQ(Starts(later), c.rows) << c.name << ", filter set after";
    }
    AttemptRing ring;
    ring.Add(Mixed());
    // The distinct commands held, here 62 then 116.
    EXPECT_EQ(ring.Commands(), (std::vector<int>{62, 116}));
    // A row's text is the shared attempt line, made with the ring's own wall clock offset.
    EXPECT_EQ(ring.RowText(0), trace::AttemptLine(ring.Row(0), ring.WallOffsetUs));
}

// Runs the event loop until the condition holds, at most two seconds.
template <typename Condition> bool Within(Condition condition) {
    // Events are processed in slices of at most 20 ms, so socket notifiers and timers fire during
    // the wait. The last check decides the result.
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The one QApplication of the test program, made by the first window test and kept to the end.
QApplication& TestApplication() {
    // QApplication keeps references to argc and argv, so they are statics that outlive it.
    static int argc = 1;
    static char name[] = "monitor-test";
    static char* argv[] = {name, nullptr};
    // The lambda runs once. It picks the offscreen platform unless one is already set, so the
    // tests need no display. The application is never deleted.
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

class Window : public ::testing::Test {
protected:
    // The application must exist before any widget is made.
    static void SetUpTestSuite() { TestApplication(); }
    void SetUp() override {
        // The process id and test name keep the folders of parallel runs and of separate tests
        // apart.
        folder = std::filesystem::temp_directory_path() /
                 ("monitor-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        previous = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(folder.string()));
    }
    void TearDown() override {
        // The old directory is restored before the folder is removed, so the process never stays
        // inside a deleted directory.
        QDir::setCurrent(previous);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    QString previous;
};

TEST_F(Window, ShowsWhatTheProgramSendsAndKeepsItAfterTheProgramEnds) {
    int ends[2];
    // SOCK_SEQPACKET keeps message boundaries. The window reads ends[0] and the test writes to
    // ends[1].
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    MonitorWindow window(ends[0]);
    std::vector<std::uint8_t> message(1 << 16);
    trace::RecordWriter writer(message.data(), message.size());
    // One message, a clock record followed by the four attempts, encoded into a 64 KiB buffer.
    trace::EncodeClock(writer, 0);
    for (const Attempt& a : Mixed())
        trace::EncodeAttempt(writer, a);
    // Checked so that the whole encoded message is what gets sent.
    ASSERT_FALSE(writer.Overflowed());
    ASSERT_EQ(::send(ends[1], message.data(), writer.Size(), 0), static_cast<ssize_t>(writer.Size()));

    // The window reads the socket from the event loop, so the test waits for the rows.
    ASSERT_TRUE(Within([&] { return window.Table->model()->rowCount() == 4; }));
    // An entry for all commands (index 0, as the filter test uses it) plus 62 and 116.
    EXPECT_EQ(window.CommandBox->count(), 3); // every command, 62 and 116
    // Row 1 is the NAK on 116: column 2 holds the command's text and column 3 the data.
    EXPECT_EQ(window.Table->model()->index(1, 2).data().toString().toStdString(), trace::CommandText(116));
    EXPECT_EQ(window.Table->model()->index(1, 3).data().toString(), "01C00,64");

    ::close(ends[1]);
    // Closing the writing end ends the stream. The window reports that the program ended and keeps
    // its four rows.
    ASSERT_TRUE(Within([&] { return window.StatusLine->text().contains("Program je zavrsen."); }));
    EXPECT_EQ(window.Table->model()->rowCount(), 4);
    EXPECT_TRUE(window.StatusLine->text().startsWith("Pokusaja: 4, prikazano: 4"));
}

TEST_F(Window, FiltersSearchesAndOpensARowToItsBytes) {
    MonitorWindow window;
    window.AddAttempts(Mixed());
    ASSERT_EQ(window.Table->model()->rowCount(), 4);

    // Failed only leaves 2 rows. Adding command 62 leaves 0, since that command never failed.
    // Dropping failed only leaves its 1 row, and index 0 restores all 4.
    window.FailedOnly->setChecked(true);
    EXPECT_EQ(window.Table->model()->rowCount(), 2);
    window.CommandBox->setCurrentIndex(window.CommandBox->findData(62));
    EXPECT_EQ(window.Table->model()->rowCount(), 0);
    window.FailedOnly->setChecked(false);
    EXPECT_EQ(window.Table->model()->rowCount(), 1);
    window.CommandBox->setCurrentIndex(0);
    ASSERT_EQ(window.Table->model()->rowCount(), 4);
    // The search runs through every row: it waits for a pause in the typing.
    for (const char* typed : {"0", "01", "01C", "01C8"}) {
        window.Search->setText(typed);
        EXPECT_EQ(window.Table->model()->rowCount(), 4) << typed;
    }
    ASSERT_TRUE(Within([&] { return window.Table->model()->rowCount() == 1; }));
    EXPECT_TRUE(window.StatusLine->text().startsWith("Pokusaja: 4, prikazano: 1"));

    // New attempts that pass the filter come in as rows; the others do not.
    window.AddAttempts({Make(116, Reply, 0, 5'000, "01C80,64"), Make(62, Reply, 0, 6'000)});
    EXPECT_EQ(window.Table->model()->rowCount(), 2);

    // Selecting a row fills the byte view with the pieces Make gave, marked ">" for bytes to the
    // printer and "<" for bytes back.
    window.Table->selectRow(0);
    const QString bytes = window.Bytes->toPlainText();
    EXPECT_TRUE(bytes.contains(">  01 24 20")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("<  15")) << bytes.toStdString();
}

TEST_F(Window, SavesTheRowsShownIntoAFileOfItsOwnAndSaysWhere) {
    MonitorWindow window;
    window.AddAttempts(Mixed());
    window.FailedOnly->setChecked(true);

    // With failed only set, two rows are saved to a file named monitor-... in the current
    // directory, and the status names both the count and the path.
    const QString first = window.SaveRows();
    ASSERT_FALSE(first.isEmpty()) << window.StatusLine->text().toStdString();
    EXPECT_TRUE(first.startsWith(QString::fromStdString(folder.string()) + "/monitor-"));
    EXPECT_TRUE(window.StatusLine->text().contains("Sacuvano redova: 2 u " + first));
    std::ifstream in(first.toStdString());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find_last_not_of('\r') + 1));
    const AttemptRing& ring = window.Ring();
    EXPECT_EQ(lines, (std::vector<std::string>{ring.RowText(0), ring.RowText(1)}));

    // A second save within the same second keeps the first file.
    const QString second = window.SaveRows();
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_TRUE(std::filesystem::exists(first.toStdString()));
}

TEST_F(Window, ASaveThatCannotBeWrittenSaysWhyAndLosesNoRow) {
    MonitorWindow window;
    window.AddAttempts(Mixed());
    // A folder that is gone refuses every user, root included.
    std::filesystem::remove_all(folder);
    // The failed save returns an empty path, explains itself in the status and leaves the rows
    // alone.
    EXPECT_TRUE(window.SaveRows().isEmpty());
    EXPECT_TRUE(window.StatusLine->text().contains("Redovi nisu sacuvani"))
        << window.StatusLine->text().toStdString();
    EXPECT_EQ(window.Table->model()->rowCount(), 4);
}

// Every packet of a capture: its time and its bytes (direction first).
std::vector<std::pair<long long, std::string>> Packets(const std::string& file) {
    // Reads a capture through libpcap. Each packet's time is turned into microseconds, and its
    // bytes are taken up to caplen.
    std::vector<std::pair<long long, std::string>> packets;
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* capture = pcap_open_offline(file.c_str(), error);
    // A file that cannot be opened fails the test and yields no packets.
    EXPECT_NE(capture, nullptr) << error;
    if (capture == nullptr)
        return packets;
    pcap_pkthdr* header;
    const u_char* data;
    while (pcap_next_ex(capture, &header, &data) == 1)
        packets.emplace_back(header->ts.tv_sec * 1'000'000LL + header->ts.tv_usec,
                             std::string(reinterpret_cast<const char*>(data), header->caplen));
    pcap_close(capture);
    return packets;
}

// A printer busy with a long command sends SYN all the while: the monitor's capture holds what
// a capture of the session holds, the reply too, packet for packet.
TEST_F(Window, ItsCaptureHoldsWhatACaptureOfTheSessionHolds) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    MonitorWindow window(ends[0]);
    // Starting the capture changes the button to its stop text. The status shows why if it did not
    // start.
    window.ToggleCapture();
    ASSERT_EQ(window.CaptureButton->text(), "Zaustavi snimanje") << window.StatusLine->text().toStdString();

    ScriptedPort port;
    // Each exchange gets 400 SYN bytes at 5, 45, ..., 15'965 in the port's time units, then a
    // reply at 16'100.
    port.PieceResponder = [](const ScriptedPort::Bytes& frame, int) {
        std::vector<ScriptedPort::Piece> pieces;
        for (int i = 0; i < 400; ++i)
            pieces.push_back({5 + 40 * i, "\x16"});
        pieces.push_back({16'100, ReplyFrame(FrameSeq(frame), FrameCmd(frame), "1")});
        return pieces;
    };
    LinkSession session(&port);
    const std::string sessionFile = (folder / "session.pcap").string();
    // The same wall offset goes to the session's capture and to the feed, so both files carry
    // equal timestamps.
    const long long wallOffsetUs = 1'765'620'000'000'000LL;
    {
        trace::PcapWriter writer(sessionFile);
        trace::CaptureObserver capture(writer, wallOffsetUs);
        trace::TraceFeed feed(ends[1], wallOffsetUs);
        session.AddObserver(&capture);
        session.AddObserver(&feed);
        for (int command : {74, 62, 74})
            session.Record().SendCommand(command, "");
        EXPECT_EQ(session.Record().ResultCode(), FpResult::Ok);
        // Flushed before the observer is removed, so every attempt reaches the window.
        feed.Flush();
        session.RemoveObserver(&feed);
        session.RemoveObserver(&capture);
    }
    ASSERT_TRUE(Within([&] { return window.Ring().Size() == 3; }));
    // The capture path is taken from the status, between "Snima se u " and the following three
    // spaces.
    const QString path = window.StatusLine->text().section("Snima se u ", 1).section("   ", 0, 0);
    // The capture is stopped before its file is read.
    window.ToggleCapture();
    ::close(ends[1]);

    const auto expected = Packets(sessionFile);
    // Three exchanges, each of 1 + 400 + 3 = 404 packets.
    EXPECT_EQ(expected.size(), 3u * (1 + 400 + 3));
    EXPECT_EQ(Packets(path.toStdString()), expected);
    // Row 0 kept every piece and counted all 400 SYN bytes.
    EXPECT_FALSE(window.Ring().Row(0).PiecesCut);
    EXPECT_EQ(window.Ring().Row(0).Syns, 400);
}

TEST_F(Window, ACaptureThatCannotBeMadeSaysWhyInTheWindowsWords) {
    MonitorWindow window;
    // No file can be made in /proc, whoever asks.
    QDir::setCurrent("/proc");
    // Nothing can be created in /proc, so the capture does not start and the button keeps its
    // start text.
    window.ToggleCapture();
    EXPECT_EQ(window.CaptureButton->text(), "Snimaj pcap");
    const std::string status = window.StatusLine->text().toStdString();
    EXPECT_NE(status.find("Snimanje nije pocelo: fajl /proc/danovik-"), std::string::npos) << status;
    EXPECT_NE(status.find(".pcap ne moze da se napravi: "), std::string::npos) << status;
    // The reason is in the window's own language, with no English system text such as "cannot".
    EXPECT_EQ(status.find("cannot"), std::string::npos) << status;
}

} // namespace

#include "CommandsFixture.h"

#include "ui/WaitCursor.h"

#include <QGuiApplication>
#include <functional>

namespace {

// A printer that keeps silent for the first half second of a command: the line waits, the
// technician sees the wait cursor, and gets the arrow back on every road out of the exchange.
struct SlowCase {
    const char* name;
    // What the printer does once its silence is over.
    std::function<void(sim::PtyPrinter&)> thenDoes;
    bool lost;
};

void PrintTo(const SlowCase& c, std::ostream* out) {
    *out << c.name;
}

class WaitCursorExchange : public CommandsTest, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(WaitCursorExchange, ShowsWhileThePrinterIsWaitedForAndGoesAfter) {
    printer.faults().SetSilent(true);
    std::optional<Qt::CursorShape> during;
    // Timers run in the waits of the exchange, as repaints do.
    QTimer::singleShot(
        600,
        [&] {
            if (const QCursor* cursor = QGuiApplication::overrideCursor())
                during = cursor->shape();
            GetParam().thenDoes(printer);
            printer.faults().SetSilent(false);
        });
    Application::Guard([] { FormFP->FeedReceiptPaper(); });

    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(Application::Terminated(), GetParam().lost);
    EXPECT_EQ(dialogs.Boxes().size(), GetParam().lost ? 1u : 0u);
    // Back in the window's loop, or in the loop of the box that shows the failure.
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(WaitCursor::Shown());
}

INSTANTIATE_TEST_SUITE_P(
    Roads, WaitCursorExchange,
    ::testing::Values(SlowCase{"Answers", [](sim::PtyPrinter&) {}, false},
                      SlowCase{"LostLink", [](sim::PtyPrinter& p) { p.faults().NakAfter(0); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

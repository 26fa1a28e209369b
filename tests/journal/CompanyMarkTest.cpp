// What the company's record needs of this computer alone: the mark of the rows that wait for it,
// the URL it takes, a demonstration's record that never sends, a server that never answers, and
// danovik-cmd's words for it. The server itself is tested in tests/company.
#include "commands/InTemporaryDirectory.h"
#include "journal/CompanySender.h"
#include "journal/Journal.h"
#include "tools/danovik_cmd_lib.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {

Intervention Row(const std::string& action) {
    Intervention row;
    row.Run = "run 1";
    row.User = "serviser";
    row.Version = "1.5.0";
    row.Port = "/dev/ttyS0";
    row.Ibfm = "АГ001234";
    row.Action = action;
    return row;
}

Intervention Done() {
    Intervention outcome;
    outcome.Outcome = "0";
    return outcome;
}

} // namespace

// A row waits from its first write; its completion and a note on it after it went make it wait
// again; a mark taken while the row changed in between leaves it waiting.
TEST(CompanyMark, EveryChangeOfARowMakesItWaitAgain) {
    InTemporaryDirectory directory;
    Journal journal((directory.Outer() / "journal.sqlite").string());
    const long long handle = journal.Begin(Row("Fiskalizacija"));
    std::vector<Journal::UnsentMark> waiting = journal.Unsent(10);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_TRUE(journal.Unsent(10, true).empty()) << "a row not completed is no completed row";

    journal.Complete(handle, Done());
    EXPECT_EQ(journal.MarkSent(waiting), 0) << "the row changed after its mark was read";
    waiting = journal.Unsent(10, true);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(journal.MarkSent(waiting), 1);
    EXPECT_EQ(journal.UnsentCount(), 0u);

    InterventionNote note;
    note.Intervention = waiting[0].Id;
    note.Text = "plombe";
    ASSERT_TRUE(journal.AddNote(note));
    EXPECT_EQ(journal.UnsentCount(), 1u);
    EXPECT_EQ(journal.MarkSent(journal.Unsent(10)), 1);
    EXPECT_EQ(journal.MarkSent(journal.Unsent(10)), 0);
}

// Only a postgresql:// URL without a password is taken, and the wait for a connection is always
// bounded.
TEST(CompanyMark, TheUrlIsCheckedAndItsConnectionBounded) {
    const struct {
        const char* Url;
        const char* Given; // to libpq; empty when refused
        const char* Why;   // a word of the refusal
    } cases[] = {
        {"postgresql://tech@db.example.com/firma?sslmode=verify-full",
         "postgresql://tech@db.example.com/firma?sslmode=verify-full&connect_timeout=5", ""},
        {"postgres://tech@db/firma", "postgres://tech@db/firma?connect_timeout=5", ""},
        {"postgresql://tech@db/firma?connect_timeout=2", "postgresql://tech@db/firma?connect_timeout=2", ""},
        {"postgresql://tech:secret@db/firma", "", "password"},
        {"postgresql://tech@db/firma?password=secret", "", "password"},
        {"host=db user=tech", "", "postgresql://"},
        {"postgresql://tech@db/firma?nonsense=1", "", "nonsense"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url);
        std::string why;
        EXPECT_EQ(CompanyConnectionUrl(c.Url, why), c.Given);
        EXPECT_NE(why.find(c.Why), std::string::npos) << why;
    }
}

// The demonstration printer's rows never leave the laptop; a journal without a URL sends nothing.
TEST(CompanyMark, TheDemonstrationsRecordNeverSends) {
    Journal demo(Journal::DemoPath());
    demo.SetCompanyRecord("postgresql://tech@127.0.0.1:1/firma");
    EXPECT_EQ(demo.Company(), nullptr);
    EXPECT_FALSE(demo.SendWaiting(0));
    InTemporaryDirectory directory;
    Journal journal((directory.Outer() / "journal.sqlite").string());
    journal.SetCompanyRecord("");
    EXPECT_EQ(journal.Company(), nullptr);
}

// A server that takes the connection and never says a word: the line goes on, the end of the run
// waits only as long as it was told, and the rows stay.
TEST(CompanyMark, AServerThatNeverAnswersHoldsNobody) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url =
        "postgresql://tech@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/firma?sslmode=disable";
    InTemporaryDirectory directory;
    const std::string path = (directory.Outer() / "journal.sqlite").string();
    {
        Journal journal(path);
        int notices = 0;
        journal.SetCompanyRecord(url, [&](const CompanyProblem&) { ++notices; });
        for (int i = 0; i < 3; ++i)
            journal.Complete(journal.Begin(Row("Fiskalizacija")), Done());
        EXPECT_EQ(journal.Read().size(), 3u);
        EXPECT_FALSE(journal.SendWaiting(300)) << "a silent server cannot have ended a send";
        EXPECT_EQ(notices, 0);
    }
    EXPECT_EQ(Journal(path).UnsentCount(), 3u);
    // The same with the send asked for by hand: it ends at its deadline, none sent.
    Journal journal(path);
    const PushOutcome outcome =
        PushWaiting(journal, url, CompanyServer::Clock::now() + std::chrono::milliseconds(300));
    EXPECT_EQ(outcome.Sent, 0);
    EXPECT_EQ(outcome.Left, 3);
    EXPECT_EQ(outcome.Problem.What, CompanyProblem::Unreachable);
    ::close(listener);
}

// danovik-cmd's words for the company's record: each where it belongs, and a URL that cannot be
// used said before any work.
TEST(CompanyMark, CommandLineWordsGoWhereTheyBelong) {
    const struct {
        std::vector<const char*> Words;
        const char* Error; // empty when taken
    } cases[] = {
        {{"journal", "--push", "--company-record", "postgresql://t@db/f"}, ""},
        {{"journal", "--company", "--due", "400", "--company-record", "postgresql://t@db/f"}, ""},
        {{"journal", "--company", "--printer", "AG1", "--csv", "--company-record", "postgresql://t@db/f"},
         ""},
        {{"journal", "--push"}, "is not set"},
        {{"journal", "--push", "--demo", "--company-record", "postgresql://t@db/f"}, "never leaves"},
        {{"journal", "--company", "--company-record", "postgresql://t@db/f"}, "--printer IBFM or --due"},
        {{"journal", "--company", "--printer", "AG1", "--due", "3", "--company-record",
          "postgresql://t@db/f"},
         "--printer IBFM or --due"},
        {{"journal", "--due", "3", "--company-record", "postgresql://t@db/f"}, "--due goes with --company"},
        {{"journal", "--push", "--check", "--company-record", "postgresql://t@db/f"}, "one at a time"},
        {{"journal", "--company", "--due", "x", "--company-record", "postgresql://t@db/f"}, "number of days"},
        {{"--push", "47", "A"}, "go with journal"},
        {{"--company-record", "postgresql://t:pw@db/f", "47", "A"}, "password"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"danovik-cmd"};
        argv.insert(argv.end(), c.Words.begin(), c.Words.end());
        std::ostringstream err;
        const auto args = danovik_cmd::ParseArguments(static_cast<int>(argv.size()), argv.data(), err);
        SCOPED_TRACE(argv[1]);
        EXPECT_EQ(args.has_value(), c.Error[0] == '\0') << err.str();
        EXPECT_NE(err.str().find(c.Error), std::string::npos) << err.str();
    }
}

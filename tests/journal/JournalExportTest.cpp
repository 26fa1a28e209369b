// The record's exports as a spreadsheet and a terminal take them: the CSV is UTF-8 that no
// spreadsheet runs as a formula, and the listing gives each row one line of its own, whatever
// the printer sent.
#include "commands/InTemporaryDirectory.h"
#include "journal/Journal.h"
#include "journal/JournalText.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// Whether the bytes are UTF-8 as the C library's converter reads it, refusing any it cannot.
bool ConverterReadsAsUtf8(std::string bytes) {
    iconv_t converter = ::iconv_open("UTF-16LE", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string out(bytes.size() * 4 + 4, '\0');
    char* in = bytes.data();
    size_t inLeft = bytes.size();
    char* to = out.data();
    size_t outLeft = out.size();
    const size_t done = ::iconv(converter, &in, &inLeft, &to, &outLeft);
    ::iconv_close(converter);
    return done != static_cast<size_t>(-1) && inLeft == 0;
}

// The records of an RFC 4180 text, each a list of its fields unquoted.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& field = records.back().back();
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            records.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            records.emplace_back(1);
        } else {
            field += c;
        }
    }
    if (records.back().size() == 1 && records.back()[0].empty())
        records.pop_back();
    return records;
}

// A row as the printer's replies would leave it: its tax number a formula, its firmware text in
// the printer's code page with a line end and an escape sequence inside.
Intervention HostileRow() {
    Intervention row;
    row.Run = "run 1";
    row.User = "serviser";
    row.Version = "1.4.0";
    row.Port = "-/dev/ttyUSB0";
    row.Ibfm = "АГ001234";
    row.Pib = "=1+2+3+45";
    row.Firmware = "KR600 \xC2\xE5\xF0\xE7\xE8\xBC\xE0 2.31\nfake 2026-01-01  \xC0\xC3"
                   "999999  Fiskalizacija  ok\x1B[2J";
    row.Action = "Upis PIB";
    row.Before = "@SUM(A1:A9)";
    row.After = "+381 21 555";
    return row;
}

} // namespace

TEST(CsvField, GuardsFormulasAndQuotesAsRfc4180) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a=b", "a=b"},
        {"=1+2+3+45", "'=1+2+3+45"},
        {"+381", "'+381"},
        {"-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\r=x", "\"'\r=x\""},
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        {"a,b", "\"a,b\""},
        {"two\nlines", "\"two\nlines\""},
        {"say \"x\"", "\"say \"\"x\"\"\""},
        {"\xC0\xC3"
         "001234",
         "АГ001234"},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(CsvField(text), field) << text;
}

TEST(AsUtf8, KeepsUtf8AndReadsAnythingElseAsWindows1251) {
    const std::pair<std::string, std::string> cases[] = {
        {"ascii 1.22", "ascii 1.22"},
        {"АГ001234 Ђђ €", "АГ001234 Ђђ €"},
        {"\xC0\xC3"
         "001234",
         "АГ001234"},
        {"\xC2\xE5\xF0\xE7\xE8\xBC\xE0", "Верзија"},
        {"\xC0\x80", "А\xD0\x82"},             // an overlong zero is no UTF-8
        {"\xED\xA0\x80", "н\xC2\xA0\xD0\x82"}, // nor a surrogate
        {"\xD0", "Р"},                         // nor a sequence cut short
    };
    for (const auto& [bytes, utf8] : cases) {
        EXPECT_EQ(AsUtf8(bytes), utf8) << bytes;
        EXPECT_TRUE(ConverterReadsAsUtf8(AsUtf8(bytes))) << bytes;
    }
}

TEST(OneLine, EscapesControlCharactersAndTheBackslash) {
    const std::pair<std::string, std::string> cases[] = {
        {"KR600 v2.31", "KR600 v2.31"},
        {"two\nlines", "two\\x0Alines"},
        {"cr\r\ttab", "cr\\x0D\\x09tab"},
        {"\x1B[2J", "\\x1B[2J"},
        {"del\x7F", "del\\x7F"},
        {"c1 \xC2\x9B"
         "31m",
         "c1 \\u009B31m"},
        {"a\\x0A", "a\\\\x0A"},
        {"АГ001234 ćčž", "АГ001234 ćčž"},
        {"\xC0\xC3\n", "АГ\\x0A"},
    };
    for (const auto& [text, line] : cases)
        EXPECT_EQ(OneLine(text), line) << text;
}

// The record of a PIB that is a formula and a firmware text with a line end, kept and read back
// as any row is: the CSV opens as UTF-8, no cell begins as a formula, every row is one record,
// and the listing gives each row one line that begins at the margin.
TEST(JournalExports, AHostileRowStaysOneRowOfText) {
    InTemporaryDirectory directory;
    Journal journal((directory.Path() / "journal.sqlite").string());
    Intervention plain = HostileRow();
    plain.Pib = "100234567";
    plain.Firmware = "KR600 v2.31,4F2A";
    plain.Before = plain.After = "";
    ASSERT_GT(journal.Begin(plain), 0);
    const long long id = journal.Begin(HostileRow());
    ASSERT_GT(id, 0);
    Intervention outcome;
    outcome.Outcome = "-1 Greska\nna liniji";
    journal.Complete(id, outcome);
    const std::vector<Intervention> rows = journal.Read();
    ASSERT_EQ(rows.size(), 2u);

    const std::string csv = JournalCsv(rows);
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF") << "the byte-order mark";
    EXPECT_TRUE(ConverterReadsAsUtf8(csv));
    const auto records = ParseCsv(csv.substr(3));
    ASSERT_EQ(records.size(), 3u);
    for (const auto& record : records) {
        EXPECT_EQ(record.size(), records[0].size());
        for (const std::string& cell : record)
            EXPECT_TRUE(cell.empty() || std::string("=+-@\t\r").find(cell[0]) == std::string::npos) << cell;
    }
    const auto& hostile = records[2];
    EXPECT_EQ(hostile[7], "'=1+2+3+45");
    EXPECT_EQ(hostile[8], "KR600 Верзија 2.31\nfake 2026-01-01  АГ999999  Fiskalizacija  ok\x1B[2J");
    EXPECT_EQ(hostile[5], "'-/dev/ttyUSB0");
    EXPECT_EQ(hostile[13], "'-1 Greska\nna liniji");

    const std::string listing = JournalListing(rows);
    EXPECT_TRUE(ConverterReadsAsUtf8(listing));
    std::vector<std::string> margin;
    size_t start = 0;
    for (size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
        if (listing[start] != ' ')
            margin.push_back(listing.substr(start, end - start));
    ASSERT_EQ(margin.size(), 2u) << listing;
    EXPECT_TRUE(margin[1].ends_with("  failed: -1 Greska\\x0Ana liniji")) << margin[1];
    EXPECT_EQ(listing.find('\x1B'), std::string::npos);
    EXPECT_NE(listing.find("firmware KR600 Верзија 2.31\\x0Afake"), std::string::npos) << listing;
}

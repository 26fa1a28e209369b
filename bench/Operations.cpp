/*
 * Replays the program's multi-step operations as plain sequences of numbered commands over any
 * LinkClient. Each step sends one command and, where the sequence depends on the printer's answer,
 * reads one comma-separated field of the reply with Field. The article walk asks for the first
 * record with "F" and each next one with "N", and stops when Step returns 0. Failed exchanges
 * return empty replies, which Field turns into empty fields, so each sequence runs to its end.
 */
#include "bench/Operations.h"

#include <cstdio>

namespace bench {

namespace {

// Returns the field at index of a comma-separated reply: for "P,12,x" index 1 gives "12"; the last
// field runs to the end, and an index past the last comma gives an empty string.
std::string Field(const std::string& reply, int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = reply.find(',', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    return reply.substr(start, reply.find(',', start) - start);
}

char FirstGroupLetter(LinkClient& client) {
    static const char letters[9] = {'\xC0', '\xC3', '\xC4', '\x80', '\xC5', '\xC6', '\xC8', '\xA3', '\xCA'};
    // The position of the first '1' in field 1 of command 83's reply selects the table entry; no
    // '1' among the first nine characters falls back to 'E'.
    const auto first = Field(client.Exchange(83, ""), 1).find('1');
    return first < 9 ? letters[first] : 'E';
}

std::string ArticleRecord(char letter, int number, const std::string& name) {
    // Letter 'E', number 5 and name "Temp" give "PE5,1.00,Temp".
    return "P" + std::string(1, letter) + std::to_string(number) + ",1.00," + name;
}

// One step of the walk: the article's number, or 0 at its end or on a broken reply.
int Step(LinkClient& client, const char* operation, std::string& reply, int last) {
    reply = client.Exchange(107, operation);
    if (Field(reply, 0) == "F")
        return 0;
    const int number = std::atoi(Field(reply, 1).c_str());
    // A number that does not grow, or that atoi cannot read (0), ends the walk, so a repeated
    // reply cannot loop forever.
    return number > last ? number : 0;
}

} // namespace

void DumpFiscalMemory(LinkClient& client, int blocks) {
    char data[16];
    for (int block = 0; block < blocks; ++block) {
        // Five hex digits of the block's address: block 3 gives "000C0,64".
        std::snprintf(data, sizeof data, "%05X,64", block * 64);
        client.Exchange(116, data);
    }
}

void FillArticles(LinkClient& client, int first, int count) {
    const char letter = FirstGroupLetter(client);
    for (int i = first; i < first + count; ++i)
        client.Exchange(107,
                        ArticleRecord(letter, i, std::to_string(i) + " Test artikal " + std::to_string(i)));
    client.Exchange(107, "I");
}

void ListArticles(LinkClient& client) {
    std::string reply;
    // The first article's number seeds last; each later step must exceed it.
    for (int last = Step(client, "F", reply, 0); last > 0;)
        last = Step(client, "N", reply, last);
    client.Exchange(90, "1");
}

void DeleteAllArticles(LinkClient& client) {
    client.Exchange(107, "I");
    client.Exchange(76, "T");
    std::string reply;
    // The first article is stepped past before the loop, so it is never deleted by the walk
    // itself.
    int last = Step(client, "F", reply, 0);
    if (last > 0)
        last = Step(client, "N", reply, last);
    while (last > 0) {
        // The current record's number is deleted before the step to the next one.
        client.Exchange(107, "D" + Field(reply, 1));
        last = Step(client, "N", reply, last);
    }
    client.Exchange(107, "I");
    const char letter = FirstGroupLetter(client);
    // When article 1 still exists, a temporary article 2 lets article 1 be deleted and rewritten
    // as the placeholder, and article 2 is then deleted.
    if (Field(client.Exchange(107, "R1"), 0) == "P")
        for (const std::string& data :
             {ArticleRecord(letter, 2, "Temp"), std::string("D1"),
              ArticleRecord(letter, 1, "Nevazeci PLU zbog reseta"), std::string("D2")})
            client.Exchange(107, data);
    client.Exchange(107, "I");
}

void SaveFiscalData(LinkClient& client) {
    client.Exchange(90, "1");
    client.Exchange(99, "");
    client.Exchange(90, "1");
    client.Exchange(62, "");
    client.Exchange(83, "");
    client.Exchange(107, "I");
    client.Exchange(64, "");
    client.Exchange(68, "");
    for (int k = 0; k < 10; ++k)
        client.Exchange(43, "I" + std::to_string(k));
}

} // namespace bench

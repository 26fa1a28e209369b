#include "operations/ArticleTable.h"

#include "base/Exception.h"
#include "base/TextConv.h"
#include "link/CommandTable.h"
#include "link/P00_fpcommand.h"

#include <algorithm>

const char* const PlaceholderArticleName = "Nevazeci PLU zbog reseta";

char TaxGroupLetter(int group) {
    static const char letters[TaxGroupCount] = {'\xC0', '\xC3', '\xC4', '\x80', '\xC5',
                                                '\xC6', '\xC8', '\xA3', '\xCA'};
    return group >= 0 && group < TaxGroupCount ? letters[group] : 'E';
}

int FirstActiveTaxGroup(FPCommand00& record) {
    record.SendCommand(Cmd::TaxGroups, "");
    const std::string mask = record.ReplyField(1);
    const auto first = mask.find('1');
    if (first != std::string::npos)
        return static_cast<int>(first);
    if (record.ResultCode() != FpResult::Ok)
        throw Exception("Komanda 83\n" + record.ErrorText());
    throw Exception("Nije aktivna nijedna poreska grupa");
}

std::string ArticleRecord(char groupLetter, int number, std::string_view name) {
    return "P" + std::string(1, groupLetter) + std::to_string(number) + ",1.00," + std::string(name);
}

std::string TestArticleName(int number) {
    return std::to_string(number) + " Test artikal " + std::to_string(number);
}

WalkStep StepArticleWalk(FPCommand00& record, const char* operation, int& lastNumber) {
    record.SendCommand(Cmd::Articles, operation);
    if (record.ReplyField(0) == "F")
        return WalkStep::End;
    int number = 0;
    if (!TryStrToInt(record.ReplyField(1), number) || number <= lastNumber)
        return WalkStep::Broken;
    lastNumber = number;
    return WalkStep::Article;
}

std::string ArticleListLine(FPCommand00& record) {
    std::string line;
    for (int field : {1, 5, 2, 3, 4}) {
        if (field != 1)
            line += ',';
        line += ArticleListValue(record.ReplyField(field));
    }
    return line;
}

std::string ArticleListValue(std::string_view value) {
    const bool quoted = std::any_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',';
    });
    if (!quoted)
        return std::string(value);
    std::string text = "\"";
    for (char c : value) {
        text += c;
        if (c == '"')
            text += '"';
    }
    return text + "\"";
}

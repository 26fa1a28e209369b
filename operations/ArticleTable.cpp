/*
 * Builds the request data and reads the replies for article table work: the first enabled tax
 * group, the data that programs an article, test names, a step of the walk in number order, and
 * one line of the article list. Each function that takes the record reads the reply the last
 * exchange left in it. ArticleListLine sends nothing, so it must run right after a walk step or
 * article read whose reply still holds the article.
 */
#include "operations/ArticleTable.h"

#include "base/Exception.h"
#include "base/TextConv.h"
#include "link/P00_fpcommand.h"
#include "protocol/Commands.h"
#include "protocol/Replies.h"

#include <algorithm>

const char* const PlaceholderArticleName = "Nevazeci PLU zbog reseta";

int FirstActiveTaxGroup(FPCommand00& record) {
    record.SendCommand(Cmd::TaxGroups, "");
    const std::string_view mask = DecodeTaxMask(record.ReplyDataView());
    // The group is the mask's index of its first '1': a mask "00110" gives group 2.
    const auto first = mask.find('1');
    if (first != std::string_view::npos)
        return static_cast<int>(first);
    // The result is looked at only when no '1' was found, so any mask with a '1' wins whatever the
    // result.
    if (record.ResultCode() != FpResult::Ok)
        throw Exception(std::string(Title::TaxGroups) + "\n" + record.ErrorText());
    throw Exception("Nije aktivna nijedna poreska grupa");
}

std::string ArticleRecord(char groupLetter, int number, std::string_view name) {
    return Request::ArticleProgram(groupLetter, number, name);
}

std::string TestArticleName(int number) {
    return std::to_string(number) + " Test artikal " + std::to_string(number);
}

WalkStep StepArticleWalk(FPCommand00& record, const char* operation, int& lastNumber) {
    record.SendCommand(Cmd::Articles, operation);
    const ArticleReply article = DecodeArticle(record.ReplyDataView());
    if (article.NoArticle())
        return WalkStep::End;
    int number = 0;
    // After article 12, a reply numbered 12, 5 or not a number gives Broken; lastNumber changes
    // only on an Article step.
    if (!TryStrToInt(std::string(article.Number), number) || number <= lastNumber)
        return WalkStep::Broken;
    lastNumber = number;
    return WalkStep::Article;
}

std::string ArticleListLine(FPCommand00& record) {
    const ArticleReply article = DecodeArticle(record.ReplyDataView());
    std::string line = ArticleListValue(article.Number);
    // Data[3] goes right after the number, then Data[0], Data[1], Data[2].
    for (int field : {3, 0, 1, 2})
        line += ',' + ArticleListValue(article.Data[field]);
    return line;
}

std::string ArticleListValue(std::string_view value) {
    const bool quoted = std::any_of(value.begin(), value.end(), [](char c) {
        // The cast keeps bytes from 0x80 up from passing as negative and so as blanks; ab"c is
        // written as "ab""c".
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

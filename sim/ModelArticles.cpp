// The article table: count, walk in number order, read, delete and program.
#include "sim/PrinterModel.h"
#include "sim/TextParse.h"

#include <algorithm>

namespace sim {

namespace {

// This is the longest name ProgramArticle accepts, and it is also reported as the last field of
// the 'I' reply.
constexpr std::size_t LongestName = 32;
// This is the reply for an absent article, used both by reads and by walks that run past the last
// number.
constexpr char NoArticle[] = "F";

std::optional<int> ArticleNumber(std::string_view text) {
    // At most six digits are read, and only values 1..HighestArticleNumber count as an article
    // number.
    const auto number = ParseNumber(text, 6);
    if (!number || *number < 1 || *number > HighestArticleNumber)
        return std::nullopt;
    return static_cast<int>(*number);
}

} // namespace

std::string PrinterModel::ArticleFields(int number) const {
    // at() throws for a number that is not in the table, so callers check first. The price is
    // echoed as the text it was programmed with.
    const Article& article = state_.Articles.at(number);
    return "P," + std::to_string(number) + "," + static_cast<char>(article.Group) + "," + article.Price +
           "," + std::to_string(article.Sold) + "," + article.Name;
}

PrinterModel::Outcome PrinterModel::Articles(std::string_view data) {
    const auto& table = state_.Articles;
    if (data == "I")
        return {std::to_string(state_.ArticleCapacity) + "," +
                std::to_string(state_.ArticleCapacity - std::min(state_.ArticleCapacity, table.size())) +
                "," + std::to_string(table.size()) + "," + std::to_string(LongestName)};
    if (data == "F" || data == "N") {
        // 'F' starts at the lowest number and 'N' takes the first number above the cursor. At the
        // end the cursor is parked on HighestArticleNumber, so every later 'N' also answers
        // NoArticle until the next 'F'.
        const auto next = data == "F" ? table.begin() : table.upper_bound(state_.ArticleCursor);
        if (next == table.end()) {
            state_.ArticleCursor = HighestArticleNumber;
            return {NoArticle};
        }
        state_.ArticleCursor = next->first;
        return {ArticleFields(next->first)};
    }
    if (data.empty())
        return Syntax();
    switch (data[0]) {
    case 'R': {
        const auto number = ArticleNumber(data.substr(1));
        if (!number)
            return Syntax();
        // A well-formed number that is not programmed is not an error; it is answered with
        // NoArticle.
        return {table.count(*number) ? ArticleFields(*number) : NoArticle};
    }
    case 'D':
        return DeleteArticle(data.substr(1));
    case 'P':
        return ProgramArticle(data.substr(1));
    default:
        return Syntax();
    }
}

PrinterModel::Outcome PrinterModel::DeleteArticle(std::string_view data) {
    const auto number = ArticleNumber(data);
    if (!number)
        return Syntax();
    // Sales of the day refer to the article until the daily closing has been printed.
    if (!state_.Articles.count(*number) || !state_.DayClosed())
        return NotAllowed();
    state_.Articles.erase(*number);
    return {};
}

PrinterModel::Outcome PrinterModel::ProgramArticle(std::string_view data) {
    if (data.empty())
        return Syntax();
    const auto letter = static_cast<std::uint8_t>(data[0]);
    // The group letter sits right after 'P', followed by three comma fields: number, price and
    // name.
    const auto fields = SplitFields(data.substr(1), ',');
    if (fields.size() != 3)
        return Syntax();
    const auto number = ArticleNumber(fields[0]);
    const std::string_view name = fields[2];
    const bool knownLetter =
        std::find(TaxGroupLetters.begin(), TaxGroupLetters.end(), letter) != TaxGroupLetters.end();
    if (!number || !ParseAmount(fields[1]) || name.empty() || name.size() > LongestName || !knownLetter)
        return Syntax();
    auto& table = state_.Articles;
    // Malformed input was already answered with a syntax error. A well-formed article is refused
    // here if its group is disabled, its number is already used or the table is full, so changing
    // an article means deleting it first.
    if (!GroupLetterEnabled(letter) || table.count(*number) || table.size() >= state_.ArticleCapacity)
        return NotAllowed();
    table[*number] = Article{letter, std::string(fields[1]), std::string(name), 0};
    return {};
}

} // namespace sim

// The article table as the articles menu walks and changes it.
#include "ModelFixture.h"

#include <gtest/gtest.h>

namespace {

// Fixture that adds a helper collecting article numbers by walking the table through command 107.
class ArticlesTest : public simtest::ModelTest {
protected:
    // Numbers the "F"/"N" walk returns, up to the closing "F".
    std::vector<std::string> Walk() {
        std::vector<std::string> numbers;
        // "F" starts the walk and each "N" moves one article on. A reply that is exactly "F" means
        // no article is left.
        for (std::string reply = Ok(107, "F"); reply != "F"; reply = Ok(107, "N")) {
            const auto first = reply.find(',');
            // Takes the text between the first and second commas, which is the article number:
            // "P,17,…" gives "17".
            numbers.push_back(reply.substr(first + 1, reply.find(',', first + 1) - first - 1));
            // Stops after 101 numbers, so a walk that never answers "F" fails the test instead of
            // looping forever.
            if (numbers.size() > 100)
                break;
        }
        return numbers;
    }
};

TEST_F(ArticlesTest, WalkReturnsArticlesInNumberOrderAndStaysAtTheEnd) {
    for (const char* record : {"P\xC0"
                               "50,1.00,a",
                               "P\xC3"
                               "3,2.00,b",
                               "P\xC0"
                               "12,3.00,c"})
        Ok(107, record);
    // Articles 1, 2 and 17 are in the model's default table; 3, 12 and 50 come from the records
    // above.
    EXPECT_EQ(Walk(), (std::vector<std::string>{"1", "2", "3", "12", "17", "50"}));
    EXPECT_EQ(Ok(107, "N"), "F");
    EXPECT_EQ(Ok(107, "R3"), "P,3,\xC3,2.00,0,b");
}

TEST_F(ArticlesTest, EmptyTableAnswersFAtOnce) {
    state.Articles.clear();
    EXPECT_EQ(Ok(107, "F"), "F");
    EXPECT_EQ(Ok(107, "N"), "F");
    // With no articles, the free count equals the capacity of 3000 and the used count is 0.
    EXPECT_EQ(Ok(107, "I"), "3000,3000,0,32");
}

TEST_F(ArticlesTest, DeletingTheArticleJustReturnedKeepsTheWalkGoing) {
    // The delete-all routine keeps the first article and deletes each one after it.
    std::vector<std::string> deleted;
    Ok(107, "F");
    for (std::string reply = Ok(107, "N"); reply != "F"; reply = Ok(107, "N")) {
        const std::string number = reply.substr(2, reply.find(',', 2) - 2);
        // Deletes the article the walk is standing on. The next "N" must still find the article
        // after it.
        Ok(107, "D" + number);
        deleted.push_back(number);
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"2", "17"}));
    EXPECT_EQ(Walk(), std::vector<std::string>{"1"});
    EXPECT_EQ(Ok(107, "I"), "3000,2999,1,32");
}

TEST_F(ArticlesTest, ReplacingTheLastArticleNeedsAFreeNumberFirst) {
    state.Articles = {{1, {sim::TaxGroupLetters[0], "1.00", "Old", 0}}};
    // A second article exists before article 1 is deleted, so the table holds at least one article
    // at every step while 1 is rewritten.
    Ok(107, "P\xC0"
            "2,1.00,Temp");
    Ok(107, "D1");
    Ok(107, "P\xC0"
            "1,1.00,Nevazeci PLU zbog reseta");
    Ok(107, "D2");
    EXPECT_EQ(Ok(107, "F"), "P,1,\xC0,1.00,0,Nevazeci PLU zbog reseta");
    EXPECT_EQ(Ok(107, "I"), "3000,2999,1,32");
}

TEST_F(ArticlesTest, FullTableTakesNoNewArticle) {
    // Capacity 3 plus the three default articles leaves no free slot, as the "I" reply shows.
    state.ArticleCapacity = 3;
    EXPECT_EQ(Ok(107, "I"), "3,0,3,32");
    Refused(107, "P\xC0"
                 "4,1.00,One too many");
    Ok(107, "D2");
    Ok(107, "P\xC0"
            "4,1.00,Fits again");
}

// The default mask reads "111000000", so group 8 is refused at first. The mask "000000001" then
// enables group 8 alone at rate 20, which disables group 0.
TEST_F(ArticlesTest, ProgrammingFollowsTheEnabledGroups) {
    Refused(107, "P\xCA"
                 "9,1.00,Group 8");
    Ok(83, "02,000000001,,,,,,,,,20");
    Ok(107, "P\xCA"
            "9,1.00,Group 8");
    Refused(107, "P\xC0"
                 "10,1.00,Group 0");
}

} // namespace

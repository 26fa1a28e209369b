/*
 * Checks the article menu window: its title and the captions of its nine rows, that keys 7 to 9
 * send no request and show no box, and that key 3 shows the fill window modally and leaves it
 * hidden once Esc closes it.
 */
#include "ArticlesFixture.h"

#include "ui/TPanel.h"

TEST_F(ArticlesTest, MenuTitleAndCaptions) {
    EXPECT_EQ(menu->windowTitle(), "Artikli");
    const QString captions[] = {QString::fromUtf8("Provera isečka u toku"),
                                "Obrisi artikle",
                                "Napuni artikle",
                                "Procitaj PLU",
                                "Prodaj PLU",
                                "Sacuvaj artikle",
                                "X",
                                "X",
                                "X"};
    // Rows are numbered from 1, so row n is compared with captions[n - 1]; the first caption is
    // built with fromUtf8 because it holds a non-ASCII letter.
    for (int row = 1; row <= 9; ++row)
        EXPECT_EQ(menu->TextPanel(row)->Caption(), captions[row - 1]) << "row " << row;
}

TEST_F(ArticlesTest, KeysSevenToNineDoNothing) {
    for (char key : {'7', '8', '9'})
        PressMenuKey(key);
    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(ArticlesTest, EntryThreeOpensTheFillWindow) {
    QWidget* opened = nullptr;
    OnNextModal([&](QWidget* w) {
        opened = w;
        PressKey(w, Qt::Key_Escape);
    });
    PressMenuKey('3');
    EXPECT_EQ(opened, fill.get());
    EXPECT_FALSE(fill->isVisible());
}

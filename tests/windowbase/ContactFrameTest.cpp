/*
 * Checks TFrame1's contact links. Each underlined link label opens its own URL through the
 * recorded shell, the mail one prefixed with mailto:. The plain caption labels open nothing.
 */
#include "ui/UiTestFixture.h"

#include "support/RecordingShellOpen.h"
#include "windowbase/P00_framelogo.h"

#include <QLabel>

namespace {

class ContactFrameTest : public UiTest {
protected:
    TFrame1 frame;
    RecordingShellOpen opened;
};

TEST_F(ContactFrameTest, EachLinkOpensItsOwnAddressAndTheCaptionsNothing) {
    EXPECT_EQ(frame.size(), QSize(220, 60));
    const std::pair<QLabel*, QString> links[] = {
        {frame.LabelMail, "mailto:" + frame.LabelMail->text()},
        {frame.LabelWebKN, frame.LabelWebKN->text()},
        {frame.LabelDownload, frame.LabelDownload->text()},
    };
    EXPECT_TRUE(frame.LabelMail->text().contains('@'));
    EXPECT_NE(frame.LabelWebKN->text(), frame.LabelDownload->text());
    QStringList expected;
    // The expected list grows by one URL per click, so each click must add exactly its own
    // address, in order.
    for (const auto& [label, url] : links) {
        EXPECT_TRUE(label->font().underline());
        ClickWidget(label);
        expected << url;
        EXPECT_EQ(opened.Urls(), expected);
    }
    const std::pair<QLabel*, const char*> captions[] = {
        {frame.Label3, "mail:"}, {frame.Label2, "web:"}, {frame.Label4, "download:"}};
    for (const auto& [label, text] : captions) {
        EXPECT_EQ(label->text(), text);
        ClickWidget(label);
    }
    // Clicking the captions added nothing to the list.
    EXPECT_EQ(opened.Urls(), expected);
}

} // namespace

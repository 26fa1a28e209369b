/*
 * Builds a fixed 220 by 60 frame holding a double-bevelled panel with three rows of small labels,
 * each row a caption and a link. The frame filters mouse releases on the three link labels. Under
 * Application::Guard, it hands the mail label's text to ShellOpen as a mailto address, and either
 * other label's text as it stands.
 */
#include "windowbase/P00_framelogo.h"

#include "ui/Application.h"
#include "ui/ShellOpen.h"
#include "ui/TPanel.h"

#include <QLabel>
#include <QMouseEvent>

namespace {

const QColor Navy(0x00, 0x00, 0x80);

// The addresses live in the link labels' captions and nowhere else.
constexpr const char* MailAddress = "servis@example.org";
constexpr const char* WebAddress = "danovik.example.org";
constexpr const char* DownloadAddress = "download.example.org";

QLabel* SmallLabel(QWidget* parent, const QString& text, bool link, QRect geometry) {
    auto* label = new QLabel(text, parent);
    QFont small = label->font();
    small.setPointSize(8);
    small.setUnderline(link);
    label->setFont(small);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Navy);
    label->setPalette(colours);
    label->setGeometry(geometry);
    if (link)
        label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

TFrame1::TFrame1(QWidget* parent) : QFrame(parent) {
    setFixedSize(220, 60);
    Panel13 = new TPanel(this);
    Panel13->setGeometry(0, 0, 220, 60);
    Panel13->SetBevelOuter(TPanel::Bevel::Lowered);
    Panel13->SetBevelInner(TPanel::Bevel::Raised);

    // Rows sit 17 pixels apart starting at 5, so the third runs from 39 to 55, inside the 60-pixel
    // panel. Links start at 74 and are 140 wide, which leaves 6 pixels at the right.
    constexpr int CaptionLeft = 10, LinkLeft = 74, Top = 5, Pitch = 17, Height = 16;
    constexpr int CaptionWidth = LinkLeft - CaptionLeft, LinkWidth = 220 - LinkLeft - 6;
    Label3 = SmallLabel(Panel13, "mail:", false, QRect(CaptionLeft, Top, CaptionWidth, Height));
    LabelMail = SmallLabel(Panel13, MailAddress, true, QRect(LinkLeft, Top, LinkWidth, Height));
    Label2 = SmallLabel(Panel13, "web:", false, QRect(CaptionLeft, Top + Pitch, CaptionWidth, Height));
    LabelWebKN = SmallLabel(Panel13, WebAddress, true, QRect(LinkLeft, Top + Pitch, LinkWidth, Height));
    Label4 =
        SmallLabel(Panel13, "download:", false, QRect(CaptionLeft, Top + 2 * Pitch, CaptionWidth, Height));
    LabelDownload =
        SmallLabel(Panel13, DownloadAddress, true, QRect(LinkLeft, Top + 2 * Pitch, LinkWidth, Height));

    // Only the link labels are filtered, which is why eventFilter can cast any watched object to
    // QLabel.
    for (QLabel* link : {LabelMail, LabelWebKN, LabelDownload})
        link->installEventFilter(this);
}

void TFrame1::LabelMailClick() {
    ShellOpen("mailto:" + LabelMail->text());
}

void TFrame1::LabelWebClick(QLabel* sender) {
    ShellOpen(sender->text());
}

bool TFrame1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* label = static_cast<QLabel*>(watched);
        Application::Guard([this, label] {
            if (label == LabelMail)
                LabelMailClick();
            else
                LabelWebClick(label);
        });
        // The release is consumed, so the label itself never sees it.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

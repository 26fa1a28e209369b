/*
 * Builds a fixed 400 by 550 menu form with ten rows, each a digit panel and a text panel. A click
 * on either panel goes through FormKeyPress as that row's digit, so clicks and typed keys take the
 * same path into PressMenuKey and the nine entry actions.
 */
#include "windowbase/P00_menubase.h"

#include "ui/MenuKeys.h"
#include "ui/TPanel.h"

TFormMenuBase* FormMenuBase = nullptr;

namespace {

const QColor Navy(0x00, 0x00, 0x80);
const QColor SkyBlue(0xA6, 0xCA, 0xF0);

TPanel* MenuPanel(QWidget* parent, const QString& caption, int tag, QRect geometry, int fontSize) {
    auto* panel = new TPanel(parent);
    panel->SetCaption(caption);
    panel->SetTag(tag);
    panel->SetColor(SkyBlue);
    panel->SetFontColor(Navy);
    panel->SetFontSize(fontSize);
    panel->SetBevelOuter(TPanel::Bevel::Raised);
    panel->setGeometry(geometry);
    return panel;
}

} // namespace

TFormMenuBase::TFormMenuBase(QWidget* parent) : TForm(parent) {
    setWindowTitle("FormMenuBase");
    SetFixedClientSize(400, 550);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Navy);
    setPalette(palette);

    // Ten rows of 41 pixels with 10 between them, the exit row last.
    constexpr int Left = 24, Top = 20, Pitch = 51, Gap = 10;
    for (int i = 0; i < 10; ++i) {
        // Rows 1 to 9 come first on screen and row 0, the exit, sits at the bottom: i = 9 gives
        // row 0 at y = 20 + 9 * 51 = 479.
        const int row = i < 9 ? i + 1 : 0;
        const int y = Top + i * Pitch;
        // The tag equals the row number, so DigitKey on either panel of a row yields that row's
        // digit character.
        number_[row] = MenuPanel(this, QString::number(row), row, QRect(Left, y, 41, 41), 14);
        text_[row] = MenuPanel(this, row ? "X" : "Izlaz - povratak ( Esc )", row,
                               QRect(Left + 41 + Gap, y, 300, 41), 11);
        for (TPanel* panel : {number_[row], text_[row]})
            panel->OnClick = [this](TPanel* sender) { PanelClick(sender); };
    }
    Panel1 = number_[1], Panel2 = number_[2], Panel3 = number_[3], Panel4 = number_[4], Panel5 = number_[5];
    // The ninth digit panel is named Panel10 and the ninth text panel Panel9R; the exit row's two
    // are Panel12 and Panel13.
    Panel6 = number_[6], Panel7 = number_[7], Panel8 = number_[8], Panel10 = number_[9], Panel12 = number_[0];
    Panel1R = text_[1], Panel2R = text_[2], Panel3R = text_[3], Panel4R = text_[4], Panel5R = text_[5];
    Panel6R = text_[6], Panel7R = text_[7], Panel8R = text_[8], Panel9R = text_[9], Panel13 = text_[0];
}

void TFormMenuBase::SetMenuTitle(QWidget* control, const QString& text) {
    // A TPanel gets the text as its caption, the form itself as its window title, and any other
    // widget as its own title.
    if (auto* panel = qobject_cast<TPanel*>(control))
        panel->SetCaption(text);
    else if (control == this)
        setWindowTitle(text);
    else
        control->setWindowTitle(text);
}

void TFormMenuBase::PanelClick(TPanel* sender) {
    char key = sender->DigitKey();
    FormKeyPress(key);
}

void TFormMenuBase::FormKeyPress(char& key) {
    PressMenuKey(*this, key,
                 {[this] { EntryAction1(); }, [this] { EntryAction2(); }, [this] { EntryAction3(); },
                  [this] { EntryAction4(); }, [this] { EntryAction5(); }, [this] { EntryAction6(); },
                  [this] { EntryAction7(); }, [this] { EntryAction8(); }, [this] { EntryAction9(); }});
}

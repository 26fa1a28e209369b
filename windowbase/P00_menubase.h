#pragma once

#include "ui/TForm.h"

class TPanel;

// The one design of the four service menus: nine numbered entries and an exit row, driven by
// digit keys, Esc or clicks. A derived menu sets its title and the captions of the rows it
// uses, and overrides their entry actions; a row left at "X" does nothing.
class TFormMenuBase : public TForm {
    Q_OBJECT
public:
    explicit TFormMenuBase(QWidget* parent = nullptr);

    void SetMenuTitle(QWidget* control, const QString& text);
    void PanelClick(TPanel* sender);
    // The menu dispatch; public so that the main program and tests can drive it as a key would.
    void FormKeyPress(char& key) override;

    // Number panels (Panel1..Panel8, Panel10 for row 9, Panel12 for the exit row) and text
    // panels (Panel1R..Panel9R, Panel13 for the exit row).
    TPanel *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *Panel6, *Panel7, *Panel8, *Panel10, *Panel12;
    TPanel *Panel1R, *Panel2R, *Panel3R, *Panel4R, *Panel5R, *Panel6R, *Panel7R, *Panel8R, *Panel9R, *Panel13;

    // Row r's number panel (r = 1..9, 0 for the exit row) and text panel.
    TPanel* NumberPanel(int row) const { return number_[row]; }
    TPanel* TextPanel(int row) const { return text_[row]; }

protected:
    virtual void EntryAction1() {}
    virtual void EntryAction2() {}
    virtual void EntryAction3() {}
    virtual void EntryAction4() {}
    virtual void EntryAction5() {}
    virtual void EntryAction6() {}
    virtual void EntryAction7() {}
    virtual void EntryAction8() {}
    virtual void EntryAction9() {}

private:
    TPanel* number_[10];
    TPanel* text_[10];
};

extern TFormMenuBase* FormMenuBase;

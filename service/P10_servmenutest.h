#pragma once

#include "windowbase/P00_menubase.h"

// The test menu: the technician checks the printer's parts one at a time (link and display,
// display text, both paper feeds, cutter, drawer, status bytes) and reads the whole fiscal
// memory into a text file.
class TFormServMenuTest : public TFormMenuBase {
    Q_OBJECT
public:
    explicit TFormServMenuTest(QWidget* parent = nullptr);

protected:
    void EntryAction1() override;
    void EntryAction2() override;
    void EntryAction3() override;
    void EntryAction4() override;
    void EntryAction5() override;
    void EntryAction6() override;
    void EntryAction7() override;
    void EntryAction9() override;

private:
    static void DumpFiscalMemory();
};

extern TFormServMenuTest* FormServMenuTest;

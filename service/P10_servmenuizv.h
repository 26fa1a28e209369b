#pragma once

#include "windowbase/P00_menubase.h"

#include <functional>

// The reports menu: the printer prints its interim (X), daily closing (Z), periodic and
// articles-sold reports. A failed report is shown in an error box and the menu stays open.
class TFormServMenuIzv : public TFormMenuBase {
    Q_OBJECT
public:
    explicit TFormServMenuIzv(QWidget* parent = nullptr);

protected:
    void EntryAction1() override;
    void EntryAction2() override;
    void EntryAction3() override;
    void EntryAction4() override;

private:
    static void Report(const std::function<void()>& print);
};

extern TFormServMenuIzv* FormServMenuIzv;

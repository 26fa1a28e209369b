#include "fiscal/P11_porezi.h"

#include "commands/P00_fp.h"
#include "ui/Application.h"
#include "ui/PrinterTextValidator.h"
#include "ui/TLabeledEdit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

TFormPorezi* FormPorezi = nullptr;

TFormPorezi::TFormPorezi(QWidget* parent) : TForm(parent) {
    setWindowTitle("Porezi");
    GroupPoreziDozvoljeni = new QGroupBox("Porezi      Stope", this);
    GroupPoreziDozvoljeni->setObjectName("GroupPoreziDozvoljeni");
    BuildTaxGroupRows(GroupPoreziDozvoljeni, masks_, rates_);
    for (TLabeledEdit* rate : rates_)
        AcceptPrinterTextOnly(rate->Edit());
    CheckBoxMask0 = masks_[0], CheckBoxMask1 = masks_[1], CheckBoxMask2 = masks_[2];
    CheckBoxMask3 = masks_[3], CheckBoxMask4 = masks_[4], CheckBoxMask5 = masks_[5];
    CheckBoxMask6 = masks_[6], CheckBoxMask7 = masks_[7], CheckBoxMask8 = masks_[8];
    LEditProc0 = rates_[0], LEditProc1 = rates_[1], LEditProc2 = rates_[2];
    LEditProc3 = rates_[3], LEditProc4 = rates_[4], LEditProc5 = rates_[5];
    LEditProc6 = rates_[6], LEditProc7 = rates_[7], LEditProc8 = rates_[8];

    ButtonProcitaj = new QPushButton("Pročitaj", this);
    ButtonProcitaj->setObjectName("ButtonProcitaj");
    ButtonUpisi = new QPushButton("Upiši u FP", this);
    ButtonUpisi->setObjectName("ButtonUpisi");
    for (QPushButton* button : {ButtonProcitaj, ButtonUpisi}) {
        button->setAutoDefault(false);
        button->setMinimumHeight(30);
    }
    connect(ButtonProcitaj, &QPushButton::clicked, this,
            [this] { Application::Guard([this] { ButtonProcitajClick(); }); });
    connect(ButtonUpisi, &QPushButton::clicked, this,
            [this] { Application::Guard([this] { ButtonUpisiClick(); }); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(ButtonProcitaj);
    buttons->addWidget(ButtonUpisi);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(GroupPoreziDozvoljeni);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::string TFormPorezi::WriteData() const {
    std::string data = "02,";
    for (const QCheckBox* mask : masks_)
        data += mask->isChecked() ? '1' : '0';
    for (const TLabeledEdit* rate : rates_)
        data += "," + PrinterBytesOf(rate->Text());
    return data;
}

void TFormPorezi::FormShow() {
    ReadTaxGroups(FormFP->Record(), masks_, rates_);
    CheckBoxMask0->setFocus();
}

void TFormPorezi::FormKeyDown(int& key, Qt::KeyboardModifiers /*modifiers*/) {
    if (key == Qt::Key_Escape) {
        key = 0;
        Close();
    }
}

void TFormPorezi::ButtonProcitajClick() {
    ReadTaxGroups(FormFP->Record(), masks_, rates_);
}

void TFormPorezi::ButtonUpisiClick() {
    // No message and no look at the result: reading back shows what the printer holds.
    FormFP->Record().SendCommand(83, WriteData());
}

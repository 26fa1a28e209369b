#pragma once

#include "commands/CommandsFixture.h"
#include "commands/InTemporaryDirectory.h"
#include "windowbase/Recording.h"

#include "fiscal/P10_fiskalizacija.h"
#include "fiscal/P10_ibfmfmnumber.h"
#include "fiscal/P10_pib.h"
#include "fiscal/P10_servmenufisk.h"
#include "fiscal/P11_porezi.h"
#include "fiscal/P11_vreme.h"
#include "fiscal/P11_zaglavlja.h"
#include "ui/TLabeledEdit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <algorithm>
#include <filesystem>

// The fiscalization windows over the simulated printer, each created as the program creates it
// and reachable through its global. The command layer below is a virtual base, so a fixture may
// bring the windows of several layers together over one printer.
class FiscalTest : public virtual CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        CreateFiscalWindows();
    }
    void TearDown() override {
        DestroyFiscalWindows();
        CommandsTest::TearDown();
    }

    void CreateFiscalWindows() {
        // The record watches the session from its first exchange, as the program starts it.
        WindowRecord();
        pib = std::make_unique<TFormPib>();
        FormPib = pib.get();
        fiskalizacija = std::make_unique<TFormFiskalizacija>();
        FormFiskalizacija = fiskalizacija.get();
        vreme = std::make_unique<TFormVreme>();
        FormVreme = vreme.get();
        zaglavlja = std::make_unique<TFormZaglavlja>();
        FormZaglavlja = zaglavlja.get();
        ibfm = std::make_unique<TFormIbfmFPNumber>();
        FormIbfmFPNumber = ibfm.get();
        menu = std::make_unique<TFormServMenuFisk>();
        FormServMenuFisk = menu.get();
        porezi = std::make_unique<TFormPorezi>();
        FormPorezi = porezi.get();
    }
    void DestroyFiscalWindows() {
        FormPib = nullptr;
        FormFiskalizacija = nullptr;
        FormVreme = nullptr;
        FormZaglavlja = nullptr;
        FormIbfmFPNumber = nullptr;
        FormServMenuFisk = nullptr;
        FormPorezi = nullptr;
        porezi.reset();
        menu.reset();
        ibfm.reset();
        zaglavlja.reset();
        vreme.reset();
        fiskalizacija.reset();
        pib.reset();
    }

    // Runs an action as Qt would: a failure that escapes it goes to the error box.
    static void AsFromQt(const std::function<void()>& action) { Application::Guard(action); }

    std::unique_ptr<TFormPib> pib;
    std::unique_ptr<TFormFiskalizacija> fiskalizacija;
    std::unique_ptr<TFormVreme> vreme;
    std::unique_ptr<TFormZaglavlja> zaglavlja;
    std::unique_ptr<TFormIbfmFPNumber> ibfm;
    std::unique_ptr<TFormServMenuFisk> menu;
    std::unique_ptr<TFormPorezi> porezi;
};

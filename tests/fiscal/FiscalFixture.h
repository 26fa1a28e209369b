#pragma once

#include "commands/CommandsFixture.h"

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
#include <fstream>
#include <sstream>
#include <unistd.h>

// The fiscalization windows over the simulated printer, each created as the program creates it
// and reachable through its global.
class FiscalTest : public CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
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
    void TearDown() override {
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
        CommandsTest::TearDown();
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

// Makes a fresh directory the current one while it lives, inside a fresh outer directory, so a
// test can tell whether anything was written beside or above it.
class InTemporaryDirectory {
public:
    InTemporaryDirectory()
        : outer_(std::filesystem::temp_directory_path() / ("danovik-fiscal-" + std::to_string(::getpid()))),
          inner_(outer_ / "work"), previous_(std::filesystem::current_path()) {
        std::filesystem::remove_all(outer_);
        std::filesystem::create_directories(inner_);
        std::filesystem::current_path(inner_);
    }
    ~InTemporaryDirectory() {
        std::filesystem::current_path(previous_);
        std::filesystem::permissions(inner_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(outer_);
    }
    InTemporaryDirectory(const InTemporaryDirectory&) = delete;
    InTemporaryDirectory& operator=(const InTemporaryDirectory&) = delete;

    const std::filesystem::path& Outer() const { return outer_; }
    const std::filesystem::path& Path() const { return inner_; }

    // The names of the entries of a directory, sorted.
    static std::vector<std::string> Entries(const std::filesystem::path& directory) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Contents(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    std::filesystem::path outer_;
    std::filesystem::path inner_;
    std::filesystem::path previous_;
};

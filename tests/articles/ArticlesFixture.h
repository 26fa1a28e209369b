#pragma once

#include "commands/CommandsFixture.h"

#include "articles/P10_servart.h"
#include "articles/P10_servinputplu.h"
#include "articles/P10_servmenuart.h"
#include "commands/LongWork.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sim {
inline void PrintTo(const Article& a, std::ostream* os) {
    *os << "{group " << std::hex << int(a.Group) << std::dec << ", " << a.Price << ", \"" << a.Name
        << "\", sold " << a.Sold << "}";
}
} // namespace sim

// The article windows over the simulated printer, each created as the program creates it and
// reachable through its global.
class ArticlesTest : public CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        plu = std::make_unique<TFormServInputPLU>();
        FormServInputPLU = plu.get();
        fill = std::make_unique<TFormServArt>();
        FormServArt = fill.get();
        menu = std::make_unique<TFormServMenuArt>();
        FormServMenuArt = menu.get();
    }
    void TearDown() override {
        FormServMenuArt = nullptr;
        FormServArt = nullptr;
        FormServInputPLU = nullptr;
        menu.reset();
        fill.reset();
        plu.reset();
        CommandsTest::TearDown();
    }

    using Sent = Sends;
    using Table = std::map<int, sim::Article>;

    static sim::Article TestArticle(int number) {
        return {0xC0, "1.00", "Artikal " + std::to_string(number), 0};
    }
    static Table TableOf(const std::vector<int>& numbers) {
        Table table;
        for (int n : numbers)
            table[n] = TestArticle(n);
        return table;
    }
    void HoldArticles(const Table& table) {
        printer.WithModel([&](sim::PrinterModel& m) { m.State().Articles = table; });
    }
    Table PrinterArticles() {
        return printer.WithModel([](sim::PrinterModel& m) { return m.State().Articles; });
    }

    void PressMenuKey(char key) { menu->FormKeyPress(key); }

    // Presses the progress window's stop button as soon as the printer has run `requests`
    // requests; sentAtCancel then holds how many it had run at that moment.
    void CancelAfter(size_t requests) {
        cancelWatch.setInterval(2);
        QObject::connect(&cancelWatch, &QTimer::timeout, [this, requests] {
            TFormProgress* window = LongWork::Window();
            if (window == nullptr || sentAtCancel > 0 || printer.Requests().size() < requests)
                return;
            sentAtCancel = printer.Requests().size();
            ClickWidget(window->ButtonCancel);
        });
        cancelWatch.start();
    }
    QTimer cancelWatch;
    size_t sentAtCancel = 0;

    std::unique_ptr<TFormServInputPLU> plu;
    std::unique_ptr<TFormServArt> fill;
    std::unique_ptr<TFormServMenuArt> menu;
};

// A fresh directory is the current one while this lives; the previous one comes back after.
class InTemporaryDirectory {
public:
    InTemporaryDirectory()
        : path_(std::filesystem::temp_directory_path() / ("danovik-articles-" + std::to_string(::getpid()))),
          previous_(std::filesystem::current_path()) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~InTemporaryDirectory() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    InTemporaryDirectory(const InTemporaryDirectory&) = delete;
    InTemporaryDirectory& operator=(const InTemporaryDirectory&) = delete;

    // The names of the files in it, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

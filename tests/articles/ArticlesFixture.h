#pragma once

#include "commands/CommandsFixture.h"
#include "commands/InTemporaryDirectory.h"
#include "windowbase/Recording.h"

#include "articles/P10_servart.h"
#include "articles/P10_servinputplu.h"
#include "articles/P10_servmenuart.h"
#include "commands/LongWork.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sim {
inline void PrintTo(const Article& a, std::ostream* os) {
    *os << "{group " << std::hex << int(a.Group) << std::dec << ", " << a.Price << ", \"" << a.Name
        << "\", sold " << a.Sold << "}";
}
} // namespace sim

// The article windows over the simulated printer, each created as the program creates it and
// reachable through its global. The command layer below is a virtual base, so a fixture may bring
// the windows of several layers together over one printer.
class ArticlesTest : public virtual CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        CreateArticleWindows();
    }
    void TearDown() override {
        DestroyArticleWindows();
        CommandsTest::TearDown();
    }

    void CreateArticleWindows() {
        // The record watches the session from its first exchange, as the program starts it.
        WindowRecord();
        plu = std::make_unique<TFormServInputPLU>();
        FormServInputPLU = plu.get();
        fill = std::make_unique<TFormServArt>();
        FormServArt = fill.get();
        menu = std::make_unique<TFormServMenuArt>();
        FormServMenuArt = menu.get();
    }
    void DestroyArticleWindows() {
        FormServMenuArt = nullptr;
        FormServArt = nullptr;
        FormServInputPLU = nullptr;
        menu.reset();
        fill.reset();
        plu.reset();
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
        // At full speed the simulator can answer a thousand articles before the progress window
        // first handles events (every 40 ms); at a line's pace the work lasts long enough to be
        // seen and stopped.
        printer.SetBaudRate(115200);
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

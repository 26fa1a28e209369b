// Renders every window of the program, shown as at run time on the simulated printer, into
// <build folder>/png, so that their look can be checked by eye. With DANOVIK_DOCS_PICTURES set to
// a folder (docs/), the README's pictures are made there too, so they show the windows as they are.
#include "ui/UiTestFixture.h"

#include "app/Startup.h"
#include "app/Windows.h"
#include "commands/LongWork.h"
#include "commands/P00_msgform.h"
#include "fiscal/P10_fiskalizacija.h"
#include "fiscal/P10_ibfmfmnumber.h"
#include "fiscal/P10_pib.h"
#include "fiscal/P10_servmenufisk.h"
#include "fiscal/P11_porezi.h"
#include "fiscal/P11_vreme.h"
#include "fiscal/P11_zaglavlja.h"
#include "service/P10_servmenutest.h"
#include "shell/P00_comsetup.h"
#include "shell/P00_main.h"
#include "sim/PtyPrinter.h"
#include "support/RecordingDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTimer>

#include <set>
#include <utility>

namespace {

QString PictureFolder() {
    const QString folder = QCoreApplication::applicationDirPath() + "/../png";
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

// Shows the window modally and saves its picture; true when a picture of its size was saved
// that shows more than a plain fill.
bool Render(TForm* form, const QString& file) {
    bool saved = false;
    OnNextModal([&](QWidget* active) {
        const QImage picture = form->grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3)
                colours.insert(picture.pixel(x, y));
        saved = picture.size() == form->size() && colours.size() > 2 && picture.save(file);
        if (active != nullptr && active != form)
            static_cast<TForm*>(active)->Close();
        form->Close();
    });
    form->ShowModal();
    return saved;
}

class RenderWindowsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        CreateWindows();
        FormMsg->SetMutexName(ProcessOwnName("DanovikTestMsg"));
        FormMainDanovik->ComPortFiskal.Port = printer.DevicePath();
    }
    void TearDown() override {
        DestroyWindows();
        UiTest::TearDown();
    }
    sim::PtyPrinter printer;
    RecordingDialogs dialogs;
};

TEST_F(RenderWindowsTest, EveryWindowRendersToAPicture) {
    const QString folder = PictureFolder();
    for (TForm* form : CreatedWindows()) {
        const QString name = form->metaObject()->className();
        EXPECT_TRUE(Render(form, folder + "/" + name + ".png")) << name.toStdString();
    }
    TComSetupFrm setup;
    setup.LoadSettings(FormMainDanovik->ComPortFiskal);
    EXPECT_TRUE(Render(&setup, folder + "/TComSetupFrm.png"));
}

// The progress window as the fiscal-memory dump shows it, caught a few seconds in on a printer
// at 19200 baud, and then stopped.
TEST_F(RenderWindowsTest, TheDumpsProgressWindowRendersToAPicture) {
    const QString file = PictureFolder() + "/TFormProgress.png";
    printer.SetBaudRate(19200);
    bool saved = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TFormProgress* window = LongWork::Window();
        if (saved || window == nullptr || printer.Requests().size() < 25)
            return;
        const QImage picture = window->grab().toImage();
        saved = !picture.isNull() && picture.save(file);
        ClickWidget(window->ButtonCancel);
    });
    watch.start();
    char key = '9';
    FormServMenuTest->FormKeyPress(key);
    EXPECT_TRUE(saved);
    ASSERT_FALSE(dialogs.Boxes().empty());
    EXPECT_EQ(dialogs.Boxes().back().text, "Citanje je prekinuto.\nFile nije upisan.");
    const QString docs = qEnvironmentVariable("DANOVIK_DOCS_PICTURES");
    if (saved && !docs.isEmpty()) {
        QFile::remove(docs + "/dump-progress.png");
        EXPECT_TRUE(QFile::copy(file, docs + "/dump-progress.png"));
    }
}

// With DANOVIK_DOCS_PICTURES naming a folder (the README's docs/), the pictures of the README are
// made again from the windows as they are; the dump's progress is made by the test above.
TEST_F(RenderWindowsTest, TheReadmePicturesWhenAsked) {
    const QString docs = qEnvironmentVariable("DANOVIK_DOCS_PICTURES");
    if (docs.isEmpty())
        GTEST_SKIP() << "DANOVIK_DOCS_PICTURES names no folder";
    EXPECT_TRUE(Render(FormMainDanovik, docs + "/main-window.png"));
    TComSetupFrm setup;
    setup.LoadSettings(FormMainDanovik->ComPortFiskal);
    EXPECT_TRUE(Render(&setup, docs + "/port-setup.png"));
    // The windows of putting a printer into service, in the order the README walks through them.
    const std::pair<TForm*, const char*> steps[] = {
        {FormServMenuFisk, "fiscal-menu.png"}, {FormVreme, "clock.png"},
        {FormIbfmFPNumber, "ibfm.png"},        {FormPib, "pib.png"},
        {FormPorezi, "tax-rates.png"},         {FormZaglavlja, "headers.png"},
        {FormFiskalizacija, "fiscalize.png"},  {FormServMenuTest, "test-menu.png"},
    };
    for (const auto& [form, file] : steps)
        EXPECT_TRUE(Render(form, docs + "/" + file)) << file;
}

} // namespace

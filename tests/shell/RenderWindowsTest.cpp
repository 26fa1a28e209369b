// Renders every window of the program, shown as at run time on the simulated printer, into
// <build folder>/png, so that their look can be checked by eye. With DANOVIK_DOCS_PICTURES set to
// a folder (docs/), the README's pictures are made there too, so they show the windows as they are.
#include "ui/UiTestFixture.h"

#include "app/Startup.h"
#include "shell/P00_comsetup.h"
#include "shell/P00_main.h"
#include "sim/PtyPrinter.h"
#include "ui/RecordingDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <set>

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

TEST_F(RenderWindowsTest, TheReadmePicturesWhenAsked) {
    const QString docs = qEnvironmentVariable("DANOVIK_DOCS_PICTURES");
    if (docs.isEmpty())
        GTEST_SKIP() << "DANOVIK_DOCS_PICTURES names no folder";
    EXPECT_TRUE(Render(FormMainDanovik, docs + "/main-window.png"));
    TComSetupFrm setup;
    setup.LoadSettings(FormMainDanovik->ComPortFiskal);
    EXPECT_TRUE(Render(&setup, docs + "/port-setup.png"));
}

} // namespace

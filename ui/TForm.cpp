#include "ui/TForm.h"

#include "base/Exception.h"
#include "ui/Application.h"
#include "ui/EventPump.h"

#include <QApplication>
#include <QChildEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <utility>

namespace {

constexpr char kEsc = 27;
constexpr char kEnter = 13;
constexpr char kBackspace = 8;
constexpr int ActivationRetryMs = 20;

// The character a key types, as the form handlers see it; false for keys that type none.
bool CharacterOf(const QKeyEvent& event, char& key) {
    switch (event.key()) {
    case Qt::Key_Escape:
        key = kEsc;
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = kEnter;
        return true;
    case Qt::Key_Backspace:
        key = kBackspace;
        return true;
    default:
        break;
    }
    const QString text = event.text();
    if (text.size() != 1 || text[0].unicode() == 0 || text[0].unicode() == 0x7F || text[0].unicode() > 0xFF)
        return false;
    key = static_cast<char>(text[0].unicode());
    return true;
}

// The key event a changed character stands for.
QKeyEvent EventOfCharacter(const QKeyEvent& original, char key) {
    const QChar character(static_cast<unsigned char>(key));
    int qtKey = character.toUpper().unicode();
    switch (key) {
    case kEsc:
        qtKey = Qt::Key_Escape;
        break;
    case kEnter:
        qtKey = Qt::Key_Return;
        break;
    case kBackspace:
        qtKey = Qt::Key_Backspace;
        break;
    case '\t':
        qtKey = Qt::Key_Tab;
        break;
    default:
        break;
    }
    return QKeyEvent(QEvent::KeyPress, qtKey, original.modifiers(), QString(character),
                     original.isAutoRepeat());
}

} // namespace

TForm::TForm(QWidget* parent) : QDialog(parent) {
    Watch(this);
}

TForm::~TForm() = default;

int TForm::ShowModal() {
    if (Application::Terminated())
        return mrCancel;
    if (isVisible())
        throw Exception("Cannot make a visible window modal");
    const QPointer<TForm> self(this);
    const QPointer<QWidget> previous = QApplication::activeWindow();
    const bool wasShowModal = testAttribute(Qt::WA_ShowModal);
    setAttribute(Qt::WA_ShowModal, true);
    show();
    if (isVisible() && !Application::Terminated()) {
        BringToFront();
        QEventLoop loop;
        loop_ = &loop;
        loop.exec(QEventLoop::DialogExec);
        if (self == nullptr)
            return mrCancel;
        loop_ = nullptr;
    }
    // Still up only when the program was asked to end while the form was open.
    hide();
    setAttribute(Qt::WA_ShowModal, wasShowModal);
    if (previous != nullptr && previous->isVisible() && !Application::Terminated())
        previous->activateWindow();
    return modalResult_;
}

void TForm::SetModalResult(int result) {
    modalResult_ = result;
    if (result != mrNone && showing_)
        done(result);
}

void TForm::Close() {
    if (showing_)
        done(modalResult_ != mrNone ? modalResult_ : mrCancel);
}

void TForm::SetFixedClientSize(int width, int height) {
    setFixedSize(width, height);
}

void TForm::CenterOnScreen() {
    const QScreen* where = screen();
    if (where == nullptr)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(where->availableGeometry().center());
    move(frame.topLeft());
}

void TForm::BringToFront() {
    raise();
    activateWindow();
}

void TForm::done(int result) {
    if (result != mrNone)
        modalResult_ = result;
    else if (modalResult_ == mrNone)
        modalResult_ = mrCancel;
    if (inShowEvent_)
        return;
    QDialog::done(modalResult_);
}

void TForm::setVisible(bool visible) {
    if (!visible && showing_) {
        showing_ = false;
        if (modalResult_ == mrNone)
            modalResult_ = mrCancel;
        Application::Guard([this] { FormClose(); });
    }
    QDialog::setVisible(visible);
    if (visible && showing_ && modalResult_ != mrNone) {
        // Closed from FormShow: it closes as soon as it is up.
        hide();
    }
    if (!visible && loop_ != nullptr)
        loop_->exit();
}

void TForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    showing_ = true;
    firstActivation_ = true;
    modalResult_ = mrNone;
    inShowEvent_ = true;
    Application::Guard([this] { FormShow(); });
    inShowEvent_ = false;
    if (centerOnScreen_)
        CenterOnScreen();
}

void TForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        Activated();
}

void TForm::Activated() {
    if (!isActiveWindow() || !showing_ || inActivate_)
        return;
    // An activation handler may talk to the printer; while an exchange waits it runs afterwards.
    if (EventPump::Waiting()) {
        QTimer::singleShot(ActivationRetryMs, this, [this] { Activated(); });
        return;
    }
    // A box opened by the handler hands the activation back when it closes; that is no new activation.
    const bool first = std::exchange(firstActivation_, false);
    inActivate_ = true;
    Application::Guard([this, first] { FormActivate(first); });
    inActivate_ = false;
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // Skips QDialog's own Esc (reject) and Enter (default button): the form's handlers decide.
    QWidget::keyPressEvent(event);
}

void TForm::Watch(QObject* object) {
    object->installEventFilter(this);
    for (QObject* child : object->children())
        Watch(child);
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded)
        Watch(static_cast<QChildEvent*>(event)->child());
    else if (event->type() == QEvent::KeyPress)
        return PreviewKey(watched, static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

// Qt hands a key the focused control leaves alone on to each parent in turn, and every one of them
// passes this filter. So the form previews the key once, where it arrives, and then delivers it to that
// control itself; the copy it delivers passes the filter untouched.
bool TForm::PreviewKey(QObject* receiver, QKeyEvent* event) {
    if (event == forwarding_ || !receiver->isWidgetType() ||
        static_cast<QWidget*>(receiver)->window() != this)
        return false;
    if (escapeCloses_ && event->key() == Qt::Key_Escape) {
        Close();
        event->accept();
        return true;
    }
    const QPointer<QObject> target(receiver);
    int qtKey = event->key();
    char key = 0;
    const bool types = CharacterOf(*event, key);
    const char typed = key;
    const bool completed = Application::Guard([&] {
        FormKeyDown(qtKey, event->modifiers());
        if (qtKey != 0 && types)
            FormKeyPress(key);
    });
    const bool consumed = !completed || qtKey == 0 || (types && key == 0);
    if (!consumed && target != nullptr) {
        if (types && key != typed) {
            QKeyEvent changed = EventOfCharacter(*event, key);
            Forward(target, &changed);
        } else if (qtKey != event->key()) {
            QKeyEvent changed(QEvent::KeyPress, qtKey, event->modifiers());
            Forward(target, &changed);
        } else {
            Forward(target, event);
        }
    }
    event->accept();
    return true;
}

void TForm::Forward(QObject* receiver, QKeyEvent* event) {
    const QPointer<TForm> self(this);
    const QKeyEvent* outer = std::exchange(forwarding_, event);
    QCoreApplication::sendEvent(receiver, event);
    if (self != nullptr)
        forwarding_ = outer;
}

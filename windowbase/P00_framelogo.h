#pragma once

#include <QFrame>

class QLabel;
class TPanel;

// The contact block of the main window: the maker's mail address and two web addresses, each a
// link that the desktop opens.
class TFrame1 : public QFrame {
    Q_OBJECT
public:
    explicit TFrame1(QWidget* parent = nullptr);

    // Starts a message to the mail address in the user's mail program.
    void LabelMailClick();
    // Opens the clicked label's own address in the user's browser.
    void LabelWebClick(QLabel* sender);

    TPanel* Panel13;
    QLabel *Label3, *LabelMail;
    QLabel *Label2, *LabelWebKN;
    QLabel *Label4, *LabelDownload;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

#pragma once

#include <QWidget>

#include <functional>

// A bevelled panel with a caption that acts on a click; the menus are made of them.
class TPanel : public QWidget {
    Q_OBJECT

public:
    enum class Bevel { None, Raised, Lowered };

    explicit TPanel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    // The digit key a click on a menu panel stands for: '0' plus the low byte of the Tag.
    char DigitKey() const { return static_cast<char>('0' + (tag_ & 0xFF)); }

    Bevel BevelOuter() const { return outer_; }
    void SetBevelOuter(Bevel bevel);
    Bevel BevelInner() const { return inner_; }
    void SetBevelInner(Bevel bevel);
    QColor Color() const;
    void SetColor(const QColor& color);
    QColor FontColor() const;
    void SetFontColor(const QColor& color);
    void SetFontSize(int points);
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);

    // What a click with the left button does: runs OnClick, inside the error guard.
    void Click();

    std::function<void(TPanel*)> OnClick;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int BevelWidth() const;

    QString caption_;
    int tag_ = 0;
    Bevel outer_ = Bevel::Raised;
    Bevel inner_ = Bevel::None;
    Qt::Alignment alignment_ = Qt::AlignCenter;
    bool pressed_ = false;
};

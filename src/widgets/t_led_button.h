#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "widgets/colors.h"
#include "widgets/control_models.h"

namespace ondalis {

// Push-on/push-off button with an LED on its face. Every mouse press, whatever the button,
// flips Down and then fires wentDown or wentUp; every release fires clicked. Down and LedOn
// are independent: the handlers decide whether the LED follows the button.
class TLedButton : public QWidget {
    Q_OBJECT
public:
    enum class LedShape { Rectangle, Round };
    struct Settings {
        QString caption{};   // face text while up
        QString caption1{};  // face text while down
        QColor colLed = colors::kLime;
        LedShape ledShape = LedShape::Rectangle;
        QFont font;
        QColor colFace = colors::kBtnFace;
        QColor colText = colors::kWindowText;  // text on a lit LED or on the face
    };

    explicit TLedButton(const Settings& settings, QWidget* parent = nullptr);

    // From code these only redraw and fire nothing.
    bool down() const { return model_.down(); }
    void setDown(bool down);
    bool ledOn() const { return model_.ledOn(); }
    void setLedOn(bool on);

    // A click made from code as the mouse makes one: the press, then the release, with every
    // event they fire.
    void click();

    const Settings& settings() const { return settings_; }
    QString faceText() const { return down() ? settings_.caption1 : settings_.caption; }

    QSize sizeHint() const override { return {60, 25}; }

signals:
    void wentDown();
    void wentUp();
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The second press of a double-click arrives here; it is a press like any other.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void press();
    void downChanged();
    QRect ledRect() const;
    void drawButton(QPainter& p) const;
    void drawLed(QPainter& p) const;
    void drawCaption(QPainter& p) const;

    Settings settings_;
    LedButtonModel model_;
};

}  // namespace ondalis

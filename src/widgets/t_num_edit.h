#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include "widgets/colors.h"
#include "widgets/layout_font.h"
#include "widgets/num_entry.h"
#include "widgets/panel_frame.h"

namespace ondalis {

// Numeric parameter field: a committed value always within range, edited in overwrite mode
// in a fixed-pitch row of N positions. The editing rules live in NumEntry; this class maps
// keys, clicks and focus changes onto it and paints. The font is always fitted to the field.
// Escape is no cancel key: like any other key that writes nothing, it beeps.
class TNumEdit : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        double valueMin = 0, valueMax = 100, value = 0;
        int digits = 1, precision = 7;
        QColor colTxtBack = colors::kWhite;
        QFont font = layoutFont(QStringLiteral("Arial"), 16);
        PanelFrame frame{};
        QColor fontColor = colors::kBlack;          // text, and the block cursor
        QColor bevelDark = colors::kBtnShadow;      // lowered text bevel, top and left
        QColor bevelLight = colors::kBtnHighlight;  // lowered text bevel, bottom and right
    };

    explicit TNumEdit(const Settings& settings, QWidget* parent = nullptr);

    double valueFloat() const { return entry_.valueFloat(); }
    int valueInt() const { return entry_.valueInt(); }
    QString valueText() const { return QString::fromStdString(entry_.valueText()); }
    // What the field shows now: the entry while editing, else valueText right-aligned.
    QString text() const { return QString::fromStdString(entry_.shown()); }
    const NumEntry& entry() const { return entry_; }
    const Settings& settings() const { return settings_; }

    // The position row: the area inside the text bevel, split into N equal cells.
    QRect textArea() const;
    QRect cellRect(int position) const;  // position 1..N
    int positionAt(int x) const;         // 1..N, clamped

    QSize sizeHint() const override;

signals:
    void beeped();  // every refusal beep

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    template <typename Edit>
    void edit(Edit&& step);
    void beep();
    void takeFocusBack();
    void fitFont();

    void drawFrame(QPainter& p) const;
    void drawTextBox(QPainter& p) const;
    void drawCursor(QPainter& p) const;
    void drawCharacters(QPainter& p) const;

    Settings settings_;
    NumEntry entry_;
    QFont fitted_;
    double scaleX_ = 1.0;          // horizontal squeeze so the widest character fits a cell
    bool clickGaveFocus_ = false;  // the press that is arriving only gave the focus
};

}  // namespace ondalis

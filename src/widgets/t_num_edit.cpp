#include "widgets/t_num_edit.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <string_view>

namespace ondalis {

namespace {

constexpr int kMinPixels = 8;
constexpr double kMinSqueeze = 0.7;

constexpr int kTextBevel = 1;    // lowered bevel round the text
constexpr int kTextPadding = 0;  // between the bevel and the position row

double widestDigit(const QFont& font) {
    const QFontMetricsF fm(font);
    double widest = 1;
    for (const char c : std::string_view("0123456789.-")) {
        widest = std::max(widest, fm.horizontalAdvance(QChar(c)));
    }
    return widest;
}

bool isModifierOnly(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
    }
}

}  // namespace

TNumEdit::TNumEdit(const Settings& settings, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      entry_(NumEntry::Settings{settings.valueMin, settings.valueMax, settings.value,
                                settings.digits, settings.precision}) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    fitFont();
}

QSize TNumEdit::sizeHint() const {
    return {65, 26};
}

QRect TNumEdit::textArea() const {
    const int inset = kTextBevel + kTextPadding;
    return settings_.frame.inner(rect()).adjusted(inset, inset, -inset, -inset);
}

QRect TNumEdit::cellRect(int position) const {
    const QRect area = textArea();
    const int n = entry_.length();
    const int p = std::clamp(position, 1, n);
    const int x0 = area.left() + (p - 1) * area.width() / n;
    const int x1 = area.left() + p * area.width() / n;
    return QRect(x0, area.top(), x1 - x0, area.height());
}

int TNumEdit::positionAt(int x) const {
    // The inverse of cellRect, cell edges included.
    const int n = entry_.length();
    for (int p = 1; p < n; ++p) {
        if (x <= cellRect(p).right()) return p;
    }
    return n;
}

void TNumEdit::fitFont() {
    // Sized to fit: no taller than the row, then narrowed until a digit fits its position
    // with at most a moderate sideways squeeze (more would smear the strokes).
    const QRect area = textArea();
    const double pitch = double(std::max(area.width(), 1)) / entry_.length();
    int pixels = std::min(settings_.font.pixelSize() > 0 ? settings_.font.pixelSize() : 16,
                          std::max(area.height(), kMinPixels));
    fitted_ = settings_.font;
    for (;; --pixels) {
        fitted_.setPixelSize(pixels);
        scaleX_ = std::min(1.0, pitch / widestDigit(fitted_));
        if (scaleX_ >= kMinSqueeze || pixels <= kMinPixels) break;
    }
}

void TNumEdit::beep() {
    QApplication::beep();
    emit beeped();
}

template <typename Edit>
void TNumEdit::edit(Edit&& step) {
    const QString oldText = text();
    const double oldValue = valueFloat();
    const int oldCursor = entry_.cursor();
    if (step()) beep();
    if (text() == oldText && valueFloat() == oldValue && entry_.cursor() == oldCursor) return;
    update();
    if (!QAccessible::isActive()) return;
    if (text() != oldText) {
        QAccessibleTextUpdateEvent ev(this, 0, oldText, text());
        QAccessible::updateAccessibility(&ev);
    }
    if (entry_.cursor() != oldCursor) {
        QAccessibleTextCursorEvent ev(this, entry_.cursor() - 1);
        QAccessible::updateAccessibility(&ev);
    }
    if (valueFloat() != oldValue) {
        QAccessibleValueChangeEvent ev(this, valueFloat());
        QAccessible::updateAccessibility(&ev);
    }
}

void TNumEdit::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (isModifierOnly(key)) {
        e->ignore();
        return;
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            edit([&] { return entry_.commitOnEnter(); });
            return;
        case Qt::Key_Backspace:
            edit([&] { return entry_.key(NumEntry::Key::Backspace); });
            return;
        default:
            break;
    }
    const QString t = e->text();
    const bool chord = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!chord && t.size() == 1 && t[0].unicode() < 0x80) {
        const char c = static_cast<char>(t[0].unicode());
        edit([&] { return entry_.key(c); });
    } else {
        edit([&] { return entry_.key(NumEntry::Key::Other); });
    }
}

void TNumEdit::mousePressEvent(QMouseEvent* e) {
    if (clickGaveFocus_) {
        clickGaveFocus_ = false;
        return;
    }
    if (e->button() == Qt::LeftButton) {
        const int position = positionAt(qRound(e->position().x()));
        edit([&] {
            entry_.clickAt(position);
            return false;
        });
    } else if (e->button() == Qt::RightButton) {
        edit([&] { return entry_.rightClick(); });
    }
}

void TNumEdit::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // Qt hands the focus over before delivering the press that asked for it.
    clickGaveFocus_ = e->reason() == Qt::MouseFocusReason;
    update();  // the cursor appears
    // A menu closing hands back a focus that, for the operator, never left the field.
    if (e->reason() == Qt::PopupFocusReason && entry_.editing()) return;
    edit([&] {
        entry_.focusIn();
        return false;
    });
}

void TNumEdit::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    clickGaveFocus_ = false;
    update();  // the cursor goes
    // Another application or a menu taking the focus is not the operator leaving the field.
    const auto reason = e->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    bool refused = false;
    edit([&] {
        refused = !entry_.commitOnLeave();
        return refused;
    });
    if (refused) takeFocusBack();
}

bool TNumEdit::focusNextPrevChild(bool next) {
    // Refuse Tab before the focus moves, so no other control sees it come and go.
    if (hasFocus() && entry_.editing()) {
        bool refused = false;
        edit([&] {
            refused = !entry_.commitOnLeave();
            return refused;
        });
        if (refused) return true;
    }
    const bool moved = QWidget::focusNextPrevChild(next);
    if (hasFocus()) {
        // Nowhere else to go: the field keeps the focus and edits afresh.
        edit([&] {
            entry_.focusIn();
            return false;
        });
    }
    return moved;
}

void TNumEdit::takeFocusBack() {
    // The focus is still moving while focusOutEvent runs; take it back once that is done.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && isEnabled() && !hasFocus()) setFocus(Qt::OtherFocusReason);
    });
}

void TNumEdit::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitFont();
}

void TNumEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawFrame(p);
    drawTextBox(p);
    drawCursor(p);
    drawCharacters(p);
}

void TNumEdit::drawFrame(QPainter& p) const {
    p.save();
    settings_.frame.draw(p, rect());
    p.restore();
}

void TNumEdit::drawTextBox(QPainter& p) const {
    p.save();
    const QRect box = settings_.frame.inner(rect());
    p.fillRect(box, settings_.colTxtBack);
    // Lowered: dark on the top and left, light on the bottom and right.
    p.setPen(settings_.bevelDark);
    p.drawLine(box.topLeft(), box.topRight());
    p.drawLine(box.topLeft(), box.bottomLeft());
    p.setPen(settings_.bevelLight);
    p.drawLine(box.bottomLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomRight());
    p.restore();
}

void TNumEdit::drawCursor(QPainter& p) const {
    if (!hasFocus() || !entry_.editing()) return;
    p.save();
    p.fillRect(cellRect(entry_.cursor()), settings_.fontColor);
    p.restore();
}

void TNumEdit::drawCharacters(QPainter& p) const {
    p.save();
    p.setFont(fitted_);
    p.setClipRect(textArea());
    const QFontMetricsF fm(fitted_);
    const QString shown = text();
    const int n = entry_.length();
    const bool cursorShown = hasFocus() && entry_.editing();
    // Right-aligned: the last character sits in position N.
    for (int i = 0; i < shown.size(); ++i) {
        const int position = n - int(shown.size()) + 1 + i;
        const QChar c = shown[i];
        if (position < 1 || c == QLatin1Char(' ')) continue;
        const QRect cell = cellRect(position);
        const bool underCursor = cursorShown && position == entry_.cursor();
        p.setPen(underCursor ? settings_.colTxtBack : settings_.fontColor);
        p.save();
        p.translate(cell.left() + cell.width() / 2.0,
                    cell.center().y() + fm.capHeight() / 2.0 + 0.5);
        // A wider letter ('E') gets squeezed a little more than the digits.
        const double advance = fm.horizontalAdvance(c);
        p.scale(std::min(scaleX_, cell.width() / advance), 1.0);
        p.drawText(QPointF(-advance / 2.0, 0), QString(c));
        p.restore();
    }
    p.restore();
}

}  // namespace ondalis

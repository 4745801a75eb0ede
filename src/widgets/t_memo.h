#pragma once

#include <QAccessible>
#include <QPlainTextEdit>
#include <QString>
#include <optional>

namespace ondalis {

// Text field the operator can edit and the program replaces with one line at a time, in its
// parent's font, without scroll bars, Tab moving on to the next control.
// Readings come tens of times a second, and a text document is costly to edit and lay out for
// each: a new line is only painted, exactly as the document would paint it, while nothing
// depends on the document holding it. That is while the field has no focus, and while it has
// the focus but the operator left it as the last reading did (the caret after the line, nothing
// selected or composed), where writing would only bring the caret to the new line's end.
// The line goes into the document as soon as the operator does anything with the field (a key,
// a click, the wheel, a drop, its menu, an input method asking) or turns to it, and always
// while assistive technology reads it. What the operator typed before is replaced either way.
class TMemo : public QPlainTextEdit, private QAccessible::ActivationObserver {
    Q_OBJECT
public:
    explicit TMemo(const QString& text, QWidget* parent = nullptr);
    ~TMemo() override;

    // The whole content becomes exactly this line; a line equal to what is shown changes
    // nothing, so an operator's selection survives a reading that repeats. textChanged comes
    // whenever what the field shows changes, also before the document holds it.
    void showLine(const QString& line);
    // What the field shows.
    QString text() const;
    // Whether the document lags behind what is shown.
    bool documentBehind() const { return unwritten_.has_value(); }

protected:
    bool event(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void accessibilityActiveChanged(bool active) override;
    bool caretOnlyFollows() const;
    void catchUp();
    void writeDocument(const QString& line);

    std::optional<QString> unwritten_;
    // The document holds the line writeDocument last put there, unedited since.
    bool holdsReading_ = false;
    bool writing_ = false;
    // Told by the activation observer, as QAccessible::isActive() may not say it everywhere.
    bool assistiveTechnology_ = QAccessible::isActive();
    QObject* control_ = nullptr;
};

}  // namespace ondalis

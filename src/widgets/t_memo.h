#pragma once

#include <QAccessible>
#include <QPlainTextEdit>
#include <QString>
#include <optional>

namespace ondalis {

// Text field the operator can edit and the program replaces with one line at a time, in its
// parent's font, without scroll bars, Tab moving on to the next control.
// Readings come tens of times a second, and a text document is costly to edit and lay out for
// each: while the field has no focus (and no assistive technology reads it) a new line is only
// painted, exactly as the document would paint it, and goes into the document when the
// operator turns to the field. What the operator typed before is replaced either way.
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
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void accessibilityActiveChanged(bool active) override;
    void catchUp();
    void writeDocument(const QString& line);

    std::optional<QString> unwritten_;
};

}  // namespace ondalis

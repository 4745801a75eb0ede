#include "widgets/t_memo.h"

#include <QAccessible>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <limits>
#include <utility>

namespace ondalis {

TMemo::TMemo(const QString& text, QWidget* parent) : QPlainTextEdit(text, parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
    document()->setDocumentMargin(1);
    // Readings are numbers in Latin script, where shaping only costs time.
    QFont f = font();
    f.setStyleStrategy(QFont::PreferNoShaping);
    setFont(f);
    QAccessible::installActivationObserver(this);
}

TMemo::~TMemo() {
    QAccessible::removeActivationObserver(this);
}

void TMemo::showLine(const QString& line) {
    if (line == text()) return;
    if (hasFocus() || QAccessible::isActive()) {
        unwritten_.reset();
        writeDocument(line);
        return;
    }
    unwritten_ = line;
    viewport()->update();
    emit textChanged();
}

QString TMemo::text() const {
    return unwritten_ ? *unwritten_ : toPlainText();
}

void TMemo::paintEvent(QPaintEvent* event) {
    if (!unwritten_) {
        QPlainTextEdit::paintEvent(event);
        return;
    }
    // The document's own lay-out of this one line, scrolled to the top.
    const QTextDocument* doc = document();
    const qreal margin = doc->documentMargin();
    QTextLayout layout(*unwritten_, doc->defaultFont());
    layout.setTextOption(doc->defaultTextOption());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(std::numeric_limits<int>::max());
    line.setPosition(QPointF(margin, margin));
    layout.endLayout();
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Text));
    layout.draw(&p, QPointF(0, 0));
}

void TMemo::focusInEvent(QFocusEvent* event) {
    catchUp();
    QPlainTextEdit::focusInEvent(event);
}

// Assistive technology reads the document.
void TMemo::accessibilityActiveChanged(bool active) {
    if (active) catchUp();
}

// A drop or a scroll works on the document, which must first hold what is shown.
void TMemo::dragEnterEvent(QDragEnterEvent* event) {
    catchUp();
    QPlainTextEdit::dragEnterEvent(event);
}
void TMemo::wheelEvent(QWheelEvent* event) {
    catchUp();
    QPlainTextEdit::wheelEvent(event);
}

void TMemo::catchUp() {
    if (!unwritten_) return;
    writeDocument(*std::exchange(unwritten_, std::nullopt));
}

// Edited in place, a third cheaper than building the document anew, with undo off: readings
// must not pile up an undo history. The edit block and the plain positions keep the cursor
// from laying the old text out only to find where its end is.
void TMemo::writeDocument(const QString& line) {
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    c.beginEditBlock();
    c.setPosition(doc->characterCount() - 1, QTextCursor::KeepAnchor);
    c.insertText(line);
    c.endEditBlock();
    doc->setUndoRedoEnabled(true);
}

}  // namespace ondalis

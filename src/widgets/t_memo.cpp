#include "widgets/t_memo.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QInputMethodQueryEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <limits>
#include <utility>

namespace ondalis {

namespace {

// What an input method may ask about the text itself, rather than about the field.
constexpr Qt::InputMethodQueries kAboutTheText =
    Qt::ImCursorRectangle | Qt::ImFont | Qt::ImCursorPosition | Qt::ImSurroundingText |
    Qt::ImCurrentSelection | Qt::ImMaximumTextLength | Qt::ImAnchorPosition |
    Qt::ImAbsolutePosition | Qt::ImTextBeforeCursor | Qt::ImTextAfterCursor | Qt::ImAnchorRectangle;

}  // namespace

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
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        if (!writing_) holdsReading_ = false;
    });
    // The text control owns the document and blinks the caret on its timer, asking to repaint
    // where the document's caret is; a caret after a line not yet written is elsewhere.
    control_ = document()->parent();
    if (control_) control_->installEventFilter(this);
    QAccessible::installActivationObserver(this);
}

TMemo::~TMemo() {
    QAccessible::removeActivationObserver(this);
}

void TMemo::showLine(const QString& line) {
    if (line == text()) return;
    if (assistiveTechnology_ || QAccessible::isActive() || (hasFocus() && !caretOnlyFollows())) {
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

// Writing a line into a document that holds the last one, with the caret after it and nothing
// selected, composed or scrolled, only replaces the text and brings the caret to its end: the
// paint of a line not yet written draws exactly that.
bool TMemo::caretOnlyFollows() const {
    if (!holdsReading_ || overwriteMode()) return false;
    const QTextDocument* doc = document();
    const QTextCursor caret = textCursor();
    if (caret.hasSelection() || caret.position() != doc->characterCount() - 1) return false;
    if (horizontalScrollBar()->value() != 0 || verticalScrollBar()->value() != 0) return false;
    const QTextLayout* layout = doc->firstBlock().layout();
    return layout && layout->preeditAreaText().isEmpty();
}

void TMemo::paintEvent(QPaintEvent* event) {
    if (!unwritten_) {
        QPlainTextEdit::paintEvent(event);
        return;
    }
    // The document's own lay-out of this one line, scrolled to the top, and with the focus its
    // caret after the line when the blink has it on.
    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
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
    p.setPen(context.palette.text().color());
    layout.draw(&p, QPointF(0, 0));
    const bool caret = !isReadOnly() || (textInteractionFlags() & Qt::TextSelectableByKeyboard);
    if (caret && context.cursorPosition >= 0)
        layout.drawCursor(&p, QPointF(0, 0), int(unwritten_->size()), cursorWidth());
}

bool TMemo::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::InputMethod:
            catchUp();
            break;
        case QEvent::InputMethodQuery:
            if (static_cast<QInputMethodQueryEvent*>(event)->queries() & kAboutTheText) catchUp();
            break;
        default:
            break;
    }
    return QPlainTextEdit::event(event);
}

bool TMemo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_ && event->type() == QEvent::Timer && unwritten_) viewport()->update();
    return QPlainTextEdit::eventFilter(watched, event);
}

void TMemo::focusInEvent(QFocusEvent* event) {
    catchUp();
    QPlainTextEdit::focusInEvent(event);
}

// The caret goes where the document's is; the one drawn after an unwritten line goes too.
void TMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (unwritten_) viewport()->update();
}

// Assistive technology reads the document: it catches up when one starts listening, and holds
// every line while one listens.
void TMemo::accessibilityActiveChanged(bool active) {
    assistiveTechnology_ = active;
    if (active) catchUp();
}

// What the operator does works on the document, which must first hold what is shown.
void TMemo::mousePressEvent(QMouseEvent* event) {
    catchUp();
    QPlainTextEdit::mousePressEvent(event);
}
void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    catchUp();
    QPlainTextEdit::mouseDoubleClickEvent(event);
}
void TMemo::contextMenuEvent(QContextMenuEvent* event) {
    catchUp();
    QPlainTextEdit::contextMenuEvent(event);
}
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
    writing_ = true;
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    c.beginEditBlock();
    c.setPosition(doc->characterCount() - 1, QTextCursor::KeepAnchor);
    c.insertText(line);
    c.endEditBlock();
    doc->setUndoRedoEnabled(true);
    writing_ = false;
    holdsReading_ = true;
}

}  // namespace ondalis

/*
 * Keeps a QPlainTextEdit to a single line by turning Return and Enter into a focus move and
 * stripping line breaks from inserted text.
 */
#include "apps/qt/NameField.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace amfield {

NameField::NameField(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void NameField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NameField::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // Only Tab and Backtab move the cursor to the end; other focus reasons leave it where it was
    // put.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        moveCursor(QTextCursor::End);
        ensureCursorVisible();
    }
}

void NameField::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText())
        return;
    QString text = source->text();
    // Breaks are removed, not replaced: pasted "North\nGate" becomes "NorthGate".
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    text.remove(QChar::LineSeparator);
    text.remove(QChar::ParagraphSeparator);
    insertPlainText(text);
}

}  // namespace amfield

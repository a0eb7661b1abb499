// A name field of the burn form (the screen's multi-line text area): one line of text. Return
// moves the focus on instead of breaking the line, and line breaks in pasted text are dropped.
// Tab into it puts the cursor at the end of the text, ready to go on typing. Tab leaves it.
#pragma once

#include <QPlainTextEdit>

namespace amfield {

class NameField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NameField(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace amfield

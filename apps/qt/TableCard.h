// A table element drawn as a white card. Where the width allows, a row of column headings and one
// line of cells per row; each column gets at least its longest word, and what is left goes to the
// columns whose text would still wrap. Cells wrap at spaces only, a word too wide shrinks a little
// rather than breaking. Where even the shrunk words would not fit side by side (a narrow window,
// a large text size), each row becomes a block of "heading  value" lines instead, so that no value
// is ever cut short and the table never grows wider than the screen. A marked row (one that needs
// the operator's attention) is tinted and carries a red dot in the left margin, so that it stands
// out without relying on colour alone. Read-only, never takes the focus. GUI thread only.
#pragma once

#include <QRect>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui/ScreenModel.h"

class QLabel;

namespace amfield {

class TableCard : public QWidget {
    Q_OBJECT
public:
    explicit TableCard(QWidget* parent = nullptr);

    // Lays the table out afresh when the headings or rows differ from those shown.
    void setTable(const std::vector<std::string>& columns, const std::vector<TableRow>& rows);

    int rowCount() const { return static_cast<int>(rows_.size()); }
    // The text shown in a cell (row from 0, without the headings); empty outside the table.
    QString cellText(int row, int column) const;
    bool isMarked(int row) const;
    // Each row is drawn as a block of "heading  value" lines (the width is too small for columns).
    bool isStacked() const { return layout_.stacked; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Where everything goes at one width.
    struct Layout {
        bool stacked = false;
        std::vector<QRect> headings;               // as columns: the headings' line
        std::vector<std::vector<QRect>> cells;     // [row][column]
        std::vector<std::vector<QRect>> captions;  // stacked: the heading beside each cell
        std::vector<QRect> rows;                   // each row's band across the card
        int height = 0;
    };
    Layout layoutFor(int width) const;
    // The column widths when the cells sit side by side, or nothing when they cannot.
    std::optional<std::vector<int>> columnWidths(int room) const;
    void rebuild();
    void applyFonts();
    void place();

    std::vector<std::string> columns_;
    std::vector<TableRow> rows_;
    std::vector<QLabel*> headings_;
    std::vector<std::vector<QLabel*>> cells_;
    std::vector<std::vector<QLabel*>> captions_;  // a heading per cell, for the stacked form
    Layout layout_;
};

}  // namespace amfield

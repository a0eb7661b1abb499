#include "apps/qt/TableCard.h"

#include <QEvent>
#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <numeric>

#include "apps/qt/Theme.h"
#include "apps/qt/WholeWordLabel.h"

namespace amfield {
namespace {

constexpr int kLeftMargin = 22;  // room for the mark of a marked row
constexpr int kRightMargin = 12;
constexpr int kColumnGap = 10;
constexpr int kLinePadding = 9;  // above and below a row's text
constexpr int kStackedGap = 4;   // between the lines of a stacked row
constexpr int kEdgePadding = 4;  // inside the card's top and bottom edges
constexpr int kRadius = 14;
constexpr int kNarrowestColumn = 24;
// How far a cell's font may shrink for a long word before the word is elided (WholeWords.h), with
// a little to spare.
constexpr double kShrunkWord = 0.76;
const QColor kMarkedTint{0xFC, 0xEC, 0xEC};

// Plain text that wraps at spaces only; a word wider than its column shrinks rather than breaking.
QLabel* cellLabel(const QString& text, QWidget* parent, bool heading) {
    auto* label = new WholeWordLabel(WholeWordLabel::Look::Message, parent);
    label->setText(text);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (heading) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, palette::kSecondaryText);
        label->setPalette(p);
    }
    return label;
}

// The width of the label's widest word and of its whole text on one line.
std::pair<int, int> wordAndTextWidth(const QLabel* label) {
    const QFontMetrics metrics(label->font());
    int word = 0;
    int text = 0;
    for (const QString& l : label->text().split(QLatin1Char('\n'))) {
        text = std::max(text, metrics.horizontalAdvance(l));
        for (const QString& w : l.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            word = std::max(word, metrics.horizontalAdvance(w));
    }
    return {word + 1, text + 1};
}

}  // namespace

TableCard::TableCard(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TableCard::setTable(const std::vector<std::string>& columns,
                         const std::vector<TableRow>& rows) {
    if (columns == columns_ && rows == rows_)
        return;
    columns_ = columns;
    rows_ = rows;
    rebuild();
}

QString TableCard::cellText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 ||
        column >= static_cast<int>(cells_[static_cast<std::size_t>(row)].size()))
        return {};
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]->text();
}

bool TableCard::isMarked(int row) const {
    return row >= 0 && row < rowCount() && rows_[static_cast<std::size_t>(row)].marked;
}

void TableCard::rebuild() {
    for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        label->deleteLater();
    headings_.clear();
    cells_.clear();
    captions_.clear();
    for (const std::string& heading : columns_)
        headings_.push_back(cellLabel(QString::fromStdString(heading), this, true));
    for (const TableRow& row : rows_) {
        std::vector<QLabel*> cells, captions;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const std::string text = c < row.cells.size() ? row.cells[c] : std::string();
            cells.push_back(cellLabel(QString::fromStdString(text), this, false));
            captions.push_back(cellLabel(QString::fromStdString(columns_[c]), this, true));
        }
        cells_.push_back(std::move(cells));
        captions_.push_back(std::move(captions));
    }
    applyFonts();
}

void TableCard::applyFonts() {
    // The cells in the table's font (which follows the text size); the headings a little smaller
    // and bolder, as captions.
    QFont heading = font();
    heading.setWeight(QFont::DemiBold);
    heading.setPixelSize(std::max(1, QFontInfo(font()).pixelSize() * 13 / 15));
    for (QLabel* label : headings_)
        label->setFont(heading);
    for (std::size_t r = 0; r < cells_.size(); ++r) {
        for (QLabel* label : cells_[r])
            label->setFont(font());
        for (QLabel* label : captions_[r])
            label->setFont(heading);
    }
    updateGeometry();
    place();
}

std::optional<std::vector<int>> TableCard::columnWidths(int room) const {
    const std::size_t columns = columns_.size();
    std::vector<int> word(columns, 0), text(columns, 0);
    const auto measure = [&](const std::vector<QLabel*>& labels) {
        for (std::size_t c = 0; c < columns; ++c) {
            const auto [w, t] = wordAndTextWidth(labels[c]);
            word[c] = std::max({word[c], w, kNarrowestColumn});
            text[c] = std::max({text[c], t, word[c]});
        }
    };
    measure(headings_);
    for (const auto& cells : cells_)
        measure(cells);
    const int words = std::accumulate(word.begin(), word.end(), 0);
    const int texts = std::accumulate(text.begin(), text.end(), 0);
    std::vector<int> widths(columns, 0);
    if (words > room) {
        // The longest words do not fit: they shrink, each column alike, as far as a word may
        // before it would be cut short; beyond that the cells cannot sit side by side.
        std::vector<int> shrunk(columns);
        for (std::size_t c = 0; c < columns; ++c)
            shrunk[c] = static_cast<int>(word[c] * kShrunkWord) + 1;
        const int least = std::accumulate(shrunk.begin(), shrunk.end(), 0);
        if (least > room)
            return std::nullopt;
        for (std::size_t c = 0; c < columns; ++c)
            widths[c] = shrunk[c] + (word[c] - shrunk[c]) * (room - least) / (words - least);
        return widths;
    }
    // Each column its longest word; what is left to the columns that would still wrap, as far as
    // their text goes, and then to all of them alike.
    const int left = room - words;
    const int wanting = texts - words;
    for (std::size_t c = 0; c < columns; ++c) {
        const int more = wanting > 0 ? (text[c] - word[c]) * std::min(left, wanting) / wanting : 0;
        widths[c] = word[c] + more;
    }
    const int spare = room - std::accumulate(widths.begin(), widths.end(), 0);
    for (std::size_t c = 0; c < columns; ++c)
        widths[c] += spare / static_cast<int>(columns);
    return widths;
}

TableCard::Layout TableCard::layoutFor(int width) const {
    Layout layout;
    const std::size_t columns = columns_.size();
    if (columns == 0)
        return layout;
    const int inner =
        std::max(2 * kNarrowestColumn + kColumnGap, width - kLeftMargin - kRightMargin);
    const auto widths = columnWidths(inner - static_cast<int>(columns - 1) * kColumnGap);
    layout.stacked = !widths;
    int y = kEdgePadding;
    if (widths) {
        // Side by side: the headings' line, then a line per row.
        std::vector<int> x(columns, kLeftMargin);
        for (std::size_t c = 1; c < columns; ++c)
            x[c] = x[c - 1] + (*widths)[c - 1] + kColumnGap;
        const auto lineOf = [&](const std::vector<QLabel*>& labels, std::vector<QRect>& rects) {
            int tallest = 0;
            for (std::size_t c = 0; c < columns; ++c)
                tallest = std::max(tallest, labels[c]->heightForWidth((*widths)[c]));
            for (std::size_t c = 0; c < columns; ++c)
                rects.emplace_back(x[c], y + kLinePadding, (*widths)[c], tallest);
            return tallest + 2 * kLinePadding;
        };
        y += lineOf(headings_, layout.headings);
        for (const auto& cells : cells_) {
            const int top = y;
            y += lineOf(cells, layout.cells.emplace_back());
            layout.rows.emplace_back(0, top, width, y - top);
        }
    } else {
        // Stacked: each row a block of lines, the heading on the left and the value beside it.
        int captionWidth = 0;
        for (QLabel* heading : headings_)
            captionWidth = std::max(captionWidth, wordAndTextWidth(heading).second);
        captionWidth = std::min(captionWidth, inner * 2 / 5);
        const int valueWidth = inner - captionWidth - kColumnGap;
        for (std::size_t r = 0; r < cells_.size(); ++r) {
            const int top = y;
            y += kLinePadding;
            auto& cells = layout.cells.emplace_back();
            auto& captions = layout.captions.emplace_back();
            for (std::size_t c = 0; c < columns; ++c) {
                const int height = std::max(captions_[r][c]->heightForWidth(captionWidth),
                                            cells_[r][c]->heightForWidth(valueWidth));
                captions.emplace_back(kLeftMargin, y, captionWidth, height);
                cells.emplace_back(kLeftMargin + captionWidth + kColumnGap, y, valueWidth, height);
                y += height + (c + 1 < columns ? kStackedGap : 0);
            }
            y += kLinePadding;
            layout.rows.emplace_back(0, top, width, y - top);
        }
    }
    layout.height = y + kEdgePadding;
    return layout;
}

int TableCard::heightForWidth(int width) const {
    return layoutFor(width).height;
}

QSize TableCard::sizeHint() const {
    int width = kLeftMargin + kRightMargin;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        int text = wordAndTextWidth(headings_[c]).second;
        for (const auto& cells : cells_)
            text = std::max(text, wordAndTextWidth(cells[c]).second);
        width += text + (c > 0 ? kColumnGap : 0);
    }
    return {width, heightForWidth(width)};
}

QSize TableCard::minimumSizeHint() const {
    // Narrow enough for any screen: the rows stack rather than the table widening. The height at
    // a width comes from heightForWidth; the least is one line (the stacked height at this width
    // would make the screen scroll into empty space when the table is wide).
    return {kLeftMargin + kRightMargin + 2 * kNarrowestColumn + kColumnGap,
            2 * (kEdgePadding + kLinePadding) + fontMetrics().height()};
}

void TableCard::place() {
    layout_ = layoutFor(width());
    const auto put = [](QLabel* label, const QRect* where) {
        label->setVisible(where != nullptr);
        if (where)
            label->setGeometry(*where);
    };
    for (std::size_t c = 0; c < headings_.size(); ++c)
        put(headings_[c], layout_.stacked ? nullptr : &layout_.headings[c]);
    for (std::size_t r = 0; r < cells_.size() && r < layout_.cells.size(); ++r) {
        for (std::size_t c = 0; c < cells_[r].size(); ++c) {
            put(cells_[r][c], &layout_.cells[r][c]);
            put(captions_[r][c], layout_.stacked ? &layout_.captions[r][c] : nullptr);
        }
    }
    update();
}

void TableCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void TableCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyFonts();
}

void TableCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    p.fillPath(shape, palette::kCard);
    p.save();
    p.setClipPath(shape);
    for (int r = 0; r < rowCount() && r < static_cast<int>(layout_.rows.size()); ++r) {
        const QRect& row = layout_.rows[static_cast<std::size_t>(r)];
        if (isMarked(r)) {
            p.fillRect(row, kMarkedTint);
            p.setPen(Qt::NoPen);
            p.setBrush(palette::kDanger);
            // Level with the first line of the row's text.
            const int dot = 8;
            const int textHeight = QFontMetrics(font()).height();
            p.drawEllipse(QRectF((kLeftMargin - dot) / 2.0,
                                 row.top() + kLinePadding + (textHeight - dot) / 2.0, dot, dot));
        }
        // A hairline above every row but a stacked table's first.
        if (r > 0 || !layout_.stacked) {
            p.setPen(QPen(palette::kSeparator, 1));
            p.drawLine(QPointF(kLeftMargin, row.top() + 0.5), QPointF(width(), row.top() + 0.5));
        }
    }
    p.restore();
    p.setPen(QPen(palette::kSeparator, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

}  // namespace amfield

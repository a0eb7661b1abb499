/*
 * Keeps the application's look as state shared across calls: the chosen family, the index of the
 * body size and whether button focus rings show. install() chooses the family; before it runs,
 * font() uses the application font's family. Every font() size is multiplied by textScale(), so
 * after a step change refreshFonts() rescales each widget whose base size and weight setFont()
 * stored as properties.
 */
#include "apps/qt/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <array>

namespace amfield {

namespace {

// Body sizes from the smallest to the largest setting; index 3 (17) is the default.
constexpr std::array<int, 8> kBodySizes{14, 15, 16, 17, 19, 21, 23, 27};
// kDefaultBodySize must equal kBodySizes[kDefaultBodyIndex], so that textScale() is exactly 1 at
// step 0.
constexpr int kDefaultBodyIndex = 3;
constexpr double kDefaultBodySize = 17;

// The properties setFont() leaves on a widget.
constexpr char kBaseSizeProperty[] = "amfieldFontPixels";
constexpr char kWeightProperty[] = "amfieldFontWeight";

int bodyIndex = kDefaultBodyIndex;
bool buttonFocusVisible = false;
QString chosenFamily;

}  // namespace

QString Theme::chineseCapableFamily() {
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    // Sans faces read best at handheld sizes; the SC cut has the simplified forms we show.
    for (const char* preferred :
         {"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "WenQuanYi Micro Hei"}) {
        if (families.contains(QString::fromLatin1(preferred)))
            return QString::fromLatin1(preferred);
    }
    // Otherwise the first family whose name contains neither Mono nor Serif; failing that, the
    // first one listed, or empty when none is listed.
    for (const QString& f : families) {
        if (!f.contains(QLatin1String("Mono")) && !f.contains(QLatin1String("Serif")))
            return f;
    }
    return families.isEmpty() ? QString() : families.front();
}

void Theme::install(QApplication& app) {
    chosenFamily = chineseCapableFamily();
    if (chosenFamily.isEmpty())
        chosenFamily = QApplication::font().family();
    // At the default step this is a 15-pixel font; at step +4 (27 pixels) it becomes 15 × 27/17 ≈
    // 23.8, rounded to 24.
    app.setFont(font(15));

    QPalette p = app.palette();
    p.setColor(QPalette::Window, palette::kWindow);
    p.setColor(QPalette::WindowText, palette::kText);
    p.setColor(QPalette::Base, palette::kCard);
    p.setColor(QPalette::Text, palette::kText);
    p.setColor(QPalette::Button, palette::kCard);
    p.setColor(QPalette::ButtonText, palette::kAccent);
    p.setColor(QPalette::Highlight, palette::kAccent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, palette::kOffline);
    app.setPalette(p);

    // Thin, quiet scroll bars that suit a touch screen.
    app.setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 7px; margin: 4px 1px 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(16, 46, 74, 90); border-radius: 3px;"
        " min-height: 32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
}

QString Theme::family() {
    return chosenFamily;
}

QFont Theme::font(double pixelSize, QFont::Weight weight) {
    QFont f(chosenFamily.isEmpty() ? QApplication::font().family() : chosenFamily);
    // Rounds to the nearest pixel and never goes below 1: 17 at step -3 gives 17 × 14/17 + 0.5 =
    // 14.5, truncated to 14.
    f.setPixelSize(std::max(1, static_cast<int>(pixelSize * textScale() + 0.5)));
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void Theme::setFont(QWidget* widget, double pixelSize, QFont::Weight weight) {
    // The unscaled size is stored, so refreshFonts() always scales from the base and repeated
    // refreshes do not compound.
    widget->setProperty(kBaseSizeProperty, pixelSize);
    widget->setProperty(kWeightProperty, static_cast<int>(weight));
    widget->setFont(font(pixelSize, weight));
}

void Theme::refreshFonts(QWidget* root) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren() does not return root itself, so it is added first.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const QVariant size = w->property(kBaseSizeProperty);
        // Widgets never given a font through setFont() keep theirs unchanged.
        if (size.isValid())
            w->setFont(font(size.toDouble(),
                            static_cast<QFont::Weight>(w->property(kWeightProperty).toInt())));
    }
}

void Theme::drawFocusRing(QPainter& painter, const QRectF& shape, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette::kFocusRing, 2.5));
    // Each stroke is inset by half its pen width, so the 2.5-pixel dark ring stays inside `shape`;
    // the 1.5-pixel white ring sits just within it, its radius 2 less but never negative.
    painter.drawRoundedRect(shape.adjusted(1.25, 1.25, -1.25, -1.25), radius, radius);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawRoundedRect(shape.adjusted(3.25, 3.25, -3.25, -3.25), std::max(0.0, radius - 2),
                            std::max(0.0, radius - 2));
    painter.restore();
}

bool Theme::buttonFocusShown() {
    return buttonFocusVisible;
}

bool Theme::setButtonFocusShown(bool shown) {
    if (buttonFocusVisible == shown)
        return false;
    buttonFocusVisible = shown;
    return true;
}

QFont Theme::bodyFont() {
    return font(kDefaultBodySize);
}

int Theme::bodyPixelSize() {
    return kBodySizes[static_cast<std::size_t>(bodyIndex)];
}

double Theme::textScale() {
    return bodyPixelSize() / kDefaultBodySize;
}

int Theme::textSizeStep() {
    return bodyIndex - kDefaultBodyIndex;
}

int Theme::smallestTextSizeStep() {
    return -kDefaultBodyIndex;
}

int Theme::largestTextSizeStep() {
    return static_cast<int>(kBodySizes.size()) - 1 - kDefaultBodyIndex;
}

bool Theme::setTextSizeStep(int step) {
    // Out-of-range steps are clamped: with the default at index 3, step 10 lands on index 7 (27
    // pixels) and step -5 on index 0 (14 pixels).
    const int index =
        std::clamp(kDefaultBodyIndex + step, 0, static_cast<int>(kBodySizes.size()) - 1);
    if (index == bodyIndex)
        return false;
    bodyIndex = index;
    return true;
}

bool Theme::increaseTextSize() {
    return setTextSizeStep(textSizeStep() + 1);
}

bool Theme::decreaseTextSize() {
    return setTextSizeStep(textSizeStep() - 1);
}

// Returns nothing, unlike setTextSizeStep().
void Theme::resetTextSize() {
    bodyIndex = kDefaultBodyIndex;
}

}  // namespace amfield

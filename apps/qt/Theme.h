// The look of the handheld application: palette, fonts and the text-size setting.
// Sizes are in device-independent pixels, one pixel per point of the screen logic (the window is
// 390 pixels wide like the handset's 390-point screen), so "17 points" is a 17-pixel font at the
// default text size. The text-size setting scales every font the same way: a size given here is
// the size at the default setting. GUI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QPainter;
class QRectF;
class QWidget;

namespace amfield {

namespace palette {
inline const QColor kNavigationBar{0x10, 0x2E, 0x4A};
inline const QColor kNavigationText{0xFF, 0xFF, 0xFF};
inline const QColor kAccent{0x1F, 0x7A, 0xE0};
inline const QColor kAccentPressed{0x16, 0x5C, 0xAD};
inline const QColor kOnline{0x22, 0xA8, 0x6B};
inline const QColor kOffline{0x9A, 0xA6, 0xB2};
inline const QColor kDanger{0xD1, 0x43, 0x43};
inline const QColor kCard{0xFF, 0xFF, 0xFF};
inline const QColor kText{0x1B, 0x26, 0x33};
inline const QColor kSecondaryText{0x5A, 0x69, 0x78};
inline const QColor kSeparator{0xDC, 0xE2, 0xE8};
inline const QColor kWindow{0xEE, 0xF2, 0xF6};
inline const QColor kDim{0x08, 0x14, 0x22, 0x78};
inline const QColor kFocusRing{0x0B, 0x1F, 0x33};
}  // namespace palette

class Theme {
public:
    // Chooses the font family (one that covers Chinese where the system has one), sets the
    // application font, palette and style sheet. Call once after the QApplication exists.
    static void install(QApplication& app);

    // The family every text is drawn in; empty until install().
    static QString family();
    // A family of this system that has Simplified Chinese glyphs, or empty when none does.
    static QString chineseCapableFamily();

    // A font of the application's family at `pixelSize`, scaled by the text-size setting.
    static QFont font(double pixelSize, QFont::Weight weight = QFont::Normal);
    // Gives `widget` that font and remembers the size, so that refreshFonts() can scale it again.
    static void setFont(QWidget* widget, double pixelSize, QFont::Weight weight = QFont::Normal);
    // Re-applies the fonts given with setFont() to `root` and everything inside it.
    static void refreshFonts(QWidget* root);

    // The keyboard-focus ring around `shape` (a rounded rectangle of `radius`): dark outside,
    // white inside, so that it shows on a white card and on the accent colour alike.
    static void drawFocusRing(QPainter& painter, const QRectF& shape, double radius);
    // Whether a focused button shows its ring: once the operator uses the keyboard, until the
    // next mouse press (a click leaves no ring behind; fields show theirs always).
    static bool buttonFocusShown();
    // False when it did not change.
    static bool setButtonFocusShown(bool shown);

    // The preferred body font (17 at the default setting) and the text-size setting: a small
    // ladder of body sizes around 17, as steps from the default (0).
    static QFont bodyFont();
    static int bodyPixelSize();
    // bodyPixelSize() / 17: how much larger than the default every text is drawn.
    static double textScale();
    static int textSizeStep();
    static int smallestTextSizeStep();
    static int largestTextSizeStep();
    // Clamped to the ladder; false when the step did not change.
    static bool setTextSizeStep(int step);
    // One step larger or smaller; false at either end of the ladder.
    static bool increaseTextSize();
    static bool decreaseTextSize();
    static void resetTextSize();
};

}  // namespace amfield

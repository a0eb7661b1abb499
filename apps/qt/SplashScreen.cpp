/*
 * Paints the launch picture in one pass: the background covering the widget, then the logo, the
 * name, the tagline and the version, each placed from the widget's size.
 */
#include "apps/qt/SplashScreen.h"

#include <QPainter>

#include "apps/qt/Theme.h"

namespace amfield {

SplashScreen::SplashScreen(const QString& versionText, const QString& tagline, QWidget* parent)
    : QWidget(parent),
      version_(versionText),
      tagline_(tagline),
      background_(QStringLiteral(":/images/bg.png")),
      logo_(QStringLiteral(":/images/logo.png")) {
    setObjectName(QStringLiteral("splash"));
    // Opaque painting holds because paintEvent covers every pixel, either with the fill or with
    // the background scaled to cover.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (background_.isNull()) {
        p.fillRect(rect(), palette::kWindow);
    } else {
        // Scaled to cover, centred across and aligned to the top, so any cropping falls at the
        // sides and the bottom.
        const QPixmap bg =
            background_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawPixmap((width() - bg.width()) / 2, 0, bg);
    }
    // The logo is 180 px square, or half the width when that is smaller (150 on a 300 px window),
    // centred two fifths of the way down.
    const int side = std::min(180, width() / 2);
    const QRect logo((width() - side) / 2, height() * 2 / 5 - side / 2, side, side);
    if (!logo_.isNull())
        p.drawPixmap(logo, logo_);

    p.setPen(palette::kNavigationBar);
    p.setFont(Theme::font(34, QFont::Bold));
    const QRect name(0, logo.bottom() + 24, width(), 44);
    p.drawText(name, Qt::AlignCenter, QStringLiteral("amfield"));
    p.setPen(palette::kSecondaryText);
    p.setFont(Theme::font(16));
    p.drawText(QRect(0, name.bottom() + 4, width(), 26), Qt::AlignCenter, tagline_);
    p.setFont(Theme::font(13));
    p.drawText(QRect(0, height() - 56, width(), 24), Qt::AlignCenter, version_);
}

}  // namespace amfield

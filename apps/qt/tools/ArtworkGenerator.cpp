// Draws the application's own artwork: the screen background "bg.png", the logo "logo.png" and
// the application icon. Run by hand when the artwork changes; the PNGs are committed under
// apps/qt/resources/ and built into the program.
//   amfield-artwork OUTPUT_DIR
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

const QColor kNavy{0x10, 0x2E, 0x4A};
const QColor kBlue{0x1F, 0x7A, 0xE0};
const QColor kGreen{0x22, 0xA8, 0x6B};
const QColor kAmber{0xF2, 0xA9, 0x3B};

// A light, quiet backdrop: a cool vertical gradient, a faint dot grid and two soft signal arcs,
// so that cards and text stay readable on top of it.
QImage background(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0.0, QColor(0xF6, 0xF8, 0xFB));
    g.setColorAt(1.0, QColor(0xDC, 0xE5, 0xEE));
    p.fillRect(image.rect(), g);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x2E, 0x4A, 14));
    const int step = width / 26;
    for (int y = step / 2; y < height; y += step) {
        for (int x = step / 2; x < width; x += step)
            p.drawEllipse(QPointF(x, y), width / 520.0, width / 520.0);
    }

    p.setBrush(Qt::NoBrush);
    const QPointF source(width * 1.02, height * 0.98);
    for (int i = 1; i <= 7; ++i) {
        QColor c = kBlue;
        c.setAlpha(34 - i * 3);
        p.setPen(QPen(c, width / 160.0));
        const double r = width * 0.16 * i;
        p.drawEllipse(source, r, r);
    }
    QColor glow = kBlue;
    glow.setAlpha(40);
    QRadialGradient halo(QPointF(width * 0.1, height * 0.05), width * 0.9);
    halo.setColorAt(0, glow);
    halo.setColorAt(1, Qt::transparent);
    p.fillRect(image.rect(), halo);
    return image;
}

// The logo: a rounded navy tile holding an AM module (a chip with pins) marked "AM", three port
// lamps below it and a small amber spark for burning.
QImage logo(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 512.0;

    QRectF tile(16 * s, 16 * s, 480 * s, 480 * s);
    QLinearGradient g(tile.topLeft(), tile.bottomRight());
    g.setColorAt(0, kBlue);
    g.setColorAt(1, kNavy);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(tile, 108 * s, 108 * s);

    // Pins.
    p.setBrush(QColor(255, 255, 255, 210));
    for (int i = 0; i < 4; ++i) {
        const double offset = (150 + i * 52) * s;
        p.drawRoundedRect(QRectF(offset, 84 * s, 22 * s, 40 * s), 6 * s, 6 * s);
        p.drawRoundedRect(QRectF(offset, 330 * s, 22 * s, 40 * s), 6 * s, 6 * s);
        p.drawRoundedRect(QRectF(84 * s, (130 + i * 52) * s, 40 * s, 22 * s), 6 * s, 6 * s);
        p.drawRoundedRect(QRectF(388 * s, (130 + i * 52) * s, 40 * s, 22 * s), 6 * s, 6 * s);
    }
    // Chip body.
    QRectF chip(114 * s, 112 * s, 284 * s, 230 * s);
    p.setBrush(Qt::white);
    p.drawRoundedRect(chip, 30 * s, 30 * s);
    p.setBrush(kNavy);
    p.drawRoundedRect(chip.adjusted(16 * s, 16 * s, -16 * s, -16 * s), 20 * s, 20 * s);

    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(static_cast<int>(118 * s));
    QPainterPath text;
    text.addText(0, 0, f, QStringLiteral("AM"));
    const QRectF tb = text.boundingRect();
    text.translate(chip.center() - tb.center());
    p.setBrush(Qt::white);
    p.drawPath(text);

    // The spark: a small four-pointed star at the chip's corner.
    QPainterPath spark;
    const QPointF c(372 * s, 128 * s);
    const double r = 44 * s, k = 11 * s;
    spark.moveTo(c + QPointF(0, -r));
    spark.quadTo(c + QPointF(k, -k), c + QPointF(r, 0));
    spark.quadTo(c + QPointF(k, k), c + QPointF(0, r));
    spark.quadTo(c + QPointF(-k, k), c + QPointF(-r, 0));
    spark.quadTo(c + QPointF(-k, -k), c + QPointF(0, -r));
    p.setBrush(kAmber);
    p.drawPath(spark);

    // Three port lamps.
    for (int i = 0; i < 3; ++i) {
        const QPointF lamp((196 + i * 60) * s, 420 * s);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawEllipse(lamp, 22 * s, 22 * s);
        p.setBrush(kGreen);
        p.drawEllipse(lamp, 14 * s, 14 * s);
    }
    return image;
}

bool save(const QImage& image, const QString& path) {
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "amfield-artwork: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: amfield-artwork OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "amfield-artwork: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = save(background(780, 1688), out.filePath(QStringLiteral("bg.png")));
    ok = save(logo(512), out.filePath(QStringLiteral("logo.png"))) && ok;
    ok = save(logo(256), out.filePath(QStringLiteral("amfield.png"))) && ok;
    return ok ? 0 : 1;
}

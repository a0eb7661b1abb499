// The launch image: the background with the logo, the application's name and its version,
// shown over the whole window while start-up blocks.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace amfield {

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    SplashScreen(const QString& versionText, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString version_;
    QPixmap background_;
    QPixmap logo_;
};

}  // namespace amfield

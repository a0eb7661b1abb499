// The launch image: the background with the logo, the application's name, what it is for and its
// version, shown over the whole window while start-up blocks.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace amfield {

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    // `tagline`: what the application is for, in the operator's language.
    SplashScreen(const QString& versionText, const QString& tagline, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString version_;
    QString tagline_;
    QPixmap background_;
    QPixmap logo_;
};

}  // namespace amfield

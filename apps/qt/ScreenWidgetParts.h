// Measures and small helpers that the two halves of ScreenWidget (building the widgets, keeping
// them in step with the model) share. Internal to ScreenWidget.
#pragma once

#include <QString>
#include <string>

#include "ui/ScreenModel.h"

namespace amfield::screen_widget {

inline constexpr int kMargin = 16;
inline constexpr int kSpacing = 12;
// The widest the content grows at the default text size: on a wide window the screen keeps a
// phone's proportions in a centred column instead of stretching its fields across it.
inline constexpr int kReadableColumn = 560;
inline constexpr int kNameFieldHeight = 88;
inline constexpr int kProgressSteps = 1000;  // a bar element's value 0..1 in these steps

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

inline bool isInput(ElementKind kind) {
    return kind == ElementKind::TextField || kind == ElementKind::TextArea;
}

}  // namespace amfield::screen_widget

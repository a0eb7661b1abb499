// Shorthand for the elements the screens put into their passive views.
#pragma once

#include <string>

#include "ui/ScreenModel.h"

namespace amfield {

inline Element makeElement(std::string id, ElementKind kind, std::string text = {}) {
    Element element;
    element.id = std::move(id);
    element.kind = kind;
    element.text = std::move(text);
    return element;
}

}  // namespace amfield

/*
 * Keeps one screen's elements in a vector, in the order they were added, and reports every change
 * through changed(), which passes the element's id to onChange, or an empty id when the whole
 * screen or its element list changed. Each setter writes and reports only when the value really
 * differs. userEditedText writes without reporting, and focus moves go to onFocus instead of
 * onChange.
 */
#include "ui/ScreenModel.h"

#include <algorithm>

namespace amfield {

Element& ScreenModel::add(Element element) {
    elements_.push_back(std::move(element));
    changed({});
    return elements_.back();
}

Element& ScreenModel::insertBefore(const std::string& beforeId, Element element) {
    auto at = std::find_if(elements_.begin(), elements_.end(),
                           [&](const Element& e) { return e.id == beforeId; });
    // When beforeId is absent, `at` is end() and the element is appended. The reference comes from
    // the returned iterator, because the insert may reallocate; references returned earlier by add
    // or insertBefore do not survive that.
    auto& inserted = *elements_.insert(at, std::move(element));
    changed({});
    return inserted;
}

void ScreenModel::removeElements(const std::string& prefix) {
    // rfind with position 0 can only match at the start, so this is a prefix test. An empty prefix
    // matches every id and empties the screen.
    std::erase_if(elements_, [&](const Element& e) { return e.id.rfind(prefix, 0) == 0; });
    changed({});
}

// Linear search that returns the first element with this id; an element with a duplicate id is
// never found.
Element* ScreenModel::find(const std::string& id) {
    for (auto& e : elements_) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

const Element* ScreenModel::find(const std::string& id) const {
    for (const auto& e : elements_) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

void ScreenModel::setText(const std::string& id, const std::string& text) {
    // An unknown id is ignored. Setting the same text twice reports only once. The other setters
    // below follow the same pattern.
    if (Element* e = find(id); e && e->text != text) {
        e->text = text;
        changed(id);
    }
}

std::string ScreenModel::text(const std::string& id) const {
    const Element* e = find(id);
    return e ? e->text : std::string();
}

void ScreenModel::setEnabled(const std::string& id, bool enabled) {
    if (Element* e = find(id); e && e->enabled != enabled) {
        e->enabled = enabled;
        changed(id);
    }
}

void ScreenModel::setCaption(const std::string& id, const std::string& caption) {
    if (Element* e = find(id); e && e->caption != caption) {
        e->caption = caption;
        changed(id);
    }
}

void ScreenModel::setDetail(const std::string& id, const std::string& detail) {
    if (Element* e = find(id); e && e->detail != detail) {
        e->detail = detail;
        changed(id);
    }
}

void ScreenModel::setTone(const std::string& id, ElementTone tone) {
    if (Element* e = find(id); e && e->tone != tone) {
        e->tone = tone;
        changed(id);
    }
}

void ScreenModel::setValue(const std::string& id, double value) {
    if (Element* e = find(id); e && e->value != value) {
        e->value = value;
        changed(id);
    }
}

void ScreenModel::setTable(const std::string& id, std::vector<std::string> columns,
                           std::vector<TableRow> rows) {
    // Columns and rows are compared as a whole: one changed cell or mark replaces both and sends
    // one report.
    if (Element* e = find(id); e && (e->columns != columns || e->rows != rows)) {
        e->columns = std::move(columns);
        e->rows = std::move(rows);
        changed(id);
    }
}

bool ScreenModel::isEnabled(const std::string& id) const {
    const Element* e = find(id);
    return e && e->enabled;
}

// Unknown ids are skipped, and the whole-screen report is sent even when nothing was marked.
void ScreenModel::setBodyFont(const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        if (Element* e = find(id))
            e->bodyFont = true;
    }
    changed({});
}

void ScreenModel::becomeFirstResponder(const std::string& id) {
    firstResponder_ = id;
    if (onFocus)
        onFocus(id);
}

void ScreenModel::endEditing() {
    firstResponder_.clear();
    if (onFocus)
        onFocus({});
}

void ScreenModel::setTitle(const std::string& newTitle) {
    title = newTitle;
    changed({});
}

void ScreenModel::setNeedsDisplay() {
    changed({});
}

// No changed() call here, so the edit is not echoed back to the front end that sent it.
void ScreenModel::userEditedText(const std::string& id, const std::string& text) {
    if (Element* e = find(id))
        e->text = text;
}

void ScreenModel::changed(const std::string& id) {
    if (onChange)
        onChange(id);
}

}  // namespace amfield

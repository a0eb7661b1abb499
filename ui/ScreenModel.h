// The passive view of one screen: its title, navigation-bar button and elements (buttons, labels,
// fields, text views, table rows, tables), as plain data. The screen logic writes it; a front end
// draws it, observes its changes and writes the operator's edits back. Main queue only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace amfield {

enum class ElementKind {
    Label,
    Button,
    TextField,  // single line
    TextArea,   // multi-line, editable
    TextView,   // multi-line, read-only, scrolling
    Image,
    Row,          // a table row with a disclosure indicator
    ProgressBar,  // a bar filled to `value` (0..1), with `text` beside it
    Table,        // read-only `columns` and `rows`, some rows marked; not pressable
};

enum class InputHint { Default, NumbersAndPunctuation };

// What an element is for, so that every front end can draw it fittingly without knowing the
// screen: the screen's main action, an action that cannot be undone, or a port of the box.
// BesideMain: a button that belongs next to the screen's main (Primary) action and is shown with
// it wherever the front end keeps that action in sight. Switch: a button that turns something on
// or off; its `value` is 1 while on, and a press asks the screen to turn it over.
enum class ElementRole { Default, Primary, Destructive, PortCard, BesideMain, Switch };

// How a port card's state reads at arm's length: nothing to tell, work under way, done and good,
// failed (the operator is wanted), or left alone.
enum class ElementTone { Plain, Working, Good, Bad, Muted };

struct Rgb {
    int red = 0, green = 0, blue = 0;  // 0..255
    bool operator==(const Rgb&) const = default;
};

// One row of a table element: a cell per column, and whether the row is marked as needing the
// operator's attention (a front end sets it apart: colour, a sign).
struct TableRow {
    std::vector<std::string> cells;
    bool marked = false;
    bool operator==(const TableRow&) const = default;
};

struct Element {
    std::string id;  // the outlet name, e.g. "am1Button", "ipAddrTextField"
    ElementKind kind = ElementKind::Label;
    std::string text;  // title, label text, field contents or image name (UTF-8)
    bool enabled = true;
    bool bodyFont = false;     // follows the preferred body font (text-size setting)
    double fontPointSize = 0;  // fixed system font size where the screen sets one; 0 = default
    InputHint inputHint = InputHint::Default;
    std::optional<Rgb> borderColour;  // drawn only with a border width above 0
    double borderWidth = 0;
    double cornerRadius = 0;
    std::string placeholder;  // a short caption the front end may show beside a field
    ElementRole role = ElementRole::Default;
    std::string alias;    // a short name an operator may type for a field ("ip", "devname")
    std::string badge;    // a port card's port number
    std::string caption;  // a port card's state line ("AM ONLINE", "searching…")
    std::string detail;   // a port card's further line (the site plan's entry for the AM)
    double value = 0;     // a progress bar's fill, 0..1; a switch: 1 while on
    ElementTone tone = ElementTone::Plain;  // a port card's
    std::vector<std::string> columns;       // a table's column headings
    std::vector<TableRow> rows;             // a table's rows
};

class ScreenModel {
public:
    std::string title;
    std::optional<std::string> rightBarButtonTitle;
    std::string backgroundImage;
    // A heading and a line of guidance that a front end with room may show above the elements.
    std::string heading;
    std::string hint;

    Element& add(Element element);
    // Puts `element` before the element `beforeId` (at the end when there is none).
    Element& insertBefore(const std::string& beforeId, Element element);
    // Takes out every element whose id starts with `prefix` (rows that are listed afresh).
    void removeElements(const std::string& prefix);
    Element* find(const std::string& id);
    const Element* find(const std::string& id) const;
    const std::vector<Element>& elements() const { return elements_; }

    // Screen-logic side; each change is reported to the front end.
    void setText(const std::string& id, const std::string& text);
    std::string text(const std::string& id) const;
    void setEnabled(const std::string& id, bool enabled);
    void setCaption(const std::string& id, const std::string& caption);
    void setDetail(const std::string& id, const std::string& detail);
    void setValue(const std::string& id, double value);
    void setTone(const std::string& id, ElementTone tone);
    void setTable(const std::string& id, std::vector<std::string> columns,
                  std::vector<TableRow> rows);
    bool isEnabled(const std::string& id) const;
    void setBodyFont(const std::vector<std::string>& ids);
    // becomeFirstResponder: moves the keyboard focus to the element.
    void becomeFirstResponder(const std::string& id);
    // endEditing: drops the focus (the keyboard goes away).
    void endEditing();
    const std::string& firstResponder() const { return firstResponder_; }
    void setTitle(const std::string& newTitle);
    void setNeedsDisplay();

    // Front-end side: the operator's edit, not echoed back to onChange.
    void userEditedText(const std::string& id, const std::string& text);

    // Observers installed by the front end. `id` is empty for a change of the whole screen.
    std::function<void(const std::string& id)> onChange;
    std::function<void(const std::string& id)> onFocus;

private:
    void changed(const std::string& id);

    std::vector<Element> elements_;
    std::string firstResponder_;
};

}  // namespace amfield

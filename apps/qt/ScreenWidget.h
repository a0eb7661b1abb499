// Draws one screen from its passive view (ScreenModel): the background image, the heading, and
// every element by its kind and role (port cards in their tone, the main action, destructive
// actions, on/off switches), kept current through the model's observers; sends presses, row
// selections, edits and background taps through the presentation model, which hands them to the
// screen if it is in front and not covered. Knows no screen by name. On a wide window the content
// keeps a readable width in a centred column; on a short one it scrolls. GUI thread (the main
// queue) only.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/PresentationModel.h"
#include "ui/ViewController.h"

class QScrollArea;
class QVBoxLayout;
class QLabel;

namespace amfield {

class ScreenWidget : public QWidget {
    Q_OBJECT
public:
    // `model` outlives the widget.
    ScreenWidget(std::shared_ptr<ViewController> controller, PresentationModel& model,
                 QWidget* parent = nullptr);
    ~ScreenWidget() override;

    // Identity of the screen drawn (the navigation stack owns it).
    ViewController* controllerPointer() const { return raw_; }
    // Stops observing the screen's model: the screen has left the stack.
    void detach();

    // The widget of an element: the button, field, editor, label or row; nullptr when unknown.
    QWidget* elementWidget(const std::string& id) const;
    // The ids of the screen's elements of one kind, in the screen's order.
    std::vector<std::string> elementIds(ElementKind kind) const;
    QString title() const;
    QString rightBarButtonTitle() const;

    // Re-applies every element's font (the text size changed).
    void applyFonts();
    // Space at the bottom taken by an on-screen keyboard, in pixels.
    void setKeyboardInset(int pixels);
    // Scrolls the focused element into view.
    void ensureFocusVisible();
    // Scrolls so that `widget` (an element or inside one) sits at the top of the visible area.
    void scrollToTop(QWidget* widget);
    // What the operator sees of an element holding `widget` (a name field's border box, or the
    // widget itself); nullptr when the widget is not on this screen.
    QWidget* visibleFrameOf(QWidget* widget) const;
    // The widest the content grows (it stays centred on a wider window).
    static int readableColumnWidth();

signals:
    // The title or the right-hand button changed.
    void headerChanged();
    // The keyboard focus moved to one of the screen's elements and was scrolled into view.
    void focusShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Building (ScreenWidgetBuild.cpp).
    struct Placement;
    void build();
    QVBoxLayout* startContent();
    void addHeading(QVBoxLayout* layout, const ScreenModel& model);
    void placeElement(Placement& place, const std::vector<Element>& elements, std::size_t index);
    void placeButton(Placement& place, const std::vector<Element>& elements, std::size_t index);
    void placeInput(Placement& place, const Element& element);
    void placeRow(Placement& place, const Element& element);
    QWidget* createFooter();
    QWidget* createLineEdit(const Element& element);
    QWidget* createNameField(const Element& element);
    void updateColumn();
    void modelChanged(const std::string& id);
    void refreshAll();
    void refreshElement(const Element& element);
    void focusElement(const std::string& id);
    QFont fontFor(const Element& element) const;
    QWidget* createButton(const Element& element);
    QWidget* createLabel(const Element& element, bool header);
    QWidget* createImage(const Element& element);
    QWidget* createProgressBar(const Element& element);
    QWidget* createTextView(const Element& element);
    // Runs `input` with the screen, kept alive for the call (it may pop itself).
    void withController(const std::function<void(ViewController&)>& input);

    PresentationModel& model_;
    std::weak_ptr<ViewController> controller_;
    ViewController* raw_;
    QScrollArea* scroll_;
    QVBoxLayout* rootLayout_;
    QWidget* content_ = nullptr;
    QWidget* footer_ = nullptr;  // the main action of a form, under the scrolling fields
    std::map<std::string, QWidget*> widgets_;
    std::map<std::string, QWidget*> frames_;  // borders drawn around editors
    std::vector<std::string> builtIds_;
    QString backgroundName_;
    QPixmap background_;
    QPixmap scaledBackground_;
};

}  // namespace amfield

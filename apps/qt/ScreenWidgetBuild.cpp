// Building a screen's widgets from its model: the column of elements, cards of fields and rows,
// tiles of secondary buttons, the footer of a form. The rest of ScreenWidget (keeping the widgets
// in step with the model, focus, scrolling, drawing) is in ScreenWidget.cpp.
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "apps/qt/ActionButton.h"
#include "apps/qt/BorderedBox.h"
#include "apps/qt/DisclosureRow.h"
#include "apps/qt/NameField.h"
#include "apps/qt/PortButton.h"
#include "apps/qt/ScreenWidget.h"
#include "apps/qt/ScreenWidgetParts.h"
#include "apps/qt/SwitchButton.h"
#include "apps/qt/TableCard.h"
#include "apps/qt/Theme.h"
#include "apps/qt/WholeWordLabel.h"

namespace amfield {

using namespace screen_widget;

namespace {

// Maps an element's role to a button look: Primary and Destructive keep theirs, and every other
// role falls to Secondary. Switch and PortCard never reach it, because createButton and
// placeButton draw those another way.
ActionButton::Role buttonRole(const Element& e) {
    switch (e.role) {
        case ElementRole::Primary:
            return ActionButton::Role::Primary;
        case ElementRole::Destructive:
            return ActionButton::Role::Destructive;
        default:
            return ActionButton::Role::Secondary;
    }
}

// A white rounded card grouping fields or rows.
QWidget* card(QWidget* parent, QVBoxLayout** layout, int margin) {
    // Rows come in with margin 0 and get no spacing, so they touch and draw their own separators.
    // Fields come in with 14 and are spaced 6 apart. The card's layout is handed back through
    // `layout` so the caller keeps filling the same card.
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("card"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("QWidget#card { background: white; border: 1px solid %1;"
                                    " border-radius: 14px; }")
                         .arg(palette::kSeparator.name()));
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(margin, margin, margin, margin);
    (*layout)->setSpacing(margin == 0 ? 0 : 6);
    return w;
}

// Plain text, so a placeholder's characters show as written. It stands above its field as a
// caption rather than inside it.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    Theme::setFont(l, 13, QFont::DemiBold);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, palette::kSecondaryText);
    l->setPalette(p);
    return l;
}

}  // namespace

// What is being laid out while one screen is built: the open card of fields or rows, the grid of
// tiles, the footer of a form.
struct ScreenWidget::Placement {
    QVBoxLayout* layout = nullptr;      // the screen's column
    QVBoxLayout* formLayout = nullptr;  // the card being filled with fields
    QVBoxLayout* rowsLayout = nullptr;  // the card being filled with rows
    QGridLayout* tiles = nullptr;       // secondary buttons, two to a line
    // Buttons of the current tile run still to place. Zero means no grid is open, and the next
    // plain button checks for a new run.
    std::size_t tileRunLeft = 0;
    int tileIndex = 0;
    // The rows of the open card, so the row before a new one gets its separator.
    std::vector<DisclosureRow*> rows;
    // Counts rows over the whole screen, not per card: it is the index handed to selectRow.
    int rowIndex = 0;
    bool labelsHeadTheScreen = true;  // labels above everything else head the screen
    bool hasInputs = false;           // a form: its main action stays in reach under the fields
    bool hasImage = false;
    // Set once a text view has taken the stretch; after that, no closing stretch is added under
    // the content.
    bool expanding = false;
    QWidget* footer = nullptr;
    QHBoxLayout* footerRow = nullptr;  // the main action and the buttons beside it
};

// Rebuilds the whole content from the screen's model. It clears the old widgets, places each
// element in order, swaps in the new footer and fills every widget from the model. When the screen
// is already gone, nothing is rebuilt and the old widgets stay.
void ScreenWidget::build() {
    auto controller = controller_.lock();
    if (!controller)
        return;
    const ScreenModel& model = controller->view();

    Placement place;
    place.layout = startContent();
    const bool headed = !model.heading.empty();
    if (headed)
        addHeading(place.layout, model);
    place.labelsHeadTheScreen = !headed;
    // Scanned before anything is placed, because whether a label or button moves into the footer
    // depends on an input anywhere on the screen, even one placed after it.
    for (const Element& e : model.elements()) {
        place.hasInputs = place.hasInputs || isInput(e.kind);
        place.hasImage = place.hasImage || e.kind == ElementKind::Image;
    }
    // With an image, the content sits a third of the way down: a stretch of 1 above and 2 below.
    // For 300 px of spare height that is 100 above and 200 below.
    if (place.hasImage)
        place.layout->addStretch(1);

    for (std::size_t i = 0; i < model.elements().size(); ++i)
        placeElement(place, model.elements(), i);
    if (!place.expanding)
        place.layout->addStretch(place.hasImage ? 2 : 1);

    scroll_->setWidget(content_);
    // setWidget() turns background filling on; the screen's background image shows through.
    content_->setAutoFillBackground(false);
    // The old footer is hidden at once and deleted later, as build may run inside a handler of one
    // of its buttons.
    if (footer_) {
        footer_->hide();
        footer_->deleteLater();
    }
    footer_ = place.footer;
    // Added to the root layout, outside the scroll area, so the main action stays in view while
    // the fields scroll.
    if (footer_)
        rootLayout_->addWidget(footer_);
    // Labels, images, progress bars and tables are created without their content, so this refresh
    // is what fills them.
    refreshAll();
    updateColumn();
}

QVBoxLayout* ScreenWidget::startContent() {
    // Taking the old content back from the scroll area keeps QScrollArea::setWidget from deleting
    // it at once when the new content is set.
    if (content_) {
        // May run inside a handler of one of the old widgets: let them go later.
        scroll_->takeWidget();
        content_->hide();
        content_->deleteLater();
    }
    // Cleared so that lookups by id never find the old widgets, which are about to be deleted.
    widgets_.clear();
    frames_.clear();
    builtIds_.clear();

    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("content"));
    content_->setAutoFillBackground(false);
    content_->installEventFilter(this);
    auto* layout = new QVBoxLayout(content_);
    // 16 px at the sides, 20 at the top and 24 at the bottom.
    layout->setContentsMargins(kMargin, kMargin + 4, kMargin, kMargin + 8);
    layout->setSpacing(kSpacing);
    return layout;
}

// The heading in 22 px bold, then the hint in 14 px secondary text, then 6 px before the first
// element. The hint label is added even when the hint is empty.
void ScreenWidget::addHeading(QVBoxLayout* layout, const ScreenModel& model) {
    auto* heading = new QLabel(q(model.heading), content_);
    heading->setObjectName(QStringLiteral("screenHeading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    // A long word (a file name) is cut at the column's edge instead of widening the screen.
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Theme::setFont(heading, 22, QFont::Bold);
    auto* hint = new QLabel(q(model.hint), content_);
    hint->setObjectName(QStringLiteral("screenHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    Theme::setFont(hint, 14);
    QPalette p = hint->palette();
    p.setColor(QPalette::WindowText, palette::kSecondaryText);
    hint->setPalette(p);
    layout->addWidget(heading);
    layout->addWidget(hint);
    layout->addSpacing(6);
}

// Records the id in screen order, then closes whatever the element cannot join. Any non-input ends
// the open card of fields, any non-row ends the card of rows, and any non-label ends the run of
// banner labels. So a field after a button opens a new card.
void ScreenWidget::placeElement(Placement& place, const std::vector<Element>& elements,
                                std::size_t index) {
    const Element& e = elements[index];
    builtIds_.push_back(e.id);
    if (!isInput(e.kind))
        place.formLayout = nullptr;
    if (e.kind != ElementKind::Row)
        place.rowsLayout = nullptr;
    if (e.kind != ElementKind::Label)
        place.labelsHeadTheScreen = false;

    switch (e.kind) {
        case ElementKind::Label:
            // A BesideMain label on a form goes into the footer's column. It lands above or below
            // the button row depending on whether it comes before or after the first footer
            // button.
            if (place.hasInputs && e.role == ElementRole::BesideMain) {
                // Said where the main action is, and read before it.
                if (!place.footer)
                    place.footer = createFooter();
                QWidget* label = createLabel(e, false);
                label->setParent(place.footer);
                place.footer->layout()->addWidget(label);
            } else {
                place.layout->addWidget(createLabel(e, place.labelsHeadTheScreen));
            }
            break;
        case ElementKind::Button:
            placeButton(place, elements, index);
            break;
        case ElementKind::TextField:
        case ElementKind::TextArea:
            placeInput(place, e);
            break;
        case ElementKind::TextView:
            // Stretch 1: the text view takes the height left over.
            place.layout->addWidget(createTextView(e), 1);
            place.expanding = true;
            break;
        case ElementKind::Image:
            place.layout->addWidget(createImage(e));
            break;
        case ElementKind::ProgressBar:
            place.layout->addWidget(createProgressBar(e));
            break;
        case ElementKind::Row:
            placeRow(place, e);
            break;
        case ElementKind::Table: {
            // Created with no columns, so it lays out nothing until setTable gives it a table.
            auto* table = new TableCard(content_);
            table->setObjectName(q(e.id));
            widgets_[e.id] = table;
            place.layout->addWidget(table);
            break;
        }
    }
}

void ScreenWidget::placeButton(Placement& place, const std::vector<Element>& elements,
                               std::size_t index) {
    const Element& e = elements[index];
    // Port cards stand on their own line and never join a tile run.
    if (e.role == ElementRole::PortCard) {
        auto* b = new PortButton(q(e.badge), content_);
        b->setObjectName(q(e.id));
        connect(b, &QPushButton::clicked, this, [this, id = e.id] {
            withController([&](ViewController& c) { model_.press(c, id); });
        });
        widgets_[e.id] = b;
        place.layout->addWidget(b);
        return;
    }
    if (place.tileRunLeft == 0) {
        // Runs of four or more plain buttons read best as a grid of tiles.
        std::size_t run = 0;
        // Counts plain buttons from this one on, stopping at the first element that is not a
        // button or is Primary, PortCard or Switch. For example, Destructive, Secondary,
        // Secondary, Secondary, Primary gives a run of 4: a two-by-two grid.
        for (std::size_t k = index; k < elements.size(); ++k, ++run) {
            const Element& next = elements[k];
            if (next.kind != ElementKind::Button || next.role == ElementRole::Primary ||
                next.role == ElementRole::PortCard || next.role == ElementRole::Switch)
                break;
        }
        // A run of three or fewer places its buttons one to a line.
        if (run >= 4) {
            place.tileRunLeft = run;
            place.tiles = new QGridLayout;
            place.tiles->setHorizontalSpacing(10);
            place.tiles->setVerticalSpacing(10);
            place.tiles->setColumnStretch(0, 1);
            place.tiles->setColumnStretch(1, 1);
            place.tileIndex = 0;
            place.layout->addLayout(place.tiles);
        }
    }
    QWidget* b = createButton(e);
    if (place.hasInputs && (e.role == ElementRole::Primary || e.role == ElementRole::BesideMain)) {
        // The form's main action stays in reach under the fields, with what belongs beside it.
        if (!place.footer)
            place.footer = createFooter();
        if (!place.footerRow) {
            place.footerRow = new QHBoxLayout;
            place.footerRow->setSpacing(10);
            static_cast<QVBoxLayout*>(place.footer->layout())->addLayout(place.footerRow);
        }
        b->setParent(place.footer);
        // The main action gets stretch 2 and each button beside it gets 1. With one button beside
        // it, the main action takes two thirds of the row.
        place.footerRow->addWidget(b, e.role == ElementRole::Primary ? 2 : 1);
    } else if (place.tileRunLeft > 0) {
        // Five tiles fill (0,0), (0,1), (1,0), (1,1) and (2,0), so the fifth sits alone on the
        // left.
        place.tiles->addWidget(b, place.tileIndex / 2, place.tileIndex % 2);
        ++place.tileIndex;
        --place.tileRunLeft;
    } else {
        place.layout->addWidget(b);
    }
}

// A translucent band with a separator line on top. Its sides match the content's margins, with 10
// px above and 12 below.
QWidget* ScreenWidget::createFooter() {
    // Parented when it is laid out, after the fields: the Tab order reaches the main action last.
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("footer"));
    footer->setAttribute(Qt::WA_StyledBackground);
    footer->setStyleSheet(QStringLiteral("QWidget#footer { background: rgba(246, 248, 251, 235);"
                                         " border-top: 1px solid %1; }")
                              .arg(palette::kSeparator.name()));
    auto* fl = new QVBoxLayout(footer);
    fl->setContentsMargins(kMargin, 10, kMargin, 12);
    return footer;
}

// The first input of a run opens a card with 14 px margins, and each later one in the same card
// adds 6 px to the card's own spacing. A text field becomes a line edit; a text area becomes a
// name field in its bordered box.
void ScreenWidget::placeInput(Placement& place, const Element& e) {
    if (!place.formLayout)
        place.layout->addWidget(card(content_, &place.formLayout, 14));
    else
        place.formLayout->addSpacing(6);
    if (!e.placeholder.empty())
        place.formLayout->addWidget(caption(q(e.placeholder), content_));
    if (e.kind == ElementKind::TextField) {
        place.formLayout->addWidget(createLineEdit(e));
    } else {
        QWidget* box = createNameField(e);
        place.formLayout->addWidget(box);
    }
}

QWidget* ScreenWidget::createLineEdit(const Element& e) {
    auto* edit = new QLineEdit(content_);
    edit->setObjectName(q(e.id));
    edit->setMinimumHeight(44);
    // On focus the border grows by 1 px and the padding shrinks by 1, so the text does not move.
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px;"
                       " padding: 4px 10px; color: %3; }"
                       "QLineEdit:focus { border: 2px solid %4; padding: 3px 9px; }")
            .arg(QColor(0xF7, 0xF9, 0xFB).name(), palette::kSeparator.name(), palette::kText.name(),
                 palette::kAccent.name()));
    if (e.inputHint == InputHint::NumbersAndPunctuation)
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText);
    // Set before the connection, so the model's own text is not sent back to it as an edit.
    edit->setText(q(e.text));
    connect(edit, &QLineEdit::textChanged, this, [this, id = e.id](const QString& text) {
        withController([&](ViewController& c) { model_.edit(c, id, text.toStdString()); });
    });
    widgets_[e.id] = edit;
    return edit;
}

QWidget* ScreenWidget::createNameField(const Element& e) {
    auto* edit = new NameField(content_);
    edit->setObjectName(q(e.id));
    edit->setFrameShape(QFrame::NoFrame);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; }"));
    // Set before the connection, so the initial text is not reported as an edit.
    edit->setPlainText(q(e.text));
    auto* box = new BorderedBox(edit, content_);
    box->setFixedHeight(kNameFieldHeight);
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, id = e.id] {
        withController(
            [&](ViewController& c) { model_.edit(c, id, edit->toPlainText().toStdString()); });
    });
    // The editor goes into widgets_ and its bordered box into frames_. The box, at
    // kNameFieldHeight, is what the card lays out.
    widgets_[e.id] = edit;
    frames_[e.id] = box;
    return box;
}

// Each run of rows gets its own edge-to-edge card. Every row but the last in a card gets a
// separator below it, set when the next row arrives. Two cards of two rows each give the indices
// 0, 1, 2 and 3.
void ScreenWidget::placeRow(Placement& place, const Element& e) {
    if (!place.rowsLayout) {
        place.layout->addWidget(card(content_, &place.rowsLayout, 0));
        place.rows.clear();
    }
    auto* row = new DisclosureRow(content_);
    row->setObjectName(q(e.id));
    row->setText(q(e.text));
    connect(row, &DisclosureRow::clicked, this, [this, index = place.rowIndex] {
        withController([&](ViewController& c) { model_.selectRow(c, index); });
    });
    if (!place.rows.empty())
        place.rows.back()->setSeparatorBelow(true);
    place.rows.push_back(row);
    widgets_[e.id] = row;
    place.rowsLayout->addWidget(row);
    ++place.rowIndex;
}

// A Switch role gets the on/off switch and any other role an ActionButton in its role's look. Both
// report a press by the element's id.
QWidget* ScreenWidget::createButton(const Element& e) {
    QPushButton* b = nullptr;
    if (e.role == ElementRole::Switch)
        b = new SwitchButton(content_);
    else
        b = new ActionButton(buttonRole(e), content_);
    b->setObjectName(q(e.id));
    connect(b, &QPushButton::clicked, this,
            [this, id = e.id] { withController([&](ViewController& c) { model_.press(c, id); }); });
    widgets_[e.id] = b;
    return b;
}

QWidget* ScreenWidget::createLabel(const Element& e, bool header) {
    // Labels above everything else name the screen's subject (the AM's port and ESN): a banner.
    auto* l = new WholeWordLabel(header ? WholeWordLabel::Look::Banner : WholeWordLabel::Look::Note,
                                 content_);
    l->setObjectName(q(e.id));
    widgets_[e.id] = l;
    return l;
}

QWidget* ScreenWidget::createProgressBar(const Element& e) {
    auto* bar = new QProgressBar(content_);
    bar->setObjectName(q(e.id));
    // A value of 0..1 in 1000 steps: 0.25 shows as 250.
    bar->setRange(0, kProgressSteps);
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->setMinimumHeight(30);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: 1px solid %2;"
                                      " border-radius: 9px; color: %3; }"
                                      "QProgressBar::chunk { background: %4; border-radius: 8px; }")
                           .arg(palette::kCard.name(), palette::kSeparator.name(),
                                palette::kText.name(), palette::kOnline.lighter(150).name()));
    widgets_[e.id] = bar;
    return bar;
}

QWidget* ScreenWidget::createImage(const Element& e) {
    auto* l = new QLabel(content_);
    l->setObjectName(q(e.id));
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumHeight(200);
    widgets_[e.id] = l;
    return l;
}

// Read-only but selectable by mouse and keyboard, at least 220 px high, with a 10 px margin
// inside. The bordered box is what gets laid out; the view itself is what widgets_ holds.
QWidget* ScreenWidget::createTextView(const Element& e) {
    auto* view = new QPlainTextEdit(content_);
    view->setObjectName(q(e.id));
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: %1; }")
                            .arg(palette::kText.name()));
    view->setMinimumHeight(220);
    view->document()->setDocumentMargin(10);
    auto* box = new BorderedBox(view, content_);
    widgets_[e.id] = view;
    frames_[e.id] = box;
    return box;
}

}  // namespace amfield

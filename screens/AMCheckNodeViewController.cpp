/*
 * The self-check result page is built from checkNodes and checkResult, which are set before the
 * push. viewDidLoad adds the title, a summary label and the details button, then opens in table
 * mode. showDetails swaps the table made by tableRows for a bordered, read-only text view holding
 * checkResult, and swaps it back. Because both elements are removed on each toggle, only one of
 * them is ever in the view. summaryText and tableRows are static and depend only on the nodes
 * passed in, and Setting pushes the settings screen on top.
 */
#include "screens/AMCheckNodeViewController.h"

#include <algorithm>

#include "protocol/NumberText.h"
#include "screens/ScreenElements.h"
#include "screens/SettingTableViewController.h"

namespace amfield {
namespace {

constexpr const char* kNavBarLabel = "navBarLabel";

// A threshold as the table shows it: the character the AM sent when it is printable (the AMs send
// digits, "%c" in the text), else its code, which an empty or control character would hide.
std::string thresholdText(std::uint8_t byte) {
    // Space (0x20) and DEL (0x7F) fall outside the printable range. So byte 0x33 shows as "3",
    // while 0x00 or 0x07 show as their number.
    if (byte > 0x20 && byte < 0x7F)
        return std::string(1, static_cast<char>(byte));
    return text::decimal(byte);
}

}  // namespace

std::shared_ptr<AMCheckNodeViewController> AMCheckNodeViewController::create(AppEnvironment& env) {
    return std::make_shared<AMCheckNodeViewController>(env);
}

AMCheckNodeViewController::AMCheckNodeViewController(AppEnvironment& env)
    : ViewController(kKind), env_(env) {}

std::string AMCheckNodeViewController::summaryText(const std::vector<CheckNode>& nodes,
                                                   const Translator& language) {
    if (nodes.empty())
        return language.tr("The AM reported no check.");
    // The summary counts the nodes whose failedRecently() is true. For example, 4 nodes with 2 of
    // them failed give "%1 of %2" with 2 and 4, which reads "2 of 4 checks failed recently".
    const auto failed = static_cast<std::size_t>(std::count_if(
        nodes.begin(), nodes.end(), [](const CheckNode& n) { return n.failedRecently(); }));
    if (failed == 0)
        return language.tr("None of the %1 checks failed recently", nodes.size());
    return language.tr("%1 of %2 checks failed recently", failed, nodes.size());
}

std::vector<TableRow> AMCheckNodeViewController::tableRows(const std::vector<CheckNode>& nodes) {
    std::vector<TableRow> rows;
    rows.reserve(nodes.size());
    for (const CheckNode& n : nodes) {
        // The four cells follow the column order set in showDetails. The row's flag is
        // failedRecently(), which marks the row.
        rows.push_back(
            TableRow{{n.deviceName, n.checkName, text::decimal(n.failTimes),
                      thresholdText(n.logThreshold) + " / " + thresholdText(n.alarmThreshold)},
                     n.failedRecently()});
    }
    return rows;
}

void AMCheckNodeViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.setTitle(env_.tr("AM%1 Check Result", AMNumber));
    v.rightBarButtonTitle = env_.tr("Setting");
    v.backgroundImage = "bg.png";
    v.add(makeElement(kNavBarLabel, ElementKind::Label));
    v.add(makeElement(kSummaryLabel, ElementKind::Label, summaryText(checkNodes, env_.translator)));
    v.add(makeElement(kDetailsButton, ElementKind::Button));
    // The page always opens on the table. This also sets the details button's title to "Details".
    showDetails(false);
}

void AMCheckNodeViewController::showDetails(bool details) {
    showsDetails_ = details;
    ScreenModel& v = view();
    v.setText(kDetailsButton, details ? env_.tr("Table") : env_.tr("Details"));
    // Both elements are removed whichever mode comes next, so toggling back and forth never stacks
    // a second table or text view.
    v.removeElements(kTableId);
    v.removeElements(kTextViewId);
    if (details) {
        Element text = makeElement(kTextViewId, ElementKind::TextView, checkResult);
        text.fontPointSize = 17;
        text.borderColour = Rgb{128, 128, 128};
        text.borderWidth = 1.0;
        text.cornerRadius = 5.0;
        v.add(text);
    } else {
        Element table = makeElement(kTableId, ElementKind::Table);
        table.columns = {env_.tr("Device"), env_.tr("Check"), env_.tr("Last fail times"),
                         env_.tr("Thresholds (log / alarm)")};
        table.rows = tableRows(checkNodes);
        v.add(table);
    }
    // Fonts are applied after adding, because the text view just created needs the body font as
    // well.
    updateFonts();
}

void AMCheckNodeViewController::buttonPressed(const std::string& id) {
    if (id == kDetailsButton)
        showDetails(!showsDetails_);
}

void AMCheckNodeViewController::updateFonts() {
    view().setBodyFont({kTextViewId, kNavBarLabel});
}

void AMCheckNodeViewController::doSetting() {
    env_.ui->navigation().pushViewController(SettingTableViewController::create(env_), true);
}

}  // namespace amfield

// The self-check result page: a summary ("2 of 4 checks failed recently"), a table of the check
// nodes (device, check, last fail times, log and alarm thresholds) with the nodes that failed
// recently marked, and "Details", which shows the gathered text of every node as the AM's
// read-out gives it (what support asks for) in its read-only text view, and back. Passive: it never
// takes the transport's callbacks, so the screen beneath keeps handling replies and link losses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/ReplyDecoders.h"
#include "screens/AppEnvironment.h"
#include "ui/ViewController.h"

namespace amfield {

class AMCheckNodeViewController : public ViewController {
public:
    static constexpr const char* kKind = "AMCheckNodeViewController";
    static constexpr const char* kTextViewId = "checkNodeResultUITextView";
    static constexpr const char* kSummaryLabel = "checkSummaryLabel";
    static constexpr const char* kTableId = "checkNodeTable";
    static constexpr const char* kDetailsButton = "checkDetailsButton";

    static std::shared_ptr<AMCheckNodeViewController> create(AppEnvironment& env);
    explicit AMCheckNodeViewController(AppEnvironment& env);

    // Set before the screen is pushed: the text of every node and the same nodes as values.
    std::uint32_t AMNumber = 0;
    std::string checkResult;
    std::vector<CheckNode> checkNodes;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override { updateFonts(); }
    void updateFonts() override;
    void buttonPressed(const std::string& id) override;
    void rightBarButtonPressed() override { doSetting(); }
    void doSetting();

    // The text view in place of the table (after "Details"), or the table.
    bool showsDetails() const { return showsDetails_; }

    // "2 of 4 checks failed recently", "None of the 4 checks failed recently", or that the AM
    // reported none, in `language`.
    static std::string summaryText(const std::vector<CheckNode>& nodes, const Translator& language);
    // One row per node: device, check, last fail times, "LOG / ALARM" thresholds; a node that
    // failed recently is marked.
    static std::vector<TableRow> tableRows(const std::vector<CheckNode>& nodes);

private:
    void showDetails(bool details);

    AppEnvironment& env_;
    bool showsDetails_ = false;
};

}  // namespace amfield

// The burn screen: a form of the seven items that it fills with the AM's current values and
// checks; Burn starts a burn job of the service for its AM, and the screen shows that job's
// progress, its "Burn Succeed!", its read-back and its outcome. The job goes on whatever the
// operator does with the screen. Takes the link's replies while it or a passive page above it is
// in front. Main queue only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "commissioning/BurnFormCheck.h"
#include "protocol/ReplyDecoders.h"
#include "screens/AMServiceScreen.h"
#include "site/BurnService.h"

namespace amfield {

class AMBurningViewController : public AMServiceScreen, public BurnServiceListener {
public:
    static constexpr const char* kKind = "AMBurningViewController";

    // Creates the screen, makes it the link's reply handler and a listener of the burns.
    static std::shared_ptr<AMBurningViewController> create(AppEnvironment& env);
    explicit AMBurningViewController(AppEnvironment& env);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void updateFonts() override;
    void buttonPressed(const std::string& id) override;
    void textEdited(const std::string& id) override;

    void burningAM();
    // Reads the form in order into the text and value properties; at the first unacceptable
    // field shows "错误!" with its message, focuses that field and returns false.
    bool burningTextCheck();

    // Replies to the screen's own request: the AM's current values for the form.
    void handleReply(const Reply& reply) override;
    void handleBodyAMInfo(ByteView body, bool isCheckCrc);

    // The burn job this screen started last, while the service tells of it.
    void burnProgress(BurnJob& job) override;
    void burnStored(BurnJob& job) override;
    void burnEnded(BurnJob& job, const BurnOutcome& outcome) override;

    std::int64_t expectedLength = 0;
    std::int64_t currentLength = 0;
    // A burn of this screen has been stored whole: its read-back is under way or done.
    bool isBurned = false;

    // The form's text properties, as last checked (UTF-8), and the values they stand for.
    BurnFormTexts formText;
    BurnValues sent;

    // Burn is taken once the form has been filled with the AM's current values, or once reading
    // them failed or ran out of time (the operator is told).
    bool formFilled() const { return formFilled_; }
    // Puts the values of the site plan's row for this AM into the form ("Fill from plan"); the
    // operator may still change them. False when the plan has no row for the AM.
    bool fillFromPlan();
    // The burn this screen started is under way (or its read-back).
    bool burning() const;
    const std::shared_ptr<BurnJob>& job() const { return job_; }

protected:
    void alertAnswered(AlertView& alert, int index) override;
    void operationAbandoned(Abandoned why) override;

private:
    // Writes the AM-information request for the form; false, after its alert, when the AM
    // number is not 1..3 or the AM is offline.
    bool requestAMInfo();
    bool formIsEmpty() const;
    // Starts the burn job and shows its progress.
    void startBurning();
    bool rejectField(const char* fieldId, const std::string& message);
    void fillForm(const AMInfo& info);
    void setFieldFromAM(const char* fieldId, const std::string& text);
    BurnFormTexts formTexts() const;
    void setFormFilled(bool filled);
    // Under Burn: which of the form's values differ from the AM's plan row.
    void showPlanDifferences();
    // "Records": the record of a step could not be written.
    void tellRecordProblem(const std::optional<std::string>& problem);

    std::shared_ptr<AlertView> allEmptyConfirmation_;
    bool formFilled_ = false;
    std::uint64_t fillRequest_ = 0;
    std::shared_ptr<BurnJob> job_;
    // What the screen itself last put into each field: a field whose text differs has been
    // edited by the operator, and the fill on appearing leaves it alone.
    std::map<std::string, std::string> lastFilled_;
};

}  // namespace amfield

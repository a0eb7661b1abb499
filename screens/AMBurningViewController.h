// The burn screen: a form of seven items (IP address, TPID1, TPID2, Pevlan, Cevlan, device name,
// port name) that it checks, writes into one AM in a single write, counts on a progress bar and
// then reads back to verify. Takes the link's replies while it or a passive page above it is in
// front. Main queue only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "commissioning/BurnFormCheck.h"
#include "commissioning/BurnRecord.h"
#include "protocol/ReplyDecoders.h"
#include "screens/AMServiceScreen.h"

namespace amfield {

class AMBurningViewController;

// Drives a burn screen without an operator at the form (burning a site plan): told when the form
// holds the AM's values, and when the burn is over. While one is set, the screen raises none of
// its outcome alerts (the observer shows the outcome), skips the all-empty confirmation (the plan
// is the confirmation) and, when its AM goes offline, leaves the leaving to the observer.
class BurnObserver {
public:
    virtual ~BurnObserver() = default;
    virtual void burnScreenReady(AMBurningViewController& screen) = 0;
    // `verified`: the seven items were stored and read back as sent. Otherwise `alert` says why
    // not; `linkLost` when the link to the box went.
    virtual void burnEnded(AMBurningViewController& screen, bool verified, const std::string& alert,
                           bool linkLost) = 0;
};

class AMBurningViewController : public AMServiceScreen {
public:
    static constexpr const char* kKind = "AMBurningViewController";
    static constexpr std::int64_t kBurnItemCount = 7;

    // Creates the screen and makes it the link's reply handler.
    static std::shared_ptr<AMBurningViewController> create(AppEnvironment& env);
    explicit AMBurningViewController(AppEnvironment& env);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void updateFonts() override;
    void buttonPressed(const std::string& id) override;

    void burningAM();
    // Reads the form in order into the text and value properties; at the first unacceptable
    // field shows "错误!" with its message, focuses that field and returns false.
    bool burningTextCheck();
    void checkBurned();

    // Reply handlers.
    void handleReply(const Reply& reply) override;
    void handleBodyAMInfo(ByteView body);
    void handleBodyBurningIP(ByteView body) { handleBurnResult(BurnItem::IP, body); }
    void handleBurningVLANTYPE1(ByteView body) { handleBurnResult(BurnItem::TPID1, body); }
    void handleBurningVLANTYPE2(ByteView body) { handleBurnResult(BurnItem::TPID2, body); }
    void handleBurningPevlan(ByteView body) { handleBurnResult(BurnItem::Pevlan, body); }
    void handleBurningCevlan(ByteView body) { handleBurnResult(BurnItem::Cevlan, body); }
    void handleBurningDevicename(ByteView body) { handleBurnResult(BurnItem::Devicename, body); }
    void handleBurningIfname(ByteView body) { handleBurnResult(BurnItem::Ifname, body); }

    std::int64_t expectedLength = 0;
    std::int64_t currentLength = 0;
    bool isBurned = false;
    Bytes allSendData;

    // The form: texts as typed (UTF-8) and the values they stand for.
    std::string ipAddrText, tpid1Text, tpid2Text, pevlanText, cevlanText, devText, portText;
    std::uint32_t ipAdd = 0;  // first address byte most significant (1.2.3.4 is 0x01020304)
    std::uint32_t tpid1 = 0, tpid2 = 0, pevlan = 0, cevlan = 0;

    // Burn is taken once the form has been filled with the AM's current values, or once reading
    // them failed or ran out of time (the operator is told).
    bool formFilled() const { return formFilled_; }
    // Puts the values of the site plan's row for this AM into the form ("Fill from plan"); the
    // operator may still change them. False when the plan has no row for the AM.
    bool fillFromPlan();
    void setObserver(std::weak_ptr<BurnObserver> observer) { observer_ = std::move(observer); }
    // A burn (or its read-back) is under way.
    bool burning() const { return burnOpen_; }
    // The ESN of the AM this screen burns, as it was when the screen was last in front.
    const std::string& planEsn() const { return amEsn(); }

protected:
    void alertAnswered(AlertView& alert, int index) override;
    void operationAbandoned(const std::string& reason) override;
    void amWentOffline() override;

private:
    // Writes the AM-information request; false, after its alert, when the AM number is not 1..3
    // or the AM is offline.
    bool requestAMInfo();
    void handleBurnResult(BurnItem item, ByteView body);
    bool formIsEmpty() const;
    // The seven request frames, in order, for this AM and its current channel type.
    void buildAllSendData();
    // The seven frames, the progress bar, then allSendData in one write.
    void startBurning();
    bool rejectField(const char* fieldId, const std::string& message);
    void fillForm(const AMInfo& info);
    // The first item the AM did not keep, as its message; nothing when all seven agree.
    std::optional<std::string> firstUnverifiedItem(const AMInfo& info) const;
    void setFieldFromAM(const char* fieldId, const std::string& text);

    BurnFormTexts formTexts() const;
    void setFormFilled(bool filled);
    double now() const;
    BurnValues sentValues() const;
    // Records the burn's outcome and tells the plan's rows and an observer. `succeeded` (seven
    // stored, the read-back still to come) is recorded but does not end the burn.
    void endBurn(const char* outcome, const std::string& alert, bool linkLost = false);
    // Shows an outcome alert, unless an observer drives the screen (it shows the outcome).
    void showOutcome(const std::string& title, const std::string& alert);
    bool showsOutcomeAlerts() const override;
    std::shared_ptr<BurnObserver> observer() const { return observer_.lock(); }

    std::shared_ptr<AlertView> allEmptyConfirmation_;
    bool formFilled_ = false;
    // The burn in progress (or last sent), as the burn ledger names it, and whether a failure
    // has come for it: then it never counts as succeeded.
    std::uint64_t burnId_ = 0;
    bool burnFailed_ = false;
    // A burn (or its read-back) is under way: its outcome is still to be recorded.
    bool burnOpen_ = false;
    BurnRecordDetails details_;
    std::weak_ptr<BurnObserver> observer_;
    // What the screen itself last put into each field: a field whose text differs has been
    // edited by the operator, and the fill on appearing leaves it alone.
    std::map<std::string, std::string> lastFilled_;
};

}  // namespace amfield

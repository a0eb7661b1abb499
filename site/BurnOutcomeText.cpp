/*
 * Turns a burn's outcome into the translated alert the operator sees, chosen by its reason: a
 * verified burn gives an empty text, item failures take the message of the failed item's entry,
 * and the others take fixed texts.
 */
#include "site/BurnOutcomeText.h"

#include "site/OperatorTexts.h"

namespace amfield {

std::string burnOutcomeText(const BurnOutcome& outcome, int port, const Translator& language) {
    // Picks one message of the failed item's entry and translates it; when the outcome names no
    // item, the alert is empty.
    const auto itemText = [&](auto message) {
        return outcome.item ? language.tr(message(burnItemEntry(*outcome.item))) : std::string();
    };
    switch (outcome.reason) {
        case BurnReason::Verified:
            return {};
        case BurnReason::AlreadySet:
            return language.tr(kAlreadySetMessage);
        case BurnReason::ItemCheckFailed:
            return itemText([](const BurnItemEntry& s) { return s.crcMessage; });
        case BurnReason::ItemWrongTag:
            return itemText([](const BurnItemEntry& s) { return s.tagMessage; });
        case BurnReason::ItemNotStored:
            return itemText([](const BurnItemEntry& s) { return s.failureMessage; });
        case BurnReason::Timeout:
            return language.tr(kRequestTimeoutMessage);
        case BurnReason::ReadBackTimeout:
            return language.tr(kReadBackTimeoutMessage);
        case BurnReason::ReadBackUnreadable:
            // The only case whose wording comes from the outcome itself rather than a fixed text.
            return language.tr(outcome.message);
        case BurnReason::ReadBackDiffers:
            return itemText([](const BurnItemEntry& s) { return s.verifyMessage; });
        // Both reasons share one text, with the port filling %1.
        case BurnReason::Offline:
        case BurnReason::NotStarted:
            return language.tr(kOfflineMessage, port);
        case BurnReason::LinkLost:
            return language.tr(kLinkLostMessage);
    }
    // Reached only for a reason value outside the listed enumerators.
    return {};
}

}  // namespace amfield

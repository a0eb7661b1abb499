/*
 * Relays a burn's record-write problem to a "Records" alert. Both the stored and the ended
 * notifications go through tell(). It stays silent when there is no problem, when the job's
 * options say its own screen tells it, or when there is no user interface.
 */
#include "screens/RecordProblemAlerts.h"

#include "i18n/Translator.h"
#include "screens/AppEnvironment.h"

namespace amfield {

void RecordProblemAlerts::burnStored(BurnJob& job) {
    tell(job, job.storedRecordProblem());
}

void RecordProblemAlerts::burnEnded(BurnJob& job, const BurnOutcome& outcome) {
    tell(job, outcome.recordProblem);
}

void RecordProblemAlerts::tell(const BurnJob& job, const std::optional<std::string>& problem) {
    if (!problem || job.options().toldOnItsScreen || !env_.ui)
        return;
    env_.ui->showAlertWithTitle(env_.tr(N_("Records")),
                                env_.tr("The record could not be written: %1", *problem));
}

}  // namespace amfield

/*
 * Runs the records page. list() queries the store, filtered by the ESN field in any letter case
 * and capped at kListed. It rebuilds one row per record and keeps the records in listed_, so that
 * a pressed row can be shown in full by rowSelected. Filter lists again, Export writes every
 * record oldest first to a timestamped CSV in an exports folder beside the store, and Push calls
 * the environment's push hook. Without a store, the actions that need one are disabled and the
 * state label says why.
 */
#include "screens/RecordsViewController.h"

#include <filesystem>
#include <fstream>
#include <utility>

#include "commissioning/BurnRecord.h"
#include "commissioning/RecordsExport.h"
#include "commissioning/UtcTime.h"
#include "screens/ScreenElements.h"

namespace amfield {
namespace {

constexpr const char* kStateLabel = "recordsStateLabel";
// Row ids are this prefix plus the row index. removeElements clears the old rows by this prefix,
// and buttonPressed parses the index back out.
constexpr const char* kRowPrefix = "recordRow";

// The records keep language-independent codes; the view names them in the operator's language. A
// code this version does not know (written by a newer one) is shown as stored.
constexpr std::pair<const char*, const char*> kOperationNames[] = {
    {operation::kBurn, N_("Burn")},
    {operation::kBurnItem, N_("Burn result after its burn")},
    {operation::kVerify, N_("Read before burning")},
    {operation::kDefaultKey, N_("Set Default Key")},
    {operation::kRestoreFactory, N_("Restore Factory")},
    {operation::kAmInfo, N_("Basic Info")},
    {operation::kElectronicLabel, N_("Electronic Label")},
    {operation::kSelfCheck, N_("Self Check")},
    {operation::kOpticalModule, N_("Optical Module Info")}};
constexpr std::pair<const char*, const char*> kOutcomeNames[] = {
    {outcome::kVerified, N_("Verified")},
    {outcome::kFailed, N_("Failed")},
    {outcome::kSucceeded, N_("Succeeded")},
    {outcome::kShown, N_("Shown")}};

template <std::size_t N>
std::string nameOf(const std::string& code, const std::pair<const char*, const char*> (&names)[N],
                   const Translator& language) {
    // The first pair whose code matches gives the translated name. An unknown code falls through
    // and is returned as stored.
    for (const auto& [known, name] : names) {
        if (code == known)
            return language.tr(name);
    }
    return code;
}

}  // namespace

std::string RecordsViewController::operationName(const std::string& code,
                                                 const Translator& language) {
    return nameOf(code, kOperationNames, language);
}

std::string RecordsViewController::outcomeName(const std::string& code,
                                               const Translator& language) {
    return nameOf(code, kOutcomeNames, language);
}

std::shared_ptr<RecordsViewController> RecordsViewController::create(AppEnvironment& env) {
    return std::make_shared<RecordsViewController>(env);
}

RecordsViewController::RecordsViewController(AppEnvironment& env)
    : ViewController(kKind), env_(env) {}

void RecordsViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.setTitle(env_.tr("Records"));
    v.add(makeElement(kStateLabel, ElementKind::Label));
    Element filter = makeElement(kFilterField, ElementKind::TextField);
    filter.placeholder = "ESN";
    filter.alias = "esn";
    v.add(filter);
    v.add(makeElement(kFilterButton, ElementKind::Button, env_.tr("Filter")));
    v.add(makeElement(kExportButton, ElementKind::Button, env_.tr("Export CSV")));
    if (env_.pushRecords)
        v.add(makeElement(kPushButton, ElementKind::Button, env_.tr("Push to server…")));
    list();
}

void RecordsViewController::list() {
    ScreenModel& v = view();
    // Rows and listed_ are cleared together, so row indexes always point into the records now
    // listed.
    v.removeElements(kRowPrefix);
    listed_.clear();
    RecordStore* store = env_.site.records();
    // The enabled states follow the store on every listing, not only at load.
    v.setEnabled(kExportButton, store != nullptr);
    v.setEnabled(kFilterButton, store != nullptr);
    if (env_.pushRecords)
        v.setEnabled(kPushButton, store != nullptr);
    if (!store) {
        v.setText(kStateLabel, env_.tr("Running without records: %1", env_.site.recordsProblem()));
        return;
    }
    RecordQuery query;
    // An empty filter field lists all records up to kListed; otherwise only the typed ESN is asked
    // for.
    const std::string esn = v.text(kFilterField);
    if (!esn.empty())
        query.esn = esn;
    query.esnInAnyCase = true;
    query.limit = kListed;
    auto records = store->query(query);
    // On a failed query the label shows the failure, and listed_ stays empty, so no row can be
    // selected.
    if (!records) {
        v.setText(kStateLabel, records.failure().message);
        return;
    }
    listed_ = std::move(records.value());
    // With rows, the label shows the store's path; without rows, it says there is no record,
    // naming the ESN when one was typed.
    v.setText(kStateLabel, listed_.empty() ? (esn.empty() ? env_.tr("No record")
                                                          : env_.tr("No record of %1", esn))
                                           : store->path());
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        const Record& r = listed_[i];
        // timeMs times 1000 gives microseconds, the unit exportCsv passes from microsSince1970 to
        // the formatters.
        std::string text = formatLocalSeconds(r.timeMs * 1000) + "  " +
                           operationName(r.operation, env_.translator) + "  " +
                           outcomeName(r.outcome, env_.translator) + "\n" +
                           env_.tr("PORT%1", r.port) + "  " + r.esn;
        if (!r.alert.empty())
            text += "\n" + r.alert;
        // For example, the third record gets the id "recordRow2".
        v.add(makeElement(kRowPrefix + std::to_string(i), ElementKind::Row, text));
    }
    v.setNeedsDisplay();
}

void RecordsViewController::buttonPressed(const std::string& id) {
    if (id == kFilterButton) {
        list();
    } else if (id == kPushButton && env_.pushRecords && env_.site.records()) {
        env_.pushRecords();
    } else if (id == kExportButton) {
        RecordStore* store = env_.site.records();
        if (!store)
            return;
        // For a store at /data/records.db, exports go to /data/exports.
        const auto folder = std::filesystem::path(store->path()).parent_path() / "exports";
        auto written = exportCsv(*store, folder.string(), *env_.link.clock, env_.translator);
        env_.ui->showAlertWithTitle(
            env_.tr("Records"),
            written ? env_.tr("Exported to %1", written.value()) : written.failure().message);
    } else if (id.rfind(kRowPrefix, 0) == 0) {
        // rfind at position 0 tests for the prefix; the rest is the index, so "recordRow12" gives
        // 12, which rowSelected checks against listed_.
        rowSelected(std::stoi(id.substr(std::string(kRowPrefix).size())));
    }
}

void RecordsViewController::rowSelected(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= listed_.size())
        return;
    const Record& r = listed_[static_cast<std::size_t>(row)];
    // The operator's local time, and the UTC time that the exports carry.
    const std::string time =
        formatLocalSeconds(r.timeMs * 1000) + " (" + formatUtcMillis(r.timeMs * 1000) + ")";
    const std::string lines[] = {
        env_.tr("Time: %1", time),
        env_.tr("Operation: %1", operationName(r.operation, env_.translator)),
        env_.tr("Outcome: %1", outcomeName(r.outcome, env_.translator)),
        env_.tr("Alert: %1", r.alert),
        env_.tr("Box: %1", r.box),
        env_.tr("Port: %1", r.port),
        env_.tr("ESN: %1", r.esn),
        env_.tr("MAC: %1", r.mac),
        env_.tr("Operator: %1", r.operatorName),
        env_.tr("Handset: %1 (%2)", r.host, r.handset),
        env_.tr("Id: %1", r.id)};
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    text += "\n\n" + describeRecordDetails(r.details, env_.translator);
    env_.ui->showResultDialog(
        std::make_shared<ResultDialogView>(env_.tr("Record"), text, env_.ui->okButtonTitle()));
}

Result<std::string, RecordsError> RecordsViewController::exportCsv(const RecordStore& store,
                                                                   const std::string& folder,
                                                                   const Clock& clock,
                                                                   const Translator& language) {
    std::error_code error;
    // The error_code overload reports failure instead of throwing; a folder that already exists is
    // not an error.
    std::filesystem::create_directories(folder, error);
    if (error)
        return RecordsError{language.tr("export %1: %2", folder, error.message())};
    std::string stamp = formatUtcMillis(clock.microsSince1970());
    // Each ':' in the stamp becomes '-', so the stamp can form part of a file name.
    for (char& c : stamp) {
        if (c == ':')
            c = '-';
    }
    const std::string path =
        (std::filesystem::path(folder) / ("records-" + stamp + ".csv")).string();
    // Binary mode writes the exported text byte for byte, with no newline conversion.
    std::ofstream out(path, std::ios::binary);
    if (!out)
        return RecordsError{language.tr("export %1: cannot be written", path)};
    RecordQuery all;
    all.oldestFirst = true;
    auto written = exportRecords(store, all, ExportFormat::Csv, out);
    // Closing flushes before the stream is checked, so a failed final write shows in out. An
    // export failure is reported before any disk failure.
    out.close();
    if (!written)
        return written.failure();
    if (!out)
        return RecordsError{language.tr("export %1: the disk refused the text", path)};
    // On success the full path of the new file is returned, for the "Exported to" alert.
    return path;
}

}  // namespace amfield

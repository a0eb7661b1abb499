// The records of every operation on the AMs, newest first, filtered by ESN (in any letter case),
// each record's details on selection, and an export to a CSV file beside the records. The records'
// codes (operation, outcome) are named in the operator's language; the alert is shown as it was
// shown. Passive towards the link. Main queue only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commissioning/Record.h"
#include "screens/AppEnvironment.h"
#include "ui/ViewController.h"

namespace amfield {

class RecordsViewController : public ViewController {
public:
    static constexpr const char* kKind = "RecordsViewController";
    static constexpr const char* kFilterField = "esnFilterField";
    static constexpr const char* kFilterButton = "filterButton";
    static constexpr const char* kExportButton = "exportButton";
    static constexpr const char* kPushButton = "pushButton";
    // At most this many records are listed; the export holds them all.
    static constexpr std::size_t kListed = 200;

    static std::shared_ptr<RecordsViewController> create(AppEnvironment& env);
    explicit RecordsViewController(AppEnvironment& env);

    void viewDidLoad() override;
    void buttonPressed(const std::string& id) override;
    void rowSelected(int row) override;

    // Writes every record (oldest first) as CSV into `folder`, in a file named after the time
    // `clock` tells; the file's path or why not (in `language`).
    static Result<std::string, RecordsError> exportCsv(const RecordStore& store,
                                                       const std::string& folder,
                                                       const Clock& clock,
                                                       const Translator& language);

    // A record's operation and outcome codes as the operator reads them ("Burn", "Verified"); a
    // code this version does not know comes back as it is.
    static std::string operationName(const std::string& code, const Translator& language);
    static std::string outcomeName(const std::string& code, const Translator& language);

private:
    void list();

    AppEnvironment& env_;
    std::vector<Record> listed_;
};

}  // namespace amfield

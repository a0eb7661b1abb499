// Exporting the records for a spreadsheet (CSV) or another program (JSON), streamed: one record is
// in memory at a time, whatever their number.
//
// CSV: a UTF-8 byte-order mark (so that spreadsheets read the Chinese alerts), a header row, then
// one row per record with CRLF line ends and RFC 4180 quoting. Columns: id, time_utc, box, port,
// esn, mac, operation, outcome, alert, details (the details' JSON text), burn_id, reason, handset,
// host, operator, version, box_mac, wifi_name, plan_file, plan_line (empty when 0), then for a
// burn the values sent (ip, tpid1, tpid2, pevlan, cevlan, device_name, port_name) and read back
// (read_back_ip ... read_back_port_name), empty for other records, so that a spreadsheet shows
// them without unpacking the details.
// JSON: an array of objects with the names of the first twenty columns plus time_ms; details is
// the JSON object itself.
// Both are in time order, oldest first. Exports from several handsets merge without duplicates by
// the id column: a record keeps its id wherever it is copied.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "commissioning/RecordStore.h"

namespace amfield {

enum class ExportFormat { Csv, Json };

// Writes the records that `query` selects to `out`. The number written, or why it stopped (a
// records read failure, or `out` refusing the text).
Result<std::size_t, RecordsError> exportRecords(const RecordStore& store, const RecordQuery& query,
                                                ExportFormat format, std::ostream& out);

// The command `records export [--records PATH] [--format csv|json] [--since TIME] [--esn ESN]`
// of amfield-cli; `args` are the words after "records". TIME is a UTC time in ISO 8601
// (2026-12-13T08:00:00Z) or a date (2026-12-13); ESN matches in any letter case. The records are
// opened for reading only, so the handset may be running. Exit status: 0 when written, 1 when the
// export stopped part-way, 2 for a bad command line or records that cannot be opened (the message
// on `err` names the file).
int runRecordsExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace amfield

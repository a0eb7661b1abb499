// Site plans: the planning spreadsheet, saved as CSV, that gives per AM (by ESN) the seven values
// to burn. A plan is read whole at load; every row is checked there exactly as the burn form checks
// typed text, so that a loaded row can be burned as it stands.
//
// The file: UTF-8 with or without a byte-order mark, CRLF, LF or CR line ends, RFC 4180 quoting,
// cells separated by commas, semicolons or tabs (whichever the header row holds most: what a
// spreadsheet writes in the operator's locale). The first non-blank row names the columns, in any
// order; names are compared ignoring letter case, spaces, '_' and '-' ("Device Name",
// "device-name" and device_name are one column): esn (required), ip, tpid1, tpid2, pevlan, cevlan,
// device_name, port_name and note (kept for the operator, never sent). Every cell is trimmed of
// the spaces and tabs around it. A missing optional column reads as empty cells, and an empty cell
// means what an empty form field means: 0, or an empty name.
//
// What refuses the whole plan (one message that names the file, in the language given):
//  - the file cannot be read, or is larger than kMaxPlanBytes;
//  - it holds a zero byte or another control character than tab, CR and LF (a binary file);
//  - it is not UTF-8;
//  - it has no header row (an empty file), or the header names an unknown column, a column twice,
//    no esn column, or leaves a column unnamed before a named one;
//  - a quoted cell is never closed: everything after its opening quote would be guesswork;
//  - no row is left to load.
// What rejects one row (reported with the line on which the row starts and every problem it has,
// each with the plan's column name and its message, and left out while the good rows load):
//  - a non-empty cell beyond the header's columns (empty ones, as spreadsheets pad ragged rows,
//    are ignored); text between a closing quote and the next separator;
//  - an empty ESN or one longer than 32 bytes;
//  - an ESN on more than one row: every row with it is rejected;
//  - each field that checkBurnForm refuses, with its message.
// A row's problems are kept untranslated (DeferredText): whoever shows them translates them.
// Blank lines, and rows whose every cell is empty, are skipped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "commissioning/BurnFormCheck.h"
#include "i18n/Translator.h"
#include "protocol/Result.h"

namespace amfield {

// A plan of 10,000 rows is about 1 MB; 8 MiB leaves room for long notes and stops a wrong file
// (a log, a disk image) from being read into memory.
inline constexpr std::size_t kMaxPlanBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxEsnBytes = 32;

struct PlanRow {
    int line = 0;  // where the row starts in the file; the header is line 1
    std::string esn;
    BurnFormTexts texts;  // the cells, trimmed
    BurnValues values;    // what checkBurnForm made of them
    std::string note;

    // Some of the seven values is empty: it is burned as 0 or an empty name.
    bool leavesValuesEmpty() const;
};

struct PlanProblem {
    std::string column;    // as the plan's header names it; empty for a cell beyond the header
    DeferredText message;  // untranslated
    bool operator==(const PlanProblem&) const = default;
};

struct PlanRejection {
    int line = 0;
    std::string esn;                    // the row's ESN cell, possibly empty
    std::vector<PlanProblem> problems;  // every problem of the row, never empty
};

struct SitePlan {
    std::string source;  // the file name (or the name given to readPlanText)
    std::vector<PlanRow> rows;
    std::vector<PlanRejection> rejected;  // in the order of the file
    char separator = ',';                 // what separates the cells of the file

    // The row for `esn` (exact match), or null. Linear in the number of rows.
    const PlanRow* find(std::string_view esn) const;
    // The loaded rows that leave some value empty.
    std::size_t rowsLeavingValuesEmpty() const;
};

// "COLUMN: MESSAGE" (or the message alone for a cell beyond the header) in `language`.
std::string describeProblem(const PlanProblem& problem, const Translator& language);

// Reads and checks the plan in the file at `path`. The failure is one message naming the file, in
// `language`.
Result<SitePlan, std::string> readPlanFile(const std::string& path,
                                           const Translator& language = Translator::original());

// The same for bytes already in memory; `sourceName` names them in messages and SitePlan::source.
Result<SitePlan, std::string> readPlanText(std::string_view bytes, std::string sourceName,
                                           const Translator& language = Translator::original());

}  // namespace amfield

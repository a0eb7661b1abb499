/*
 * Feeds every record the store yields to a report builder for the plan, then writes the result as
 * one HTML file named after the plan's source file and the current UTC time. It returns the file's
 * path, or the first failure among reading the records, making the folder and writing the file.
 */
#include "screens/SiteReportFile.h"

#include <filesystem>
#include <fstream>

#include "commissioning/SiteReport.h"
#include "commissioning/UtcTime.h"

namespace amfield {

Result<std::string, RecordsError> writeSiteReportFile(const SitePlan& plan,
                                                      const RecordStore& records,
                                                      const std::string& folder) {
    SiteReportBuilder builder(plan);
    auto read = records.forEach({}, [&builder](const Record& r) { builder.add(r); });
    if (!read)
        return read.failure();
    const std::int64_t now = utcNowMicros();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return RecordsError{"report " + folder + ": " + error.message()};
    // Colons become dashes so that the time can stand in a file name, e.g. 08:00:00 becomes
    // 08-00-00.
    std::string stamp = formatUtcMillis(now);
    for (char& c : stamp) {
        if (c == ':')
            c = '-';
    }
    const std::string name = std::filesystem::path(plan.source).stem().string();
    const std::string path =
        (std::filesystem::path(folder) / ("report-" + name + "-" + stamp + ".html")).string();
    std::ofstream out(path, std::ios::binary);
    writeReportHtml(builder.finish(now / 1000), out);
    out.close();
    // Checked after close so that a failed open, write or final flush all end up here.
    if (!out)
        return RecordsError{"report " + path + ": cannot be written"};
    return path;
}

}  // namespace amfield

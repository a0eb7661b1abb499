/*
 * Runs the push, merge and backup subcommands of `records` and passes export on to
 * runRecordsExport. runRecordsCommand first checks the command word. It then has parse turn the
 * other words into a Command, checks the operand count for that subcommand, and resolves the
 * records path with recordsPathOf. Only then does it call push, merge or backup. Each of these
 * opens its store, reports a failure on err as "amfield-cli: message" with status 2, and writes a
 * one-line summary on out when it succeeds. Merge goes on to the next file after a failed one and
 * returns 2 at the end.
 */
#include "commissioning/RecordsCommands.h"

#include <ostream>

#include "commissioning/RecordsExport.h"
#include "commissioning/RecordsPush.h"

namespace amfield {
namespace {

// Printed for -h or --help and after every command-line error; the export subcommand prints its
// own, longer usage instead.
constexpr const char* kUsage =
    "usage: amfield-cli records export [--records PATH] [--format csv|json] [--since TIME] "
    "[--esn ESN]\n"
    "       amfield-cli records push [--records PATH] CONNINFO\n"
    "       amfield-cli records merge [--records PATH] FILE...\n"
    "       amfield-cli records backup [--records PATH] FILE\n"
    "  --records PATH  the records (default: $XDG_DATA_HOME/amfield/records.sqlite or\n"
    "                  ~/.local/share/amfield/records.sqlite)\n"
    "  export          writes the records to standard output (amfield-cli records export --help)\n"
    "  push            sends the records that the PostgreSQL server CONNINFO lacks (a libpq\n"
    "                  connection string or postgresql:// URI; PG* variables and ~/.pgpass apply)\n"
    "  merge           copies the records of other handsets' FILEs (read only) into PATH, each\n"
    "                  record once\n"
    "  backup          writes a copy of the records to the new file FILE, whole and on its own,\n"
    "                  while a handset may be using them\n";

// Records gathered from one source before each copyIn call, so at most this many records per file
// are held in memory.
constexpr std::size_t kMergeBatch = 5000;

struct Command {
    // Empty when --records was not given; recordsPathOf then falls back to the default location.
    std::string recordsPath;
    std::vector<std::string> operands;
    bool help = false;
};

// Starts at args[1] because args[0] is the command word, which the caller has already checked. A
// later --records replaces an earlier one. Help is only flagged, so in "--help --bogus" the
// unknown option still fails the parse and help is never shown.
Result<Command, std::string> parse(const std::vector<std::string>& args) {
    Command command;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            command.help = true;
        } else if (a == "--records") {
            // Guards args[++i]: a trailing "--records" has no word left to take as its value.
            if (i + 1 >= args.size())
                return std::string("option --records needs a value");
            command.recordsPath = args[++i];
        } else if (a.rfind("--records=", 0) == 0) {
            // 10 is the length of "--records=", so "--records=/tmp/r.sqlite" yields
            // "/tmp/r.sqlite"; "--records=" yields an empty path, which counts as not given.
            command.recordsPath = a.substr(10);
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            return "unknown option " + a;
        } else {
            command.operands.push_back(a);
        }
    }
    return command;
}

Result<std::string, RecordsError> recordsPathOf(const Command& command) {
    if (!command.recordsPath.empty())
        return command.recordsPath;
    return defaultRecordsPath(false);
}

// Opens the local records read only, so a running handset is not disturbed. operands[0] exists
// because the caller required exactly one operand.
int push(const Command& command, const std::string& path, std::ostream& out, std::ostream& err,
         const PasswordPrompt& askPassword) {
    auto store = RecordStore::openForReading(path);
    if (!store) {
        err << "amfield-cli: " << store.failure().message << "\n";
        return 2;
    }
    const std::string& conninfo = command.operands[0];
    auto server = RecordsServer::connect(conninfo);
    // The operator is asked at most once, and only for a NeedsPassword failure; with no prompt, or
    // no password given, the first failure is reported as it is.
    if (!server && server.failure().kind == ServerError::Kind::NeedsPassword && askPassword) {
        if (auto password = askPassword(server.failure().message))
            server = RecordsServer::connect(conninfo, password);
    }
    if (!server) {
        err << "amfield-cli: " << server.failure().message << "\n";
        return 2;
    }
    auto pushed = pushRecords(*store.value(), *server.value());
    if (!pushed) {
        err << "amfield-cli: " << pushed.failure().message << "\n";
        return 2;
    }
    out << "push: " << pushed->fresh << " new, " << pushed->alreadyThere
        << " already on the server\n";
    return 0;
}

// The target is opened writable once, and each source is read oldest first. copyIn returns how
// many records of a batch were new, so "already there" is read minus added.
int merge(const Command& command, const std::string& path, std::ostream& out, std::ostream& err) {
    auto target = RecordStore::open(path);
    if (!target) {
        err << "amfield-cli: " << target.failure().message << "\n";
        return 2;
    }
    int status = 0;
    for (const std::string& file : command.operands) {
        auto source = RecordStore::openForReading(file);
        if (!source) {
            err << "amfield-cli: " << source.failure().message << "\n";
            status = 2;
            continue;
        }
        std::size_t read = 0, added = 0;
        std::optional<RecordsError> problem;
        std::vector<Record> batch;
        // After the first copyIn failure, problem is set and later calls do nothing, so forEach
        // still reads the rest of that source but nothing more is copied.
        const auto flush = [&] {
            if (batch.empty() || problem)
                return;
            auto copied = target.value()->copyIn(batch);
            if (!copied)
                problem = copied.failure();
            else
                added += copied.value();
            batch.clear();
        };
        RecordQuery all;
        all.oldestFirst = true;
        auto visited = source.value()->forEach(all, [&](const Record& record) {
            ++read;
            batch.push_back(record);
            if (batch.size() >= kMergeBatch)
                flush();
        });
        // Sends the last, partial batch: 12,000 records go as 5000, 5000, then this 2000.
        flush();
        // A read failure replaces any copy failure as the message shown.
        if (!visited)
            problem = visited.failure();
        if (problem) {
            err << "amfield-cli: " << problem->message << "\n";
            status = 2;
            continue;
        }
        out << "merge: " << file << ": " << added << " new, " << read - added << " already there\n";
    }
    return status;
}

// The count printed is the number that backupTo reports for the copy it made.
int backup(const Command& command, const std::string& path, std::ostream& out, std::ostream& err) {
    auto store = RecordStore::openForReading(path);
    if (!store) {
        err << "amfield-cli: " << store.failure().message << "\n";
        return 2;
    }
    auto copied = store.value()->backupTo(command.operands[0]);
    if (!copied) {
        err << "amfield-cli: " << copied.failure().message << "\n";
        return 2;
    }
    out << "backup: " << copied.value() << " records in " << command.operands[0] << "\n";
    return 0;
}

}  // namespace

std::string recordsUsage() {
    return kUsage;
}

// "-h" or "--help" as the first word prints the usage. Export receives the whole args because
// runRecordsExport checks args[0] again.
int runRecordsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const PasswordPrompt& askPassword) {
    const std::string name = args.empty() ? "" : args[0];
    if (name == "-h" || name == "--help") {
        out << kUsage;
        return 0;
    }
    if (name == "export")
        return runRecordsExport(args, out, err);
    // Rejected before parsing, so options are never judged for an unknown command.
    if (name != "push" && name != "merge" && name != "backup") {
        err << "amfield-cli records: "
            << (name.empty() ? std::string("a command is needed") : "unknown command " + name)
            << "\n"
            << kUsage;
        return 2;
    }
    auto parsed = parse(args);
    if (parsed && parsed->help) {
        out << kUsage;
        return 0;
    }
    // Push and backup need exactly one operand, merge at least one: "backup a b" gives 2 != 1 and
    // fails, and "merge" alone fails on empty.
    const std::size_t wanted = name == "merge" ? 0 : 1;  // 0: one or more
    if (parsed && (wanted ? parsed->operands.size() != wanted : parsed->operands.empty())) {
        // Turns a successful parse into a failure, so the error path below prints this message
        // followed by the usage.
        parsed = std::string(name == "push"    ? "push needs one CONNINFO"
                             : name == "merge" ? "merge needs at least one FILE"
                                               : "backup needs one FILE");
    }
    if (!parsed) {
        err << "amfield-cli records " << name << ": " << parsed.failure() << "\n" << kUsage;
        return 2;
    }
    // Resolved only once the command line is known to be good, so a bad command never reports a
    // problem with the default location.
    auto path = recordsPathOf(parsed.value());
    if (!path) {
        err << "amfield-cli: " << path.failure().message << "\n";
        return 2;
    }
    if (name == "push")
        return push(parsed.value(), path.value(), out, err, askPassword);
    if (name == "merge")
        return merge(parsed.value(), path.value(), out, err);
    return backup(parsed.value(), path.value(), out, err);
}

}  // namespace amfield

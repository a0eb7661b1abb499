// amfield-cli's `records` commands: export (RecordsExport.h), push to the team's server, merge
// other handsets' files, and backup (a copy of the records while a handset may run).
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace amfield {

// Asks the operator for the password of the server named; nothing when none can be asked (no
// terminal) or none was given.
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& server)>;

// `args` are the words after "records". Exit status: 0 when done; 1 when an export stopped
// part-way; 2 for a bad command line, records that cannot be opened, or a server that cannot be
// reached, refuses the login or holds an incompatible table (the message on `err` names the
// server, never the password); the local records are then left as they were.
int runRecordsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const PasswordPrompt& askPassword = {});

// The usage of every records command.
std::string recordsUsage();

}  // namespace amfield

// Appends records in a loop and writes each record's id on standard output once append() has
// returned, for the test that kills this process in the middle of it.
// Usage: records_append_child RECORDS_PATH
#include <unistd.h>

#include <cstdio>
#include <string>

#include "commissioning/RecordStore.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    auto store = amfield::RecordStore::open(argv[1]);
    if (!store) {
        std::fprintf(stderr, "%s\n", store.failure().message.c_str());
        return 2;
    }
    amfield::RecordEntry entry{"127.0.0.1:2222", 2,    "ESN-AM2-0001", "02:00:00:00:00:02",
                               "am_info",        "{}", "shown",        "AM information"};
    for (int i = 0; i < 1'000'000; ++i) {
        auto record = store.value()->append(entry);
        if (!record) {
            std::fprintf(stderr, "%s\n", record.failure().message.c_str());
            return 1;
        }
        // Unbuffered: every id on the pipe belongs to a record whose append() has returned.
        const std::string line = record->id + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return 1;
    }
    return 0;
}

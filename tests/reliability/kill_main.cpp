// amfield-kill-test: nothing the operator was shown is lost, whatever ends the handset.
//
//   amfield-kill-test kills N [--seconds S] [--seed X] [--work DIR]
//   amfield-kill-test full-disk DIR          (DIR on a small file system of its own)
//   amfield-kill-test file-limit KIB         (the handset under a file-size limit)
//
// kills: amfield-cli, with --plan and --records, against amfield-boxsim (replies of one burn item
// or the read-back slowed at random), is killed with SIGKILL at a random moment of `plan burn`
// (right after a random one of the lines it prints meanwhile, then up to 0.1 s more), until N
// kills fell before the burn's end (or S seconds have passed). After each kill the records must
// open, pass `PRAGMA integrity_check`, keep every record they held before, and hold every outcome
// that the handset printed: a "verified" record with the plan row's values for each `plan: ESN
// verified`, a "failed" record with the text for each `plan: ESN failed: TEXT`. The next start must
// list as verified exactly the rows whose AM's last burn was verified with the row's values, and
// its plan burn must burn none of them again. When every row is verified a new plan with new values
// begins.
//
// full-disk and file-limit: a plan is burned and recorded; then the file system is filled (or the
// handset runs under the limit) and the next plan is burned. The operator must be told ("alert:
// Records / The record could not be written: ..."), the records written before must stay intact
// (integrity_check ok, every earlier record there; with a full disk, nothing added), and with room
// again the plan must go on from there: the rows recorded verified are not burned again, the
// others are, and each outcome printed then is recorded.
//
// Exit status 0 when every check passed, 1 otherwise, 2 on bad arguments.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/reliability/KillRuns.h"

using namespace amfield::testing;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: amfield-kill-test kills N [--seconds S] [--seed X] [--work DIR]\n"
                 "       amfield-kill-test full-disk DIR\n"
                 "       amfield-kill-test file-limit KIB\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 3)
        return usage();
    const std::string mode = argv[1];
    if (mode == "full-disk")
        return runNoRoom(argv[2], 0);
    if (mode == "file-limit") {
        const long kib = std::atol(argv[2]);
        if (kib <= 0)
            return usage();
        char folder[] = "/tmp/amfield-file-limit-XXXXXX";
        if (!::mkdtemp(folder))
            return 1;
        const int status = runNoRoom(folder, kib);
        if (status == 0)
            std::filesystem::remove_all(folder);
        return status;
    }
    if (mode != "kills")
        return usage();
    const long kills = std::atol(argv[2]);
    double seconds = 1e9;
    unsigned seed = 7;
    std::string work;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = static_cast<unsigned>(std::atol(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--work"))
            work = argv[i + 1];
        else
            return usage();
    }
    const bool madeWork = work.empty();
    if (madeWork) {
        char folder[] = "/tmp/amfield-kills-XXXXXX";
        if (!::mkdtemp(folder))
            return 1;
        work = folder;
    }
    std::filesystem::create_directories(work);
    std::printf("work folder %s\n", work.c_str());
    const int status = runKills(kills, seconds, seed, work);
    if (status == 0 && madeWork)
        std::filesystem::remove_all(work);
    return status;
}

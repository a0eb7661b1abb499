// amfield-test-postgres start|stop STATE: the ctest fixture that starts one throwaway PostgreSQL
// cluster for a test binary's cases (described in STATE/cluster) and stops it afterwards.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/PostgresCluster.h"

using namespace amfield::testing;

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "start" && std::string(argv[1]) != "stop")) {
        std::fprintf(stderr, "usage: amfield-test-postgres start|stop STATE\n");
        return 2;
    }
    const std::string state = argv[2];
    if (std::string(argv[1]) == "stop") {
        if (auto cluster = loadCluster(state))
            stopPostgresCluster(*cluster);
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(state) / "cluster", ec);
        return 0;
    }
    // A cluster left by a run that was killed goes first.
    if (auto old = loadCluster(state))
        stopPostgresCluster(*old);
    std::string why;
    auto cluster = startPostgresCluster(false, &why);
    if (!cluster) {
        std::fprintf(stderr, "amfield-test-postgres: %s\n", why.c_str());
        return 1;
    }
    if (!saveCluster(*cluster, state)) {
        stopPostgresCluster(*cluster);
        std::fprintf(stderr, "amfield-test-postgres: cannot write %s/cluster\n", state.c_str());
        return 1;
    }
    std::printf("postgres: 127.0.0.1:%u (%s)\n", static_cast<unsigned>(cluster->port),
                cluster->dataDir.c_str());
    return 0;
}

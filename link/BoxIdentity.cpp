/*
 * Finds a neighbour's hardware address from the Linux ARP table and the name of the Wi-Fi network
 * that iw reports. The parsers take text and are kept apart from the functions that read
 * /proc/net/arp or run iw, so they work on any captured output. iw is run through outputOf, which
 * spawns it directly with posix_spawn and collects its standard output through a pipe.
 */
#include "link/BoxIdentity.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "link/DefaultGateway.h"

extern char** environ;

namespace amfield {
namespace {

// The ARP table flag of a complete entry; an entry without it has no usable hardware address.
constexpr unsigned kArpFlagComplete = 0x2;
// More than iw ever prints for one interface; a program that prints more is not read further.
constexpr std::size_t kMaxProgramOutput = 64 * 1024;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Standard output of the program at `path` run with `arguments` (no shell); nothing when it
// cannot be started or does not exit with status 0.
std::optional<std::string> outputOf(const char* path, std::vector<std::string> arguments) {
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child except for the copy that dup2 places on its
    // standard output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, path, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }
    // End of file arrives once the child exits or closes stdout, because the parent has already
    // closed its own copy of the write end.
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Past the cap the output is still drained but dropped, so the child is not left blocked
        // on a full pipe and can exit.
        if (output.size() < kMaxProgramOutput)
            output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // After a successful spawn the child is always reaped, even after a read error, so it does not
    // linger as a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

}  // namespace

// Each line is read as address, hardware type, flags and hardware address. The column-title line
// never equals an address and is skipped.
std::string neighbourMacIn(std::string_view procNetArp, std::string_view address) {
    std::istringstream lines{std::string(procNetArp)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string ip, type, flags, mac;
        if (!(fields >> ip >> type >> flags >> mac) || ip != address)
            continue;
        std::string_view flagText = flags;
        // Flags appear as, for example, "0x2"; from_chars does not accept the prefix, so it is
        // removed first.
        if (flagText.rfind("0x", 0) == 0)
            flagText.remove_prefix(2);
        unsigned flagBits = 0;
        const auto [end, ec] =
            std::from_chars(flagText.data(), flagText.data() + flagText.size(), flagBits, 16);
        if (ec != std::errc() || end != flagText.data() + flagText.size())
            continue;
        // Only a complete entry whose address has 17 characters and is not all zeros is accepted,
        // and it is returned lowercased.
        if (!(flagBits & kArpFlagComplete) || mac == "00:00:00:00:00:00" || mac.size() != 17)
            continue;
        for (char& c : mac)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return mac;
    }
    return {};
}

std::string neighbourMac(std::string_view address) {
    std::ifstream in("/proc/net/arp");
    if (!in)
        return {};
    std::stringstream text;
    text << in.rdbuf();
    return neighbourMacIn(text.str(), address);
}

// Returns the trimmed text after the first line that starts with "SSID:" once trimmed, so "\tSSID:
// field" gives "field"; empty when no such line exists.
std::string wifiNameInIwLink(std::string_view iwOutput) {
    std::size_t start = 0;
    while (start < iwOutput.size()) {
        std::size_t end = iwOutput.find('\n', start);
        if (end == std::string_view::npos)
            end = iwOutput.size();
        const std::string_view line = trimmed(iwOutput.substr(start, end - start));
        if (line.rfind("SSID:", 0) == 0)
            return std::string(trimmed(line.substr(5)));
        start = end + 1;
    }
    return {};
}

std::string wifiNetworkName() {
    const std::string interface = wifiInterfaceName();
    if (interface.empty())
        return {};
    // Only the first executable iw found is run; if it fails, the result is empty and later paths
    // are not tried.
    for (const char* iw : {"/usr/sbin/iw", "/sbin/iw", "/usr/bin/iw"}) {
        if (::access(iw, X_OK) != 0)
            continue;
        const auto output = outputOf(iw, {"iw", "dev", interface, "link"});
        return output ? wifiNameInIwLink(*output) : std::string();
    }
    return {};
}

}  // namespace amfield

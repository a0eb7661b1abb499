/*
 * Holds the one static table of request and reply names in request-code order, checks it at
 * compile time and offers linear lookups by request or reply code. The span and every returned
 * pointer refer into that static table, so they stay valid for the whole run.
 */
#include "protocol/MessageNames.h"

#include <algorithm>
#include <array>

#include "protocol/MessageFormat.h"

namespace amfield {
namespace {

// Only request codes are stored; each reply code is derived by replyCode(), so kAMInfo 3 answers
// with 4.
constexpr std::array<MessageName, 14> kMessageNames = {{
    {code::kAMInfo, "AM information request", "AM basic information"},
    {code::kSynTime, "time synchronisation request", "time synchronisation"},
    {code::kElabel, "electronic label (ESN) request", "electronic label"},
    {code::kDevicename, "device name burn request", "device name burn result"},
    {code::kIfname, "port name burn request", "port name burn result"},
    {code::kIP, "IP burn request", "IP burn result"},
    {code::kPevlan, "Pevlan burn request", "Pevlan burn result"},
    {code::kCevlan, "Cevlan burn request", "Cevlan burn result"},
    {code::kVlanType1, "TPID1 burn request", "TPID1 burn result"},
    {code::kVlanType2, "TPID2 burn request", "TPID2 burn result"},
    {code::kGetAMMac, "port MAC request", "port MAC"},
    {code::kCheckNode, "check-node page request", "check-node page"},
    {code::kSetDefaultKey, "set-default-key request", "set default key result"},
    {code::kClearCfg, "restore-factory request", "restore factory result"},
}};

// Keeps the table in code order, as messageNames() promises; adding an entry out of place fails to
// compile.
static_assert(std::is_sorted(kMessageNames.begin(), kMessageNames.end(),
                             [](const MessageName& a, const MessageName& b) {
                                 return a.requestCode < b.requestCode;
                             }));
// Reply codes are request codes + 1: no reply code may be another request's code.
static_assert(std::none_of(kMessageNames.begin(), kMessageNames.end(), [](const MessageName& m) {
    // For each entry, searches the whole table for a request whose code equals its reply code;
    // such a match would let one code name both a request and a reply, and the two lookups would
    // disagree on it.
    return std::any_of(kMessageNames.begin(), kMessageNames.end(), [&](const MessageName& other) {
        return other.requestCode == m.replyCode();
    });
}));

}  // namespace

std::span<const MessageName> messageNames() {
    return kMessageNames;
}

// A code above 255 never matches, since requestCode is one byte.
const MessageName* messageNameOfRequest(unsigned requestCode) {
    for (const MessageName& m : kMessageNames) {
        if (m.requestCode == requestCode)
            return &m;
    }
    return nullptr;
}

// Matches on the derived reply code: 133 finds the kCheckNode entry (132), while 132 itself
// returns nullptr because of the assert above.
const MessageName* messageNameOfReply(unsigned replyCode) {
    for (const MessageName& m : kMessageNames) {
        if (m.replyCode() == replyCode)
            return &m;
    }
    return nullptr;
}

}  // namespace amfield

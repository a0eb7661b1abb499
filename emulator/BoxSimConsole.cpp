/*
 * Turns one line of console input into an action on the emulator and a reply text.
 * runConsoleCommand splits the line into words and matches the first word against a fixed set of
 * commands. Each command checks its word count and ranges, and answers with a usage line when they
 * fail; otherwise it calls the emulator and reports what it did. The status, queue and swap texts
 * are built by the helpers here from what the emulator reports at that moment. The second member
 * of a ConsoleReply is true only for quit and exit.
 */
#include "emulator/BoxSimConsole.h"

#include <locale>
#include <sstream>
#include <vector>

#include "protocol/NumberText.h"
#include "protocol/ReplyDecoders.h"

namespace amfield::emulator {
namespace {

// Splits on any whitespace, so repeated spaces and tabs yield no empty words.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// Returns nothing for text that does not parse as a decimal or lies outside low..high; both ends
// are included.
std::optional<long> integer(const std::string& text, long low, long high) {
    const auto value = text::parseDecimal<long>(text);
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

// Accepts 0 up to and including 3600 seconds; a negative or larger value, or text that is not a
// number, gives nothing.
std::optional<double> seconds(const std::string& text) {
    const auto value = text::parseNumber(text);
    if (!value || *value < 0.0 || *value > 3600.0)
        return std::nullopt;
    return value;
}

std::string faultText(const ReplyFault& fault) {
    switch (fault.kind) {
        case ReplyFault::Kind::BadCrc:
            return "crc";
        case ReplyFault::Kind::WrongTag:
            return "tag";
        case ReplyFault::Kind::ResultCode:
            return "result " + std::to_string(fault.value);
        case ReplyFault::Kind::Drop:
            return "drop";
        case ReplyFault::Kind::Delay:
            return "delay " + text::shortest(fault.delaySeconds) + " s";
    }
    // Reached only for a kind value outside the listed cases.
    return "?";
}

std::string arrivalText(const AmQueueState::Arriving& arriving) {
    // With no handset left to tell, the incoming AM is reported as online at once.
    if (arriving.handsetsToTell == 0)
        return arriving.esn + " online";
    return arriving.esn + " online once " + std::to_string(arriving.handsetsToTell) +
           " handset(s) have seen the port offline";
}

// The site's queue, when there is one: what waits, what is on its way, what has gone.
std::string queueText(const AmQueueState& queue) {
    std::string text;
    for (std::size_t i = 0; i < queue.arriving.size(); ++i) {
        // Only ports with an AM on its way get a line, labelled PORT1..PORT3 from the index.
        if (queue.arriving[i])
            text +=
                "PORT" + std::to_string(i + 1) + " swap: " + arrivalText(*queue.arriving[i]) + "\n";
    }
    // With nothing waiting and nothing swapped out, only the swap lines (possibly none) are shown
    // and the queue line is left out.
    if (queue.waiting.empty() && queue.removed.empty())
        return text;
    text += "queue: ";
    if (queue.waiting.empty()) {
        text += "no AM waiting";
    } else {
        text += std::to_string(queue.waiting.size()) + " AM(s) waiting (next " +
                queue.waiting.front() + ", last " + queue.waiting.back() + ")";
    }
    text += ", " + std::to_string(queue.removed.size()) + " swapped out";
    if (!queue.removed.empty())
        text += " (last " + queue.removed.back().esn + ")";
    return text + "\n";
}

std::string swapText(BurnerBoxEmulator& emulator, int port) {
    const SwapResult swap = emulator.swap(port);
    const std::string name = "PORT" + std::to_string(port) + ": ";
    switch (swap.outcome) {
        case SwapResult::Outcome::Swapped: {
            // Read after the swap, so the count no longer includes the AM just taken from the
            // queue.
            const auto left = emulator.amQueue().waiting.size();
            return name + swap.removedEsn + " off, " +
                   arrivalText({swap.incomingEsn, swap.handsetsToTell}) + "; " +
                   std::to_string(left) + " AM(s) left in the queue\n";
        }
        case SwapResult::Outcome::QueueEmpty:
            // With the queue empty the current AM stays, and the text points to unplug as the way
            // to remove it.
            return name + "the queue is empty; " + swap.removedEsn + " stays (unplug " +
                   std::to_string(port) + " takes it off)\n";
        case SwapResult::Outcome::UnderWay:
            return name + "a swap is under way; " + swap.incomingEsn + " is not online yet\n";
        case SwapResult::Outcome::NoSuchPort:
            break;
    }
    // NoSuchPort falls through to the same usage text as an unknown case.
    return "? swap N, N = 1..3 (type help)\n";
}

std::string statusText(BurnerBoxEmulator& emulator) {
    std::ostringstream out;
    // The classic locale keeps the numbers free of digit grouping and uses a decimal point.
    out.imbue(std::locale::classic());  // no digit grouping, a decimal point
    out << "listening on port " << emulator.listeningPort() << ", " << emulator.connectedSessions()
        << " handset connection(s), KR interval " << text::shortest(emulator.krInterval()) << " s, "
        << emulator.violationCount() << " violation(s)\n";
    for (int port = 1; port <= 3; ++port) {
        const AmProfile am = emulator.am(port);
        const AmSettings& s = am.settings;
        out << "PORT" << port << ": " << (emulator.isPlugged(port) ? "plugged" : "unplugged")
            << ", ESN " << am.esn << ", MAC " << text::mac(am.mac) << ", IP "
            << text::dottedQuad(s.ip) << ", TPID1 " << s.tpid1 << ", TPID2 " << s.tpid2
            << ", Pevlan " << s.pevlan << ", Cevlan " << s.cevlan << ", host \"" << s.hostName
            << "\", port \"" << s.portName << "\"";
        if (const auto time = emulator.lastTimeSync(port)) {
            // Milliseconds are padded to three digits: 7 prints as "007" and 42 as "042", so 12 s
            // and 7 ms reads 12.007.
            out << ", time " << time->seconds << "."
                << (time->millSec < 100 ? (time->millSec < 10 ? "00" : "0") : "") << time->millSec;
        }
        out << "\n";
    }
    // The latency line is shown only while a positive latency is set.
    if (emulator.amLatency().count() > 0)
        out << "AM latency " << emulator.amLatency().count() << " ms per request\n";
    out << queueText(emulator.amQueue());
    // Like the overrides, stopped KRs and faults below, the box status is listed only when it
    // differs from the default.
    if (emulator.boxStatus() != 0)
        out << "box status byte " << int{emulator.boxStatus()} << "\n";
    for (int port = 1; port <= 3; ++port) {
        if (const auto state = emulator.portStateOverride(port)) {
            out << "PORT" << port << " reported as " << int{*state} << "\n";
        }
        if (!emulator.krEnabled(port))
            out << "PORT" << port << " KRs stopped\n";
    }
    for (const auto& [code, fault] : emulator.replyFaults()) {
        out << "fault on reply code " << code << ": " << faultText(fault) << "\n";
    }
    for (int id : emulator.sessionIds()) {
        for (int port = 1; port <= 3; ++port) {
            const auto link = emulator.amLinkStatus(id, port);
            // A missing link for one port means the session has gone; the loop skips its remaining
            // ports.
            if (!link)
                break;
            out << "  session " << id << " PORT" << port << ": "
                << (link->keepalive   ? "keepalive"
                    : link->announced ? "announced"
                                      : "idle")
                << ", KR sent " << link->krSent << ", answered " << link->krAnswered << "\n";
        }
    }
    return out.str();
}

ConsoleReply usage(const std::string& what) {
    // Prefixes the message with "? " and points to help; the console stays open.
    return {"? " + what + " (type help)\n", false};
}

}  // namespace

// The help text is fixed and must be kept in step with the commands and reply codes handled below.
std::string consoleCommandHelp() {
    return "Commands (one per line on standard input):\n"
           "  status                   ports, AMs, the queue, connections, KR counts, violation\n"
           "                           count\n"
           "  unplug N | plug N        take the AM on port N (1..3) off the box or put it back\n"
           "  swap N                   take the AM on port N off and plug in the next AM of the\n"
           "                           queue (--ams): the port reads offline until each handset\n"
           "                           has seen that (one poll), then the new AM comes online;\n"
           "                           with the queue empty nothing changes\n"
           "  kr stop N | kr start N   the AM on port N stops or resumes sending KRs\n"
           "  fault CODE crc           replies with reply code CODE carry a wrong CRC-16\n"
           "  fault CODE tag           ... carry a wrong tag (tag + 1)\n"
           "  fault CODE result V      ... carry result code V (label status V for 24); not "
           "applied\n"
           "  fault CODE drop          ... are not sent\n"
           "  fault CODE delay S       ... leave after S seconds\n"
           "  fault CODE off           clear the fault of reply code CODE\n"
           "  fault clear              clear every reply fault, box status and port override\n"
           "  stream close             close every handset connection now\n"
           "  stream close-mid         send half of the next frame, then close\n"
           "  stream garbage           send 16 bytes that are no frame\n"
           "  stream short-header      send a header announcing 5 bytes (less than 13)\n"
           "  stream truncate [close|continue]\n"
           "                           the next frame announces 16 bytes more than it carries,\n"
           "                           then the connection closes (default) or goes on\n"
           "  box status V             AM state reply status byte V (0 = valid)\n"
           "  box port N V             report state V (0 online, 1 offline, others) for port N\n"
           "  box port N auto          report port N from plug/unplug again\n"
           "  violations               list every violation recorded so far\n"
           "  history                  every burn item stored or refused, every AM-information\n"
           "                           reply sent with the values it reported, every AM plugged\n"
           "                           in or taken off (each with its port and ESN), the marks\n"
           "  mark WORD                put a mark into that history\n"
           "  help                     this text\n"
           "  quit                     stop the emulator and exit\n"
           "Reply codes: 4 AM info, 20 time sync, 24 label/ESN, 81 device name, 85 port name, 89 "
           "IP,\n"
           "  93 Pevlan, 97 Cevlan, 101 TPID1, 105 TPID2, 127 port MAC, 133 check node,\n"
           "  135 default key, 137 restore factory.\n";
}

ConsoleReply runConsoleCommand(BurnerBoxEmulator& emulator, std::string_view line) {
    const auto w = words(line);
    // A blank line gives an empty reply that does not quit.
    if (w.empty())
        return {};
    const std::string& command = w[0];
    // Gives the port at word `index` when that word exists and is 1..3; otherwise nothing.
    const auto port = [&](std::size_t index) {
        return w.size() > index ? integer(w[index], 1, 3) : std::nullopt;
    };

    if (command == "quit" || command == "exit")
        return {"", true};
    if (command == "help")
        return {consoleCommandHelp(), false};
    if (command == "status")
        return {statusText(emulator), false};
    if (command == "violations") {
        std::string text;
        for (const Violation& v : emulator.violations())
            text += v.describe() + "\n";
        return {text.empty() ? "no violations\n" : text, false};
    }
    // "history" followed by anything else falls through to the unknown-command usage at the end.
    if (command == "history" && w.size() == 1) {
        std::string text;
        for (const SettingsEvent& event : emulator.settingsHistory())
            text += formatSettingsEvent(event) + "\n";
        return {text + "history: end\n", false};
    }
    if (command == "mark") {
        if (w.size() != 2)
            return usage("mark WORD");
        // The reply carries the number the emulator returns for the new mark.
        return {"mark " + std::to_string(emulator.markSettingsHistory(w[1])) + "\n", false};
    }
    if (command == "plug" || command == "unplug") {
        const auto n = port(1);
        // Rejects a missing or out-of-range port as well as extra words.
        if (!n || w.size() != 2)
            return usage(command + " N, N = 1..3");
        command == "plug" ? emulator.plug(static_cast<int>(*n))
                          : emulator.unplug(static_cast<int>(*n));
        return {"PORT" + std::to_string(*n) + (command == "plug" ? " plugged\n" : " unplugged\n"),
                false};
    }
    if (command == "swap") {
        const auto n = port(1);
        if (!n || w.size() != 2)
            return usage("swap N, N = 1..3");
        return {swapText(emulator, static_cast<int>(*n)), false};
    }
    if (command == "kr") {
        // The port is the third word, as in "kr stop 2".
        const auto n = port(2);
        if (w.size() != 3 || !n || (w[1] != "stop" && w[1] != "start"))
            return usage("kr stop N | kr start N");
        w[1] == "stop" ? emulator.stopKeepalive(static_cast<int>(*n))
                       : emulator.resumeKeepalive(static_cast<int>(*n));
        return {
            "PORT" + std::to_string(*n) + (w[1] == "stop" ? " KRs stopped\n" : " KRs resumed\n"),
            false};
    }
    if (command == "fault") {
        // "fault clear" is handled before the code is parsed, so "clear" is never read as a reply
        // code.
        if (w.size() == 2 && w[1] == "clear") {
            emulator.clearFaults();
            return {"faults cleared\n", false};
        }
        // A code must be 0..255 and followed by at least a kind word; "fault 4" alone gives the
        // usage text.
        const auto code = w.size() >= 3 ? integer(w[1], 0, 255) : std::nullopt;
        if (!code)
            return usage("fault CODE crc|tag|result V|drop|delay S|off, or fault clear");
        const int replyCode = static_cast<int>(*code);
        ReplyFault fault;
        const std::string& kind = w[2];
        // "off" clears the fault at once and returns, so no ReplyFault is built or set.
        if (kind == "off" && w.size() == 3) {
            emulator.clearReplyFault(replyCode);
            return {"fault on " + std::to_string(replyCode) + " cleared\n", false};
        } else if (kind == "crc" && w.size() == 3) {
            fault.kind = ReplyFault::Kind::BadCrc;
        } else if (kind == "tag" && w.size() == 3) {
            fault.kind = ReplyFault::Kind::WrongTag;
        } else if (kind == "drop" && w.size() == 3) {
            fault.kind = ReplyFault::Kind::Drop;
        } else if (kind == "result" && w.size() == 4 && integer(w[3], 0, 0xFFFFFFFFL)) {
            fault.kind = ReplyFault::Kind::ResultCode;
            fault.value = static_cast<std::uint32_t>(*integer(w[3], 0, 0xFFFFFFFFL));
        } else if (kind == "delay" && w.size() == 4 && seconds(w[3])) {
            fault.kind = ReplyFault::Kind::Delay;
            fault.delaySeconds = *seconds(w[3]);
        } else {
            return usage("fault CODE crc|tag|result V|drop|delay S|off");
        }
        // Setting a fault replaces any fault already on that reply code.
        emulator.setReplyFault(replyCode, fault);
        return {"fault set on reply code " + std::to_string(replyCode) + "\n", false};
    }
    if (command == "stream") {
        if (w.size() < 2)
            return usage("stream close|close-mid|garbage|short-header|truncate [close|continue]");
        const std::string& kind = w[1];
        std::optional<StreamFault> fault;
        // Each test needs its exact word count, so at most one matches; for example "close extra"
        // matches none and gives the usage text.
        if (kind == "close" && w.size() == 2)
            fault = StreamFault::CloseNow;
        if (kind == "close-mid" && w.size() == 2)
            fault = StreamFault::CloseMidFrame;
        if (kind == "garbage" && w.size() == 2)
            fault = StreamFault::Garbage;
        if (kind == "short-header" && w.size() == 2)
            fault = StreamFault::ShortHeader;
        // With no third word, truncate closes the connection after the short frame.
        if (kind == "truncate" && (w.size() == 2 || (w.size() == 3 && w[2] == "close"))) {
            fault = StreamFault::TruncateThenClose;
        }
        if (kind == "truncate" && w.size() == 3 && w[2] == "continue")
            fault = StreamFault::TruncateThenContinue;
        if (!fault)
            return usage("stream close|close-mid|garbage|short-header|truncate [close|continue]");
        emulator.injectStreamFault(*fault);
        // The count is the number of connections at the moment the fault was applied.
        return {"stream fault applied to " + std::to_string(emulator.connectedSessions()) +
                    " connection(s)\n",
                false};
    }
    if (command == "box") {
        if (w.size() == 3 && w[1] == "status") {
            const auto value = integer(w[2], 0, 255);
            if (!value)
                return usage("box status V, V = 0..255");
            emulator.setBoxStatus(static_cast<std::uint8_t>(*value));
            return {"box status " + std::to_string(*value) + "\n", false};
        }
        // The port must be 1..3; the state may be any byte or "auto".
        if (w.size() == 4 && w[1] == "port" && port(2)) {
            const int n = static_cast<int>(*port(2));
            if (w[3] == "auto") {
                // "auto" removes the override, so the port is again reported from plug and unplug.
                emulator.setPortStateOverride(n, std::nullopt);
                return {"PORT" + std::to_string(n) + " reported from plug/unplug\n", false};
            }
            const auto value = integer(w[3], 0, 255);
            if (!value)
                return usage("box port N V|auto, V = 0..255");
            emulator.setPortStateOverride(n, static_cast<std::uint8_t>(*value));
            return {"PORT" + std::to_string(n) + " reported as " + std::to_string(*value) + "\n",
                    false};
        }
        return usage("box status V | box port N V|auto");
    }
    // Any other first word is echoed back in the usage text.
    return usage("unknown command " + command);
}

}  // namespace amfield::emulator

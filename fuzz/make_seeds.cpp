// Writes the seed corpora of the fuzz targets: valid frames of every kind in both directions, as
// the request builders and the emulator's reply encoders make them, each behind the mode byte its
// target reads first; site plans and traces as files. Usage: make_seeds CORPUS_DIR (creates
// CORPUS_DIR/<target>/<seed>).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "commissioning/TraceFormat.h"
#include "emulator/AmPackets.h"
#include "emulator/AmProfile.h"
#include "emulator/ReplyBodies.h"
#include "protocol/Envelope.h"
#include "protocol/GlobalVariable.h"
#include "protocol/MessageFormat.h"

using namespace amfield;
using namespace amfield::emulator;
namespace fs = std::filesystem;

namespace {

// main sets root once from the command line before any seed is written. written counts the files
// for the final report.
fs::path root;
int written = 0;

// Writes root/target/name and creates the directory when needed. The file holds the mode byte
// first and then the bytes unchanged. A later seed with the same name replaces the earlier file.
void seed(const std::string& target, const std::string& name, std::uint8_t mode, ByteView bytes) {
    const fs::path dir = root / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.put(static_cast<char>(mode));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ++written;
}

// The same seed as text: its bytes are written with no terminator.
void seed(const std::string& target, const std::string& name, std::uint8_t mode,
          const std::string& text) {
    seed(target, name, mode,
         ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A whole file as the target reads it, with no mode byte.
void fileSeed(const std::string& target, const std::string& name, const std::string& text) {
    const fs::path dir = root / target;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << text;
    ++written;
}

// Concatenates the parts in order, so several frames become one stream, the way the read loop
// receives them.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        appendBytes(out, p);
    return out;
}

// What follows the 12-byte box header. The frame must be at least that long.
ByteView payloadOf(const Bytes& frame) {
    return ByteView(frame).subspan(wire::kBoxHeaderSize);
}

// The AM that FuzzReadLoop knows on ports 1 and 3 (identifiers 0x0102 / 3).
AmProfile knownAm() {
    // The port-1 default profile with only its identifiers changed, so FuzzReadLoop's identifier
    // match passes for management packets.
    AmProfile am = defaultAmProfile(1);
    am.amId = 0x0102;
    am.subId = 3;
    return am;
}

// name becomes part of the file name. code is the reply code carried by the box message or the
// management reply, and body is that reply's body.
struct ReplySeed {
    const char* name;
    int code;
    Bytes body;
};

// The burn reply codes 81 to 105 are the same ones FuzzDecoders loops over. burn_ip_failed (result
// 5) and clear_cfg (result 1) give non-zero results beside the zero ones.
std::vector<ReplySeed> replyBodies(const AmProfile& am) {
    return {
        {"aminfo", 4, amInfoBody(am)},          {"syntime", 20, resultBody(0)},
        {"elabel", 24, elabelBody(am)},         {"burn_devicename", 81, resultBody(0)},
        {"burn_ifname", 85, resultBody(0)},     {"burn_ip_failed", 89, resultBody(5)},
        {"burn_pevlan", 93, resultBody(0)},     {"burn_cevlan", 97, resultBody(0)},
        {"burn_tpid1", 101, resultBody(0)},     {"burn_tpid2", 105, resultBody(0)},
        {"port_mac", 127, portMacBody(am.mac)}, {"checknode", 133, checkNodePageBody(am, 0)},
        {"default_key", 135, resultBody(0)},    {"clear_cfg", 137, resultBody(1)},
    };
}

void readLoopSeeds() {
    const AmProfile am = knownAm();
    const Bytes state = amStateReplyFrame(0, {0, 1, 0});
    const Bytes ns = buildNSFrame(1, am, 7);
    const Bytes kr = buildKRFrame(1, am, 8);
    for (const ReplySeed& r : replyBodies(am)) {
        // Each reply body is seeded twice. The first time it is a port-1 box message behind the
        // same AM state reply. The second time it is a management reply from the known AM, and
        // that seed is skipped when buildManagementReply gives no frame.
        const Bytes box = wire::buildBoxMessageFrame(1, static_cast<std::uint16_t>(r.code), r.body);
        seed("FuzzReadLoop", std::string("box_") + r.name, 0, join({state, box}));
        if (auto mgmt = buildManagementReply(1, am, msgclass::kRequest,
                                             static_cast<std::uint8_t>(r.code), 9, r.body)) {
            seed("FuzzReadLoop", std::string("mgmt_") + r.name, 0, *mgmt);
        }
    }
    // Mode 1: the other-functions screen in front, which takes optical-module records and
    // leaves the ESN and MAC replies to itself.
    seed("FuzzReadLoop", "state_twice_other_functions", 1, join({state, state}));
    seed("FuzzReadLoop", "ns_kr", 0, join({ns, kr}));
    seed("FuzzReadLoop", "kr_ns_other_functions", 1, join({kr, ns}));
    seed("FuzzReadLoop", "optical", 0, opticalRecordFrame(2, am.optical));
    seed("FuzzReadLoop", "optical_other_functions", 1, opticalRecordFrame(2, am.optical));
    seed("FuzzReadLoop", "discovery_replies_other_functions", 1,
         join({wire::buildBoxMessageFrame(1, code::kElabelReply, elabelBody(am)),
               wire::buildBoxMessageFrame(1, code::kGetAMMacReply, portMacBody(am.mac))}));
    // A header with no body of its own, followed by a whole state reply. The reader has to get
    // past the header and still read the frame after it.
    Bytes shortHeader;
    wire::appendBoxFrameHeader(shortHeader, 5, 1, wire::kSubTypeBoxMessage);
    seed("FuzzReadLoop", "short_header_then_state", 0, join({shortHeader, state}));
}

void decoderSeeds() {
    const AmProfile am = knownAm();
    // Mode byte 1 sets FuzzDecoders' CRC bit, so each of these bodies is read as carrying a CRC.
    for (const ReplySeed& r : replyBodies(am))
        seed("FuzzDecoders", r.name, 1, r.body);
    seed("FuzzDecoders", "optical_record", 1, opticalRecord(am.optical));
    seed("FuzzDecoders", "am_state", 1, Bytes{0, 0, 1, 0});
    // Only the payloads of the NS and KR frames, with the box header stripped, because the decoder
    // target reads bodies.
    seed("FuzzDecoders", "ns_payload", 1, payloadOf(buildNSFrame(2, am, 7)));
    seed("FuzzDecoders", "kr_payload", 1, payloadOf(buildKRFrame(2, am, 8)));
    if (auto mgmt = buildManagementReply(2, am, msgclass::kRequest, 4, 9, amInfoBody(am)))
        seed("FuzzDecoders", "mgmt_aminfo_payload", 1, payloadOf(*mgmt));
}

void inboundSeeds() {
    // The AM on port 2 is filled in: MAC, ESN, identifiers, management flag and initial sequence
    // number. The request encoders read these, so the frames they build address that AM.
    GlobalVariable g;
    MessageFormat format{g};
    const AmProfile am = defaultAmProfile(2);
    g.aM2Mac = am.mac;
    g.aM2ESN = esnField(am.esn);
    g.am2Id = am.amId;
    g.sAm2Id = am.subId;
    g.isAMID2 = true;
    g.caSeqNum2 = kInitialSequenceNumber;

    Bytes all;
    // Each frame becomes a mode-0 seed of its own, one whole frame whose length field the target
    // rewrites. It is also appended to the stream seed. An encoder that returns nothing adds
    // nothing.
    const auto add = [&](const std::string& name, const std::optional<Bytes>& frame) {
        if (!frame)
            return;
        seed("FuzzInboundFrame", name, 0, *frame);
        appendBytes(all, *frame);
    };
    add("am_state_request", MessageFormat::encodeAMStatePacket());
    add("esn_request", MessageFormat::encodeESNRequestPacket(2));
    add("mac_query", MessageFormat::encodeGetAMMacPacket(2, 1));
    add("optical_query", MessageFormat::encodeLightVersionPacket(2));
    add("ca", MessageFormat::encodeCAPacket(2, g.aM2ESN, g.aM2Mac));
    add("na", format.encodeNAPacket(2, g.aM2Mac, g.am2Id, g.sAm2Id));
    add("kr_answer", MessageFormat::encodeKRAnswerPacket(2, payloadOf(buildKRFrame(2, am, 8))));
    // Channel 0 gives the management form (suffix _mgmt) and channel 1 the box-message form
    // (suffix _box), so each settings request is seeded both ways.
    for (int channel : {0, 1}) {
        const std::string c = channel == 0 ? "_mgmt" : "_box";
        add("syntime" + c, format.encodeSynTimePacket(1600000000, 500, 2, channel));
        add("aminfo" + c, format.encodeAMInfoPacket(2, channel));
        add("elabel" + c, format.encodeGetElabelPacket(2, channel));
        add("checknode" + c, format.encodeGetCheckNodePacket(1, 2, channel));
        add("ip" + c, format.encodeIPPacket(0xC0A8010B, 2, channel));
        add("tpid1" + c, format.encodeVLANTYPE1Packet(33024, 2, channel));
        add("tpid2" + c, format.encodeVLANTYPE2Packet(34984, 2, channel));
        add("pevlan" + c, format.encodePevlanPacket(101, 2, channel));
        add("cevlan" + c, format.encodeCevlanPacket(201, 2, channel));
        add("devicename" + c, format.encodeDevicenamePacket(u"AM-2", 2, channel));
        add("ifname" + c, format.encodeIfnamePacket(u"GE0/0/2", 2, channel));
        add("default_key" + c, format.encodeSetDefaultEncriptkeyPacket(2, channel));
        add("clear_cfg" + c, format.encodeClearCfgPacket(2, channel));
    }
    // In mode 1 FuzzInboundFrame cuts this stream by its length fields, so every request is
    // checked in turn, as one session would send them.
    seed("FuzzInboundFrame", "stream_of_every_request", 1, all);
}

void textSeeds() {
    // Mode 0: the text as typed, in UTF-8.
    seed("FuzzTextInput", "ip", 0, std::string("192.168.1.11"));
    seed("FuzzTextInput", "ip_leading_zeros", 0, std::string("010.000.001.255"));
    seed("FuzzTextInput", "signed_int", 0, std::string(" -33024 "));
    seed("FuzzTextInput", "huge_int", 0, std::string("+99999999999999999999999"));
    seed("FuzzTextInput", "box_address", 0, std::string("127.0.0.1:2222"));
    seed("FuzzTextInput", "name_cjk", 0, std::string("设备-1"));
    seed("FuzzTextInput", "route_table", 0,
         std::string("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\t"
                     "Window\tIRTT\n"
                     "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"));
    // UTF-16 code units, little-endian: "AM" and a lone surrogate.
    seed("FuzzTextInput", "utf16", 1, Bytes{'A', 0, 'M', 0, 0x00, 0xD8, '1', 0});
}

void planSeeds() {
    const std::string header = "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name,note\r\n";
    // A plan with three good rows. The note in the first row is quoted because it contains the
    // separator.
    fileSeed("FuzzPlanReader", "example",
             header +
                 "ESN-AM1-0001,192.168.10.11,33024,34984,101,201,OLT-North-1,GE0/0/1,\"Rack A, "
                 "shelf 1\"\r\n"
                 "ESN-AM2-0001,192.168.10.12,33024,34984,102,202,OLT-North-1,GE0/0/2,Rack A\r\n"
                 "ESN-AM3-0001,192.168.10.13,33024,34984,103,203,OLT-North-1,GE0/0/3,\r\n");
    // A byte-order mark, LF line ends, columns named in another case and order, a doubled quote
    // inside quotes, a blank line, a row of empty cells and a row with an ESN alone.
    fileSeed("FuzzPlanReader", "bom_lf_any_order",
             "\xEF\xBB\xBFNote,Port_Name,ESN,PEVLAN\nsee \"\"A\"\",GE1,A,7\n\n,,,\n,,B,\n");
    // One row per broken rule, with the note cell naming the rule. The last row, M, is valid, so
    // the plan still loads and has rows next to its rejections.
    fileSeed("FuzzPlanReader", "every_rule_broken",
             header +
                 "A,1.2.3,,,,,,,ip\r\n"
                 "B, 1.2.3.4,,,,,,,ip space\r\n"
                 "C,,0x1,,,,,,tpid hex\r\n"
                 "D,,-1,65536,,,,,tpid range\r\n"
                 "E,,,,4095,,,,pevlan\r\n"
                 "F,,,,,12345678901,,,cevlan\r\n"
                 "G,,,,,,\xE6\x9C\xBA\xE6\x88\xBF"
                 "A,,device chinese\r\n"
                 "H,,,,,,\"two\r\nlines\",,device line break\r\n"
                 "I,,,,,,," +
                 std::string(32, 'p') +
                 ",port length\r\n"
                 ",,,,,,,,empty esn\r\n"
                 "J,,,,,,,,dup\r\nJ,,,,,,,,dup\r\n"
                 "K,,,,,,,,extra,cell\r\n"
                 "L,\"1.2.3.4\"x,,,,,,,stray\r\n"
                 "M,10.0.0.1,1,2,3,4,dev,port,good\r\n");
    fileSeed("FuzzPlanReader", "unknown_column", "esn,vlan\nA,1\n");
    fileSeed("FuzzPlanReader", "unclosed_quote", "esn,note\nA,\"open\nB,x\n");
    fileSeed("FuzzPlanReader", "lone_cr", "esn,device_name\rA,dev\rB,\"x\ry\"\r");
}

void traceSeeds() {
    const std::int64_t t0 = 1'797'148'800'000'000;  // 2026-12-13T08:00:00Z
    GlobalVariable g;
    MessageFormat format{g};
    // The trace opens with kTraceFirstLine. line drops any frame its encoder could not build.
    std::string trace = std::string(kTraceFirstLine) + "\n";
    const auto line = [&](std::int64_t t, Direction d, const std::optional<Bytes>& frame) {
        if (frame)
            trace += formatTraceLine(t, d, *frame) + "\n";
    };
    line(t0, Direction::Sent, MessageFormat::encodeAMStatePacket());
    line(t0 + 40'000, Direction::Received, amStateReplyFrame(0, {0, 1, 0}));
    line(t0 + 2'000'000, Direction::Sent, format.encodeAMInfoPacket(2, 1));
    // A box message on port 2 with reply code 89, the code the decoder seeds call burn_ip_failed.
    line(t0 + 2'050'000, Direction::Received,
         wire::buildBoxMessageFrame(2, 89, Bytes{0, 1, 0, 0, 0, 0, 0, 5}));
    fileSeed("FuzzTraceReader", "session", trace);
    // A comment line, CRLF ends and lines whose time, hex, direction or frame is malformed. Most
    // lines should come back as problems rather than entries.
    fileSeed("FuzzTraceReader", "notes_and_faults",
             "# 3 frames left out here: the disk did not keep up\r\n"
             "2026-12-13T08:00:00Z sent EE EE 0D 00 01 01 01 01 00 00 00 00 FF\r\n"
             "2026-12-13T08:00Z received eeee\r\n"
             "yesterday sent EE\n"
             "2026-12-13T08:00:00.5Z out EE\n"
             "2026-12-13T08:00:00Z sent E\n");
}

// A compiled catalogue as msgfmt lays it out (little-endian, no hash table): a header, a context
// entry, a plural entry and two formats.
void catalogueSeeds() {
    // The context is split from its key by "\x04", and the plural forms by a NUL. The explicit
    // lengths 16 and 13 keep those embedded NULs: for example 7 bytes of "%1 item", 1 NUL and 8
    // bytes of "%1 items" make 16.
    const std::pair<std::string, std::string> entries[] = {
        {"", "Language: zh\nContent-Type: text/plain; charset=UTF-8\n"},
        {"PORT%1 ESN: %2", "端口%1 ESN: %2"},
        {std::string("%1 item\0%1 items", 16), std::string("%1 项\0%1 项", 13)},
        {std::string("button\x04OK"), "确定"},
        {"AM%1 of PORT%2", "端口%2的AM%1"},
    };
    const std::uint32_t count = std::size(entries);
    Bytes out;
    const auto put = [&out](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // The header is 7 words, 28 bytes. Each table holds one 8-byte length-and-offset pair per
    // entry. With 5 entries the originals start at 28, the translations at 68 and the strings at
    // 108.
    const std::uint32_t originals = 28, translations = originals + 8 * count;
    std::uint32_t next = translations + 8 * count;
    // In order: the magic word, revision 0, the count, the two table offsets, a hash table size of
    // 0, and its offset pointing where the strings begin.
    for (std::uint32_t word : {0x950412deU, 0U, count, originals, translations, 0U, next})
        put(word);
    std::string strings;
    Bytes tables;
    // For each entry it records the length, without the terminator, and the current offset. It
    // then appends the string and a NUL and moves next on by length + 1. For example, the empty
    // first original gets length 0 at offset 108, and next becomes 109.
    const auto table = [&](bool translated) {
        for (const auto& [original, translation] : entries) {
            const std::string& s = translated ? translation : original;
            for (std::uint32_t word : {static_cast<std::uint32_t>(s.size()), next}) {
                for (int i = 0; i < 4; ++i)
                    tables.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
            }
            strings += s;
            strings.push_back('\0');
            next += static_cast<std::uint32_t>(s.size() + 1);
        }
    };
    // All originals are laid out first and then all translations, so the string offsets follow the
    // same order as the two tables.
    table(false);
    table(true);
    // The tables end at 28 + 80 = 108, where the strings are placed, matching the offsets computed
    // above.
    appendBytes(out, tables);
    out.insert(out.end(), strings.begin(), strings.end());
    fileSeed("FuzzMoCatalogue", "formats_context_plural", std::string(out.begin(), out.end()));
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the corpus directory; anything else prints usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    root = argv[1];
    readLoopSeeds();
    decoderSeeds();
    inboundSeeds();
    textSeeds();
    planSeeds();
    traceSeeds();
    catalogueSeeds();
    std::printf("%d seeds written under %s\n", written, root.c_str());
    return 0;
}

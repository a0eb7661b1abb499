// Every reply decoder, parseGEHeader and the box's AM state report on arbitrary bodies.
#include <cstddef>
#include <cstdint>

#include "link/BoxLink.h"
#include "protocol/Envelope.h"
#include "protocol/GlobalVariable.h"
#include "protocol/ReplyDecoders.h"

using namespace amfield;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The low bit of the first byte decides whether every decoder reads the body as carrying a
    // CRC. It also decides whether the AM named by the management identifiers below counts as
    // known. The rest of the input is the one body handed to every reader.
    const bool crc = data[0] & 1;
    const ByteView body(data + 1, size - 1);

    if (auto info = decodeAMInfo(body, crc))
        (void)amInfoDialogText(info->resultAMInfo, MacBytes{});
    (void)decodeAMInfoForBurn(body, crc);
    (void)decodePortMac(body, crc);
    if (auto label = decodeElabel(body, crc); label && label->record) {
        (void)elabelText(*label->record);
        (void)barCodeOf(*label->record);
    }
    (void)decodeCheckNodePage(body, crc);
    (void)decodeSetDefaultKeyResult(body, crc);
    (void)decodeClearCfgResult(body, crc);
    (void)lightVersionText(body);
    // The seven burn reply codes, four apart. A code that burnItemForReplyCode does not map is
    // skipped.
    for (int code : {81, 85, 89, 93, 97, 101, 105}) {
        if (auto item = burnItemForReplyCode(code))
            (void)checkBurnResult(*item, body, crc);
    }
    (void)wire::readBoxMessageHeader(body);

    static const LinkSettings settings;  // no transport: what the link writes goes nowhere
    GlobalVariable g;
    Singleton s;
    // A new GlobalVariable, Singleton and link are made for each input, so nothing one input sets
    // can carry over into the next.
    BoxLink link(settings, s, g);
    if (auto ids = wire::readManagementIds(body)) {
        // Half of the inputs come from a known AM.
        g.isAMID2 = crc;
        g.am2Id = ids->amId;
        g.sAm2Id = ids->subId;
    }
    (void)link.parseGEHeader(body);
    (void)link.handleAMStateReport(body);
    link.handleIcmpNS(body);
    link.handleIcmpKR(body);
    (void)link.handleResponseBodyRetrieveAMEsn(body, 2, crc);
    (void)link.handleResponseBodyGetAMMac(body, 2, crc);
    return 0;
}

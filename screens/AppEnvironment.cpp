/*
 * Resolves the default gateway as dotted-quad text; a non-zero lookup status gives nothing.
 */
#include "screens/AppEnvironment.h"

#include "protocol/NumberText.h"

namespace amfield {

std::optional<std::string> systemGatewayLookup() {
    Ipv4Address gateway{};
    if (defaultGatewayLookup(&gateway) != 0)
        return std::nullopt;
    return text::dottedQuad(gateway);
}

}  // namespace amfield

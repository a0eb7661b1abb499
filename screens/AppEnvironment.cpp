#include "screens/AppEnvironment.h"

namespace amfield {

std::optional<std::string> systemGatewayLookup() {
    Ipv4Address gateway{};
    if (defaultGatewayLookup(&gateway) != 0)
        return std::nullopt;
    return dottedQuad(gateway);
}

}  // namespace amfield

/*
 * Converts the clock to whole seconds and a millisecond remainder and sends one time
 * synchronisation packet to each online port.
 */
#include "link/TimeSynchronisation.h"

#include <cstdint>

#include "link/Singleton.h"
#include "protocol/MessageFormat.h"

namespace amfield {

void synchronizeTime(const Clock& clock) {
    // The time is truncated to whole milliseconds and then split: 12.3456 s gives 12345 ms, which
    // becomes 12 seconds and 345 milliseconds.
    const auto milliseconds = static_cast<std::int64_t>(clock.secondsSince1970() * 1000.0);
    const std::int64_t seconds = milliseconds / 1000;
    const auto millSec = static_cast<std::uint32_t>(milliseconds - seconds * 1000);
    Singleton& s = Singleton::sharedInstance();
    for (int port = 1; port <= 3; ++port) {
        if (!s.isOnline(port))
            continue;
        s.write(MessageFormat::encodeSynTimePacket(static_cast<std::uint32_t>(seconds), millSec,
                                                   port, s.channelType(port)),
                -1, 0);
    }
}

}  // namespace amfield

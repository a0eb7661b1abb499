// Setting every online AM's clock to the handset's.
#pragma once

#include "link/Clock.h"

namespace amfield {

// Sends one time synchronisation request to each online port, in order 1, 2, 3, all with the
// same time value: over the management packet when the port's GE link is up, else as a box
// message. Offline ports get nothing.
void synchronizeTime(const Clock& clock);

}  // namespace amfield

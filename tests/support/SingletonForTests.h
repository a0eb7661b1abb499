// Sets a state of the link up without a box, for a test or a fuzz target that starts from it; the
// product changes the link state only through the link (BoxLink).
#pragma once

#include "link/Singleton.h"

namespace amfield {

class SingletonForTests {
public:
    static PortState& port(Singleton& s, int number) { return *s.mutablePort(number); }
    static void setCheckCrc(Singleton& s, bool checked) { s.isCheckCrc_ = checked; }
};

}  // namespace amfield

// What the services below the screens hear from the link, whatever screen is in front: the ports
// as the box reports them, an AM identified, the link standing or gone. Observers hear of an event
// before the screen in front does, so that what a service records is written before a screen
// reacts. Main queue only.
#pragma once

namespace amfield {

class LinkObserver {
public:
    virtual ~LinkObserver() = default;
    // After every valid AM state report, once the port states are applied.
    virtual void linkPortsReported() {}
    // The AM on `port` is known by its ESN and MAC now (discovery has finished for it).
    virtual void linkAMIdentified(int port) {}
    // The connection to the box stands.
    virtual void linkConnected() {}
    // The connection ended or could not be made.
    virtual void linkFailed() {}
};

}  // namespace amfield

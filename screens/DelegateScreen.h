// A screen that takes the link's reply-handler role while it is in front: the AM state screen,
// the other-functions screen and the burn screen. The settings, help, about and self-check result
// screens never take it, so the screen beneath keeps receiving. Main queue only.
#pragma once

#include <memory>
#include <string>

#include "link/LinkReplyHandler.h"
#include "screens/AppEnvironment.h"
#include "ui/ViewController.h"

namespace amfield {

class DelegateScreen : public ViewController, public LinkReplyHandler {
public:
    DelegateScreen(std::string kind, AppEnvironment& env)
        : ViewController(std::move(kind)), env_(env) {}

protected:
    // Makes this screen the link's reply handler.
    void becomeReplyHandler() {
        std::shared_ptr<ViewController> self = shared_from_this();
        env_.boxLink.setReplyHandler(
            std::shared_ptr<LinkReplyHandler>(self, static_cast<LinkReplyHandler*>(this)));
    }
    // This screen as the taker of the replies to its own requests (BoxLink::sendRequest).
    std::weak_ptr<LinkReplyHandler> replyTaker() {
        std::shared_ptr<ViewController> self = shared_from_this();
        return std::shared_ptr<LinkReplyHandler>(self, static_cast<LinkReplyHandler*>(this));
    }
    template <typename T>
    std::weak_ptr<T> weakSelf() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

    UserInterface& ui() { return *env_.ui; }
    BoxLink& link() { return env_.boxLink; }
    Singleton& singleton() { return env_.singleton; }
    GlobalVariable& globalVariable() { return env_.globalVariable; }

    AppEnvironment& env_;
};

}  // namespace amfield

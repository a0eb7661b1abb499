// A screen that takes the transport's callbacks while it is in front: the AM state screen, the
// other-functions screen and the burn screen. Shares the read loop; each supplies its reply table.
#pragma once

#include <memory>
#include <string>

#include "link/FrameReceiver.h"
#include "link/Singleton.h"
#include "screens/AppEnvironment.h"
#include "ui/ViewController.h"

namespace amfield {

class DelegateScreen : public ViewController, public FrameReceiver {
public:
    DelegateScreen(std::string kind, AppEnvironment& env)
        : ViewController(std::move(kind)), env_(env) {}

protected:
    // Makes this screen the transport's delegate.
    void becomeSocketDelegate() {
        Singleton& s = Singleton::sharedInstance();
        if (s.socket)
            s.socket->setDelegate(delegateHandle());
    }
    std::weak_ptr<AsyncTcpClientDelegate> delegateHandle() {
        std::shared_ptr<ViewController> self = shared_from_this();
        return std::shared_ptr<AsyncTcpClientDelegate>(self, static_cast<FrameReceiver*>(this));
    }
    // Callbacks of a transport that has since been replaced are not about the current link.
    static bool isCurrentSocket(AsyncTcpClient* sock) {
        return sock != nullptr && sock == Singleton::sharedInstance().socket.get();
    }
    template <typename T>
    std::weak_ptr<T> weakSelf() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

    UserInterface& ui() { return *env_.ui; }
    AppEnvironment& env_;
};

}  // namespace amfield

// The asynchronous TCP client: one connection, queued exact-length reads and queued writes with
// tags and timeouts, and delegate callbacks posted to the delegate's main queue.
// Internal state is serialised by the client's own lock (its serial "socket queue"); a private
// worker thread watches the socket and runs the timers, and sleeps while nothing happens. Every
// member may be called from any thread; none blocks on the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "protocol/Bytes.h"
#include "queue/MainQueue.h"
#include "transport/TcpError.h"

namespace amfield {

class AsyncTcpClient;

// Callbacks run on the delegate queue, later than and never inside the call that caused them, in
// the order in which they arose; each goes to the delegate that was current when it arose, and is
// dropped if that delegate has been destroyed meanwhile. `sock` is the client that produced the
// callback, or nullptr when that client has been destroyed (its final disconnect).
class AsyncTcpClientDelegate {
public:
    virtual ~AsyncTcpClientDelegate() = default;
    virtual void socketDidConnectToHost(AsyncTcpClient* sock, const std::string& host,
                                        std::uint16_t port) {}
    virtual void socketDidReadData(AsyncTcpClient* sock, const Bytes& data, long tag) {}
    virtual void socketDidWriteDataWithTag(AsyncTcpClient* sock, long tag) {}
    // `error` is nothing for a requested disconnect.
    virtual void socketDidDisconnect(AsyncTcpClient* sock, const std::optional<TcpError>& error) {}
};

class AsyncTcpClient {
public:
    // initWithDelegate:delegateQueue:. The delegate is held weakly; `delegateQueue` must outlive
    // the client.
    AsyncTcpClient(std::weak_ptr<AsyncTcpClientDelegate> delegate, MainQueue* delegateQueue);
    // Closes first, as disconnect() does. If the client was started, the delegate current then
    // receives socketDidDisconnect(nullptr, nullopt) and nothing else from this client: callbacks
    // still queued are dropped. Destroy it on the delegate queue (as the system does), so that no
    // callback of it is running meanwhile.
    ~AsyncTcpClient();
    AsyncTcpClient(const AsyncTcpClient&) = delete;
    AsyncTcpClient& operator=(const AsyncTcpClient&) = delete;

    // Takes effect for every callback produced after this call; does not wait.
    void setDelegate(std::weak_ptr<AsyncTcpClientDelegate> delegate);

    // Waits for the socket queue. False with `error` set when refused (no callback follows);
    // true when the attempt has started. A negative timeout means none.
    bool connectToHost(const std::string& host, std::uint16_t port, double timeoutSeconds,
                       TcpError* error = nullptr);
    // Queue a read of exactly `length` bytes; a negative timeout means none, otherwise it counts
    // from when the read becomes current. Length 0 is ignored; so is a read while not started.
    // Does not wait: a read that buffered bytes can satisfy is served at once on the calling
    // thread, its callback posted like any other.
    void readDataToLength(std::size_t length, double timeoutSeconds, long tag);
    // Queue a write of all of `data` (the request owns its bytes, so the caller's buffer is free
    // at once). Timeout as for reads. Empty data is ignored; so is a write while not started.
    void writeData(Bytes data, double timeoutSeconds, long tag);
    // Waits for the socket queue; closes at once if a connection was started.
    void disconnect();

    // Configuration (before connecting).
    void setIPv4Enabled(bool enabled);
    void setIPv6Enabled(bool enabled);
    void setPreferIPv6(bool prefer);

    // Test hook: a client whose delegate queue is cleared is refused with the matching text.
    void setDelegateQueue(MainQueue* queue);

    class Core;  // lives on the socket queue

private:
    std::shared_ptr<Core> core_;
};

}  // namespace amfield

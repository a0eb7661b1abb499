// The client's state lives in Core. The serial socket queue is realised as Core's mutex: every
// state change, whether asked for by a caller or caused by the socket or a timer, runs under it,
// one at a time. A private worker thread runs an io_context that watches the descriptor and runs
// the timers; it never polls. A caller's read or write that the pre-buffer or the socket can
// serve at once is served on the caller's thread, under the lock, so an exact-length read loop
// needs no thread hop per read. Callbacks are posted to the delegate queue under the lock, so
// they reach it in the order in which they arose; none is ever run inside a call. Host names are
// looked up by Asio's resolver (HostResolver), whose results come back to the worker.

#include "transport/AsyncTcpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "protocol/NumberText.h"
#include "transport/AsyncReadRequest.h"
#include "transport/AsyncTcpClientPreBuffer.h"
#include "transport/AsyncWriteRequest.h"
#include "transport/HostResolver.h"

namespace amfield {

namespace {

enum Flag : unsigned {
    kStarted = 1u << 0,  // a connect was accepted and the socket is not yet closed
    kConnected = 1u << 1,
    kReadTimedOut = 1u << 2,
    kWriteTimedOut = 1u << 3,
    kEndOfStream = 1u << 4,  // the peer closed its side; bytes before it may still be buffered
};

// Most bytes read ahead of the reads into the pre-buffer. Past it the client stops taking input
// until reads drain the buffer, so a peer cannot grow it without bound.
constexpr std::size_t kReadAheadLimit = 64 * 1024;

// The peer's numeric address as text, and its port.
std::pair<std::string, std::uint16_t> peerOf(int fd) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
        return {};
    if (peer.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
        std::array<std::uint8_t, 4> address;
        std::memcpy(address.data(), &v4->sin_addr, address.size());
        return {text::dottedQuad(address), ntohs(v4->sin_port)};
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
    char v6Text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &v6->sin6_addr, v6Text, sizeof v6Text);
    return {v6Text, ntohs(v6->sin6_port)};
}

std::chrono::steady_clock::duration secondsToDuration(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::min(seconds, 1e9)));
}

}  // namespace

class AsyncTcpClient::Core : public std::enable_shared_from_this<Core> {
public:
    Core(AsyncTcpClient* owner, std::weak_ptr<AsyncTcpClientDelegate> delegate, MainQueue* queue)
        : keepRunning_(asio::make_work_guard(context_)),
          resolver_(context_),
          owner_(owner),
          delegate_(std::move(delegate)),
          delegateQueue_(queue),
          connectTimer_(context_),
          readTimer_(context_),
          writeTimer_(context_) {}

    void startWorker() {
        worker_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "AsyncTcpClient");
            context_.run();
        });
    }

    // The owner is going away: close, send the delegate the final disconnect (without a client
    // reference) if the client was started, drop every callback still queued, stop the worker.
    void destroy() {
        ownerAlive_->store(false, std::memory_order_release);
        {
            std::lock_guard lock(mutex_);
            closeWithError(std::nullopt, /*ownerGone=*/true);
        }
        keepRunning_.reset();
        context_.stop();
        if (worker_.joinable())
            worker_.join();
    }

    void setDelegate(std::weak_ptr<AsyncTcpClientDelegate> delegate) {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(delegate);
    }

    void setDelegateQueue(MainQueue* queue) {
        std::lock_guard lock(mutex_);
        delegateQueue_ = queue;
    }

    void setConfig(bool* field, bool value) {
        std::lock_guard lock(mutex_);
        *field = value;
    }
    bool ipv4Disabled_ = false;  // config; guarded by mutex_
    bool ipv6Disabled_ = false;
    bool preferIPv6_ = false;

    bool connectToHost(const std::string& host, std::uint16_t port, double timeoutSeconds,
                       TcpError* error);

    void readDataToLength(std::size_t length, double timeoutSeconds, long tag) {
        if (length == 0)
            return;
        std::lock_guard lock(mutex_);
        if (!(flags_ & kStarted))
            return;
        readQueue_.emplace_back(length, timeoutSeconds, tag);
        serveReads();
    }

    void writeData(Bytes data, double timeoutSeconds, long tag) {
        if (data.empty())
            return;
        std::lock_guard lock(mutex_);
        if (!(flags_ & kStarted))
            return;
        writeQueue_.emplace_back(std::move(data), timeoutSeconds, tag);
        serveWrites();
    }

    void disconnect() {
        std::lock_guard lock(mutex_);
        if (flags_ & kStarted)
            closeWithError(std::nullopt);
    }

private:
    // Everything below runs with mutex_ held.

    // Posts `call(delegate, client)` to the delegate queue, bound to the delegate current now; a
    // delegate destroyed before it runs is not called.
    template <typename Call>
    void postCallback(Call call) {
        if (!delegateQueue_)
            return;
        delegateQueue_->post([delegate = delegate_, alive = ownerAlive_, client = owner_,
                              call = std::move(call)]() mutable {
            if (!alive->load(std::memory_order_acquire))
                return;
            if (std::shared_ptr<AsyncTcpClientDelegate> target = delegate.lock())
                call(*target, client);
        });
    }

    void startResolution(const std::string& host, std::uint16_t port, std::uint64_t attempt);
    void resolved(std::uint64_t attempt, const Resolution& result);
    void connectTo(const asio::ip::tcp::endpoint& address, std::uint64_t attempt);
    void connectFinished(std::uint64_t attempt);
    void didConnect();

    void startConnectTimer(double seconds, std::uint64_t attempt) {
        connectTimerActive_ = true;
        connectTimer_.expires_after(secondsToDuration(seconds));
        connectTimer_.async_wait([this, attempt](const asio::error_code& error) {
            if (error)
                return;
            std::lock_guard lock(mutex_);
            if (attempt != stateIndex_ || !connectTimerActive_)
                return;
            endConnectTimer();
            closeWithError(clientError(kConnectTimeoutError));
        });
    }

    void endConnectTimer() {
        if (connectTimerActive_) {
            connectTimer_.cancel();
            connectTimerActive_ = false;
        }
        ++stateIndex_;
    }

    // A request's timeout counts from the moment it becomes current.
    void startRequestTimer(asio::steady_timer& timer, std::uint64_t& generation, double seconds,
                           void (Core::*timedOut)()) {
        ++generation;
        if (seconds < 0)
            return;
        timer.expires_after(secondsToDuration(seconds));
        timer.async_wait(
            [this, &generation, expected = generation, timedOut](const asio::error_code& error) {
                if (error)
                    return;
                std::lock_guard lock(mutex_);
                if (generation != expected)
                    return;
                (this->*timedOut)();
            });
    }

    static void cancelRequestTimer(asio::steady_timer& timer, std::uint64_t& generation) {
        ++generation;
        timer.cancel();
    }

    void readTimedOut() {
        flags_ |= kReadTimedOut;
        closeWithError(clientError(kReadTimeoutError));
    }

    void writeTimedOut() {
        flags_ |= kWriteTimedOut;
        closeWithError(clientError(kWriteTimeoutError));
    }

    void serveReads();
    enum class Receive { progress, waiting, closed };
    Receive receive(AsyncReadRequest* read);
    void armReadWatch();

    void serveWrites();
    void armWriteWatch();

    void closeWithError(std::optional<TcpError> error, bool ownerGone = false);

    asio::io_context context_;  // first: destroyed after every timer and socket that uses it
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning_;
    HostResolver resolver_;  // the worker's alone
    std::thread worker_;
    std::mutex mutex_;
    const std::shared_ptr<std::atomic<bool>> ownerAlive_ =
        std::make_shared<std::atomic<bool>>(true);
    AsyncTcpClient* const owner_;

    // Guarded by mutex_.
    std::weak_ptr<AsyncTcpClientDelegate> delegate_;
    MainQueue* delegateQueue_;
    unsigned flags_ = 0;
    std::uint64_t stateIndex_ = 0;  // the current connection attempt
    std::optional<asio::ip::tcp::socket> socket_;
    std::uint64_t socketGeneration_ = 0;  // changes whenever a socket is closed
    bool readWatchArmed_ = false;
    bool writeWatchArmed_ = false;
    asio::steady_timer connectTimer_;
    bool connectTimerActive_ = false;
    std::deque<AsyncReadRequest> readQueue_;
    std::optional<AsyncReadRequest> currentRead_;
    asio::steady_timer readTimer_;
    std::uint64_t readTimerGeneration_ = 0;
    std::deque<AsyncWriteRequest> writeQueue_;
    std::optional<AsyncWriteRequest> currentWrite_;
    asio::steady_timer writeTimer_;
    std::uint64_t writeTimerGeneration_ = 0;
    bool writeTimerStarted_ = false;  // for currentWrite_
    AsyncTcpClientPreBuffer preBuffer_;
};

bool AsyncTcpClient::Core::connectToHost(const std::string& host, std::uint16_t port,
                                         double timeoutSeconds, TcpError* error) {
    auto refuse = [error](TcpError refusal) {
        if (error)
            *error = std::move(refusal);
        return false;
    };
    if (host.empty())
        return refuse(clientError(kBadParamError));
    std::lock_guard lock(mutex_);
    if (delegate_.expired())
        return refuse(refusalError(ConnectRefusal::NoDelegate));
    if (!delegateQueue_)
        return refuse(refusalError(ConnectRefusal::NoDelegateQueue));
    if (flags_ & kStarted)
        return refuse(refusalError(ConnectRefusal::AlreadyStarted));
    if (ipv4Disabled_ && ipv6Disabled_)
        return refuse(refusalError(ConnectRefusal::NoAddressFamily));
    readQueue_.clear();
    writeQueue_.clear();
    flags_ |= kStarted;
    const std::uint64_t attempt = stateIndex_;
    startResolution(host, port, attempt);
    if (timeoutSeconds >= 0)
        startConnectTimer(timeoutSeconds, attempt);
    return true;
}

void AsyncTcpClient::Core::startResolution(const std::string& host, std::uint16_t port,
                                           std::uint64_t attempt) {
    // On the worker, which alone touches the resolver. A name's lookup runs on Asio's resolver
    // thread; its result comes back to the worker, where the attempt number discards it if a
    // close or a later attempt came first.
    asio::post(context_, [this, host, port, attempt] {
        resolver_.resolve(host, port, [this, attempt](const Resolution& result) {
            std::lock_guard lock(mutex_);
            resolved(attempt, result);
        });
    });
}

void AsyncTcpClient::Core::resolved(std::uint64_t attempt, const Resolution& result) {
    if (attempt != stateIndex_)
        return;  // a later attempt or a close has superseded this one
    if (const TcpError* failure = std::get_if<TcpError>(&result)) {
        endConnectTimer();
        closeWithError(*failure);
        return;
    }
    ResolvedAddresses addresses = std::get<ResolvedAddresses>(result);
    if (ipv4Disabled_)
        addresses.v4.reset();
    if (ipv6Disabled_)
        addresses.v6.reset();
    if (addresses.v4 && !(preferIPv6_ && addresses.v6)) {
        connectTo(*addresses.v4, attempt);
    } else if (addresses.v6) {
        connectTo(*addresses.v6, attempt);
    } else {
        endConnectTimer();
        closeWithError(noUsableAddressError());
    }
}

void AsyncTcpClient::Core::connectTo(const asio::ip::tcp::endpoint& address,
                                     std::uint64_t attempt) {
    const int family = address.protocol().family();
    // Created non-blocking: the connect runs asynchronously on the worker's reactor.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        closeWithError(posixError(errno, "Error in socket() function"));
        return;
    }
    // Linux has no per-socket SIGPIPE switch; every send passes MSG_NOSIGNAL instead.
    asio::error_code assignError;
    socket_.emplace(context_);
    socket_->assign(address.protocol(), fd, assignError);
    if (assignError) {
        ::close(fd);
        socket_.reset();
        closeWithError(posixError(assignError.value(), "Error in socket() function"));
        return;
    }
    int status;
    do {
        status = ::connect(fd, address.data(), static_cast<socklen_t>(address.size()));
    } while (status != 0 && errno == EINTR);
    if (status == 0) {
        didConnect();
        return;
    }
    if (errno != EINPROGRESS) {
        closeWithError(posixError(errno, "Error in connect() function"));
        return;
    }
    socket_->async_wait(
        asio::ip::tcp::socket::wait_write,
        [this, attempt, generation = socketGeneration_](const asio::error_code& error) {
            std::lock_guard lock(mutex_);
            if (error || generation != socketGeneration_ || attempt != stateIndex_)
                return;
            connectFinished(attempt);
        });
}

void AsyncTcpClient::Core::connectFinished(std::uint64_t attempt) {
    int socketError = 0;
    socklen_t size = sizeof socketError;
    if (::getsockopt(socket_->native_handle(), SOL_SOCKET, SO_ERROR, &socketError, &size) != 0) {
        socketError = errno;
    }
    if (socketError != 0) {
        closeWithError(posixError(socketError, "Error in connect() function"));
        return;
    }
    didConnect();
}

void AsyncTcpClient::Core::didConnect() {
    flags_ |= kConnected;
    endConnectTimer();
    auto peer = peerOf(socket_->native_handle());
    postCallback([host = std::move(peer.first), port = peer.second](
                     AsyncTcpClientDelegate& delegate, AsyncTcpClient* client) {
        delegate.socketDidConnectToHost(client, host, port);
    });
    // Watch for input from now on, read or no read, so that the end of the stream is noticed.
    serveReads();
    if (flags_ & kConnected)
        serveWrites();
}

void AsyncTcpClient::Core::serveReads() {
    while (flags_ & kConnected) {
        if (!currentRead_) {
            if (readQueue_.empty())
                break;
            currentRead_.emplace(std::move(readQueue_.front()));
            readQueue_.pop_front();
            startRequestTimer(readTimer_, readTimerGeneration_, currentRead_->timeout,
                              &Core::readTimedOut);
        }
        AsyncReadRequest& read = *currentRead_;
        read.bytesDone += preBuffer_.read(read.unfilled());
        if (!read.complete()) {
            if (receive(&read) != Receive::progress)
                return;
            continue;
        }
        cancelRequestTimer(readTimer_, readTimerGeneration_);
        postCallback([data = std::move(read.buffer), tag = read.tag](
                         AsyncTcpClientDelegate& delegate, AsyncTcpClient* client) {
            delegate.socketDidReadData(client, data, tag);
        });
        currentRead_.reset();
    }
    // No read wants bytes: keep taking input into the pre-buffer (up to its limit), which both
    // reads ahead and notices the end of the stream while nothing is being read.
    while ((flags_ & kConnected) && receive(nullptr) == Receive::progress) {
    }
}

// Reads from the socket: first into `read` (if any), never more than it still needs, and in the
// same call whatever else is there into the pre-buffer's free space. Only called when the
// pre-buffer holds nothing that `read` could take.
AsyncTcpClient::Core::Receive AsyncTcpClient::Core::receive(AsyncReadRequest* read) {
    if (flags_ & kEndOfStream) {
        if (preBuffer_.empty())
            closeWithError(clientError(kClosedError));
        return preBuffer_.empty() ? Receive::closed : Receive::waiting;
    }
    iovec parts[2];
    int partCount = 0;
    std::size_t wanted = 0;
    if (read) {
        auto unfilled = read->unfilled();
        wanted = unfilled.size();
        parts[partCount++] = iovec{unfilled.data(), unfilled.size()};
    }
    auto spare = preBuffer_.prepareSpace(kReadAheadLimit);
    if (!spare.empty())
        parts[partCount++] = iovec{spare.data(), spare.size()};
    if (partCount == 0)
        return Receive::waiting;  // pre-buffer full: resumes once reads drain it
    const ssize_t got = ::readv(socket_->native_handle(), parts, partCount);
    if (got > 0) {
        const std::size_t intoRead = std::min<std::size_t>(static_cast<std::size_t>(got), wanted);
        if (read)
            read->bytesDone += intoRead;
        preBuffer_.commit(static_cast<std::size_t>(got) - intoRead);
        return Receive::progress;
    }
    if (got == 0) {
        flags_ |= kEndOfStream;
        if (preBuffer_.empty()) {
            closeWithError(clientError(kClosedError));
            return Receive::closed;
        }
        return Receive::waiting;
    }
    if (errno == EINTR)
        return Receive::progress;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        armReadWatch();
        return Receive::waiting;
    }
    closeWithError(posixError(errno, "Error in read() function"));
    return Receive::closed;
}

void AsyncTcpClient::Core::armReadWatch() {
    if (readWatchArmed_)
        return;
    readWatchArmed_ = true;
    socket_->async_wait(asio::ip::tcp::socket::wait_read,
                        [this, generation = socketGeneration_](const asio::error_code& error) {
                            std::lock_guard lock(mutex_);
                            if (generation != socketGeneration_)
                                return;
                            readWatchArmed_ = false;
                            if (!error)
                                serveReads();
                        });
}

void AsyncTcpClient::Core::serveWrites() {
    while (flags_ & kConnected) {
        if (!currentWrite_) {
            if (writeQueue_.empty())
                return;
            currentWrite_.emplace(std::move(writeQueue_.front()));
            writeQueue_.pop_front();
            writeTimerStarted_ = false;
        }
        AsyncWriteRequest& write = *currentWrite_;
        while (!write.complete()) {
            const ssize_t sent = ::send(socket_->native_handle(), write.remainingData(),
                                        write.remainingLength(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent >= 0) {
                write.bytesDone += static_cast<std::size_t>(sent);
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The time limit runs only for a write that has to wait: a write that the socket
                // takes at once never arms (and wakes) the worker's timer.
                if (!writeTimerStarted_) {
                    writeTimerStarted_ = true;
                    startRequestTimer(writeTimer_, writeTimerGeneration_, write.timeout,
                                      &Core::writeTimedOut);
                }
                armWriteWatch();
                return;
            } else if (errno != EINTR) {
                closeWithError(posixError(errno, "Error in write() function"));
                return;
            }
        }
        if (writeTimerStarted_)
            cancelRequestTimer(writeTimer_, writeTimerGeneration_);
        postCallback([tag = write.tag](AsyncTcpClientDelegate& delegate, AsyncTcpClient* client) {
            delegate.socketDidWriteDataWithTag(client, tag);
        });
        currentWrite_.reset();
    }
}

void AsyncTcpClient::Core::armWriteWatch() {
    if (writeWatchArmed_)
        return;
    writeWatchArmed_ = true;
    socket_->async_wait(asio::ip::tcp::socket::wait_write,
                        [this, generation = socketGeneration_](const asio::error_code& error) {
                            std::lock_guard lock(mutex_);
                            if (generation != socketGeneration_)
                                return;
                            writeWatchArmed_ = false;
                            if (!error)
                                serveWrites();
                        });
}

void AsyncTcpClient::Core::closeWithError(std::optional<TcpError> error, bool ownerGone) {
    endConnectTimer();
    if (currentRead_) {
        cancelRequestTimer(readTimer_, readTimerGeneration_);
        currentRead_.reset();
    }
    if (currentWrite_) {
        if (writeTimerStarted_)
            cancelRequestTimer(writeTimer_, writeTimerGeneration_);
        currentWrite_.reset();
    }
    readQueue_.clear();
    writeQueue_.clear();
    preBuffer_.reset();
    if (socket_) {
        asio::error_code ignored;
        socket_->close(ignored);
        socket_.reset();
    }
    ++socketGeneration_;
    readWatchArmed_ = writeWatchArmed_ = false;
    const bool wasStarted = flags_ & kStarted;
    flags_ = 0;
    if (!wasStarted || !delegateQueue_)
        return;
    if (ownerGone) {
        // The client is being destroyed: the delegate current now hears of it once, without a
        // client reference, and nothing after that.
        delegateQueue_->post([delegate = delegate_] {
            if (auto target = delegate.lock())
                target->socketDidDisconnect(nullptr, std::nullopt);
        });
        return;
    }
    postCallback(
        [error = std::move(error)](AsyncTcpClientDelegate& delegate, AsyncTcpClient* client) {
            delegate.socketDidDisconnect(client, error);
        });
}

AsyncTcpClient::AsyncTcpClient(std::weak_ptr<AsyncTcpClientDelegate> delegate,
                               MainQueue* delegateQueue)
    : core_(std::make_shared<Core>(this, std::move(delegate), delegateQueue)) {
    core_->startWorker();
}

AsyncTcpClient::~AsyncTcpClient() {
    core_->destroy();
}

void AsyncTcpClient::setDelegate(std::weak_ptr<AsyncTcpClientDelegate> delegate) {
    core_->setDelegate(std::move(delegate));
}

bool AsyncTcpClient::connectToHost(const std::string& host, std::uint16_t port,
                                   double timeoutSeconds, TcpError* error) {
    return core_->connectToHost(host, port, timeoutSeconds, error);
}

void AsyncTcpClient::readDataToLength(std::size_t length, double timeoutSeconds, long tag) {
    core_->readDataToLength(length, timeoutSeconds, tag);
}

void AsyncTcpClient::writeData(Bytes data, double timeoutSeconds, long tag) {
    core_->writeData(std::move(data), timeoutSeconds, tag);
}

void AsyncTcpClient::disconnect() {
    core_->disconnect();
}

void AsyncTcpClient::setIPv4Enabled(bool enabled) {
    core_->setConfig(&core_->ipv4Disabled_, !enabled);
}
void AsyncTcpClient::setIPv6Enabled(bool enabled) {
    core_->setConfig(&core_->ipv6Disabled_, !enabled);
}
void AsyncTcpClient::setPreferIPv6(bool prefer) {
    core_->setConfig(&core_->preferIPv6_, prefer);
}

void AsyncTcpClient::setDelegateQueue(MainQueue* queue) {
    core_->setDelegateQueue(queue);
}

}  // namespace amfield

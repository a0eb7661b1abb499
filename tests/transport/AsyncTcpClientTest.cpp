/*
 * Drives the asynchronous TCP client against loopback peers and checks the delegate callbacks it
 * posts to the main queue. Covered are connect reports, exact-length reads served in the order
 * queued, writes that keep their bytes, and timeouts counted from when a request becomes current.
 * Also covered are pre-check refusals with their texts, end-of-stream and connect failures with
 * their error domains, and what happens when a delegate is replaced or destroyed.
 * RecordingDelegate turns each callback into an Event so tests compare kind, tag and data by
 * position. CountingQueue lets a test wait, without running the queue, until a callback is posted,
 * then change something before it runs.
 */
#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <thread>
#include <variant>

#include "tests/transport/LoopbackPeer.h"
#include "transport/AsioMainQueue.h"
#include "transport/AsyncTcpClient.h"

namespace amfield {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackListener;
using testing::LoopbackPeer;

struct Connected {
    std::string host;
    std::uint16_t port = 0;
};
struct Read {
    Bytes data;
    long tag = 0;
};
struct Wrote {
    long tag = 0;
};
struct Disconnected {
    std::optional<TcpError> error;
    // withClient records whether the callback received a client pointer; a client being destroyed
    // reports with none.
    bool withClient = true;
};
using Event = std::variant<Connected, Read, Wrote, Disconnected>;

class RecordingDelegate : public AsyncTcpClientDelegate {
public:
    void socketDidConnectToHost(AsyncTcpClient*, const std::string& host,
                                std::uint16_t port) override {
        events.emplace_back(std::in_place_type<Connected>, host, port);
    }
    void socketDidReadData(AsyncTcpClient*, const Bytes& data, long tag) override {
        events.emplace_back(std::in_place_type<Read>, data, tag);
    }
    void socketDidWriteDataWithTag(AsyncTcpClient*, long tag) override {
        events.emplace_back(std::in_place_type<Wrote>, tag);
    }
    void socketDidDisconnect(AsyncTcpClient* sock, const std::optional<TcpError>& error) override {
        events.emplace_back(std::in_place_type<Disconnected>, error, sock != nullptr);
    }
    std::vector<Event> events;  // main queue only
};

// A main queue that counts the tasks posted to it, so that a test can tell a callback has been
// produced before letting it run.
class CountingQueue : public MainQueue {
public:
    explicit CountingQueue(AsioMainQueue& inner) : inner_(inner) {}
    void post(std::function<void()> task) override {
        ++posted;  // the task is already bound to its delegate when it is posted
        inner_.post(std::move(task));
    }
    std::shared_ptr<MainQueueTimer> scheduleRepeating(double s, std::function<void()> a) override {
        return inner_.scheduleRepeating(s, std::move(a));
    }
    std::shared_ptr<MainQueueTimer> scheduleOnce(double s, std::function<void()> a) override {
        return inner_.scheduleOnce(s, std::move(a));
    }
    std::atomic<int> posted{0};

private:
    AsioMainQueue& inner_;
};

// Consecutive byte values from first, wrapping past 255: sequence(3) is 01 02 03, and sequence(6,
// 50) holds 50 to 55.
Bytes sequence(std::size_t count, std::uint8_t first = 1) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

// Waits (bounded) on the test thread without running the main queue.
template <typename Predicate>
bool waitWithoutRunning(Predicate predicate, std::chrono::milliseconds timeout = 2s) {
    // Polls every millisecond; true means the predicate held before the deadline, for example a
    // callback that CountingQueue counted but that has not yet run.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class AsyncTcpClientTest : public ::testing::Test {
protected:
    // queue is declared first, so it is destroyed last, after the client, whose final callbacks it
    // may still hold.
    AsioMainQueue queue;
    CountingQueue counting{queue};  // for tests that must see a callback produced but not yet run
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<AsyncTcpClient> client = std::make_unique<AsyncTcpClient>(delegate, &queue);

    std::vector<Event>& events() { return delegate->events; }

    // Replaces the client; whatever the old one still reports is run and forgotten first.
    void freshClient() {
        // Destroying the old client and running the queue lets its last callbacks reach the shared
        // delegate before the record is cleared, so they cannot appear in the next row.
        client.reset();
        queue.runFor(10ms);
        events().clear();
        client = std::make_unique<AsyncTcpClient>(delegate, &queue);
    }

    bool waitForEvents(std::size_t count, std::chrono::milliseconds timeout = 3s) {
        // Runs the queue until at least count events have arrived. More may have arrived, which
        // tests check afterwards with runFor.
        return queue.runUntil([&] { return events().size() >= count; }, timeout);
    }

    // Connects to `listener` and returns the accepted peer once the client reports the connection.
    LoopbackPeer connect(const LoopbackListener& listener) {
        TcpError error;
        EXPECT_TRUE(client->connectToHost("127.0.0.1", listener.port(), 3.0, &error))
            << error.description;
        // The listener accepts first; only then is the connect callback awaited and cleared, so
        // the caller starts with an empty record.
        LoopbackPeer peer = listener.accept();
        EXPECT_TRUE(waitForEvents(1));
        EXPECT_TRUE(std::holds_alternative<Connected>(events().at(0)));
        events().clear();
        return peer;
    }

    template <typename T>
    const T& eventAs(std::size_t index) {
        EXPECT_LT(index, events().size());
        const T* event = std::get_if<T>(&events().at(index));
        if (!event)
            ADD_FAILURE() << "event " << index << " has another kind";
        // On a kind mismatch the failure is recorded and a static default is returned, so the
        // caller still gets a valid reference.
        static const T empty{};
        return event ? *event : empty;
    }

    void expectDisconnect(std::size_t index, std::optional<int> code) {
        // std::nullopt expects a disconnect without error; a code expects an error in the client's
        // own domain with that code.
        const auto& event = eventAs<Disconnected>(index);
        EXPECT_TRUE(event.withClient);
        if (!code) {
            EXPECT_FALSE(event.error.has_value());
        } else {
            ASSERT_TRUE(event.error.has_value());
            EXPECT_EQ(event.error->domain, kAsyncTcpClientErrorDomain);
            EXPECT_EQ(event.error->code, *code);
        }
    }
};

TEST_F(AsyncTcpClientTest, ConnectReportsThePeerAddressAndPort) {
    LoopbackListener listener;
    ASSERT_TRUE(client->connectToHost("localhost", listener.port(), 3.0));
    ASSERT_TRUE(waitForEvents(1));
    const auto& connected = eventAs<Connected>(0);
    EXPECT_EQ(connected.host, "127.0.0.1");
    EXPECT_EQ(connected.port, listener.port());
}

TEST_F(AsyncTcpClientTest, LoopbackNamesAndFamilyChoice) {
    struct Row {
        const char* host;
        bool preferIPv6;
        int listenerFamily;
        const char* connectedHost;
    };
    // Each row pairs a host and a family preference with a listener of one family; the report must
    // show that family's numeric loopback address.
    for (const Row& row :
         {Row{"loopback", false, AF_INET, "127.0.0.1"}, Row{"loopback", true, AF_INET6, "::1"},
          Row{"localhost", true, AF_INET6, "::1"}, Row{"::1", false, AF_INET6, "::1"}}) {
        SCOPED_TRACE(std::string(row.host) + (row.preferIPv6 ? " preferring IPv6" : ""));
        LoopbackListener listener(8, 0, row.listenerFamily);
        // GTEST_SKIP ends the whole test, so the remaining rows are skipped too on a machine
        // without IPv6 loopback.
        if (!listener.valid())
            GTEST_SKIP() << "no IPv6 loopback on this machine";
        freshClient();
        client->setPreferIPv6(row.preferIPv6);
        ASSERT_TRUE(client->connectToHost(row.host, listener.port(), 3.0));
        ASSERT_TRUE(waitForEvents(1));
        EXPECT_EQ(eventAs<Connected>(0).host, row.connectedHost);
    }
}

TEST_F(AsyncTcpClientTest, ReadsQueuedBeforeConnectOrAfterCloseAreNeverAnswered) {
    LoopbackListener listener;
    // Tags 70 and 71 must never appear; only the read queued on the reconnected client is
    // answered, with tag 72.
    client->readDataToLength(4, -1, 70);  // before any connect: dropped
    LoopbackPeer peer = connect(listener);
    client->disconnect();
    ASSERT_TRUE(waitForEvents(1));
    expectDisconnect(0, std::nullopt);
    client->readDataToLength(4, -1, 71);  // after the close: dropped
    events().clear();

    peer = connect(listener);  // the same client connects again
    client->readDataToLength(4, -1, 72);
    ASSERT_TRUE(peer.send(sequence(4)));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(eventAs<Read>(0).tag, 72);
    EXPECT_EQ(eventAs<Read>(0).data, sequence(4));
}

TEST_F(AsyncTcpClientTest, ReadQueuedDuringTheAttemptIsServedOnceConnected) {
    testing::SilentListener listener;  // holds the attempt open until its queue is freed
    ASSERT_TRUE(client->connectToHost("127.0.0.1", listener.port(), 5.0));
    // The read is queued while the attempt is pending; it must wait for the connection and then be
    // served, giving Connected, then Read.
    client->readDataToLength(6, -1, 9);
    queue.runFor(100ms);
    EXPECT_TRUE(events().empty()) << "the attempt is still waiting";
    LoopbackPeer filler = listener.acceptFiller();  // frees the queue: the SYN retry gets through
    LoopbackPeer peer = listener.accept(4s);
    ASSERT_TRUE(peer.valid());
    ASSERT_TRUE(peer.send(sequence(6, 50)));
    ASSERT_TRUE(waitForEvents(2, 4s));
    eventAs<Connected>(0);
    EXPECT_EQ(eventAs<Read>(1).data, sequence(6, 50));
    EXPECT_EQ(eventAs<Read>(1).tag, 9);
}

TEST_F(AsyncTcpClientTest, ExactLengthReadsSplitOneArrivalAndKeepTheRest) {
    LoopbackListener listener;
    LoopbackPeer peer = connect(listener);
    // Reads of 12 and 20 bytes take the first 32 bytes of one 40-byte arrival; the 8 bytes left
    // stay buffered until a third read of 8 asks for them.
    client->readDataToLength(12, -1, 0);
    client->readDataToLength(20, -1, 1);
    const Bytes forty = sequence(40);
    ASSERT_TRUE(peer.send(forty));
    ASSERT_TRUE(waitForEvents(2));
    // Extra running shows that no third event appears on its own.
    queue.runFor(50ms);
    ASSERT_EQ(events().size(), 2u) << "the 8 bytes left wait for a read";
    EXPECT_EQ(eventAs<Read>(0).data, Bytes(forty.begin(), forty.begin() + 12));
    EXPECT_EQ(eventAs<Read>(0).tag, 0);
    EXPECT_EQ(eventAs<Read>(1).data, Bytes(forty.begin() + 12, forty.begin() + 32));
    EXPECT_EQ(eventAs<Read>(1).tag, 1);

    client->readDataToLength(8, -1, 2);
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(eventAs<Read>(2).data, Bytes(forty.begin() + 32, forty.end()));
}

TEST_F(AsyncTcpClientTest, ManySmallArrivalsFillOneLargeReadInOrder) {
    LoopbackListener listener;
    LoopbackPeer peer = connect(listener);
    const Bytes stream = sequence(200000);
    client->readDataToLength(150000, -1, 0);
    client->readDataToLength(50000, -1, 1);
    // Writing in 997-byte pieces from another thread spreads the 150000-byte read over many
    // arrivals. Since 150000 is not a multiple of 997, the piece holding its last bytes also holds
    // the start of the next read.
    std::thread writer([&] {
        for (std::size_t offset = 0; offset < stream.size(); offset += 997) {
            peer.send(ByteView(stream).subspan(offset,
                                               std::min<std::size_t>(997, stream.size() - offset)));
        }
    });
    const bool done = waitForEvents(2, 5s);
    writer.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(eventAs<Read>(0).data, Bytes(stream.begin(), stream.begin() + 150000));
    EXPECT_EQ(eventAs<Read>(1).data, Bytes(stream.begin() + 150000, stream.end()));
}

TEST_F(AsyncTcpClientTest, EmptyReadAndEmptyWriteDoNothing) {
    LoopbackListener listener;
    LoopbackPeer peer = connect(listener);
    // The zero-length read and the empty write give no callbacks, so tags 3 and 4 are the only
    // events, in that order.
    client->readDataToLength(0, -1, 1);
    client->writeData({}, -1, 2);
    client->writeData({0xAB, 0xCD}, -1, 3);
    client->readDataToLength(3, -1, 4);
    EXPECT_EQ(peer.receive(2, 2s), (Bytes{0xAB, 0xCD}));
    ASSERT_TRUE(peer.send(sequence(3)));
    ASSERT_TRUE(waitForEvents(2));
    queue.runFor(50ms);
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(eventAs<Wrote>(0).tag, 3);
    EXPECT_EQ(eventAs<Read>(1).tag, 4);
}

TEST_F(AsyncTcpClientTest, WriteOwnsItsBytesAndDeliversLargeDataWhole) {
    LoopbackListener listener;
    LoopbackPeer peer = connect(listener);
    Bytes data = sequence(3 * 1024 * 1024, 7);
    const Bytes expected = data;
    // The peer must receive the original 3 MiB even though the caller zeroes its buffer right
    // after the call.
    client->writeData(data, -1, 5);
    std::fill(data.begin(), data.end(), 0);  // the caller reuses its buffer at once
    EXPECT_EQ(peer.receive(expected.size(), 5s), expected);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(eventAs<Wrote>(0).tag, 5);
}

// A request's timeout counts from when it becomes current: queued behind a request that the
// peer holds up for longer than the timeout, it still completes first, then times out itself.
TEST_F(AsyncTcpClientTest, TimeoutsStartWhenTheRequestBecomesCurrent) {
    constexpr double kTimeout = 0.3;
    constexpr auto kPeerDelay = 600ms;
    struct Row {
        const char* name;
        bool write;
        int code;
        const char* description;
    };
    for (const Row& row : {Row{"read", false, kReadTimeoutError, "Read operation timed out"},
                           Row{"write", true, kWriteTimeoutError, "Write operation timed out"}}) {
        SCOPED_TRACE(row.name);
        freshClient();
        // A small receive buffer on the peer so that the client's buffers fill quickly.
        LoopbackListener listener(8, 4096);
        LoopbackPeer peer = connect(listener);
        // First request: no timeout, held up by the peer for kPeerDelay. Second: kTimeout.
        constexpr std::size_t kFirstWrite = 16 * 1024 * 1024;
        if (row.write) {
            client->writeData(Bytes(kFirstWrite, 1), -1, 1);
            client->writeData(Bytes(32 * 1024 * 1024, 2), kTimeout, 2);
        } else {
            client->readDataToLength(4, -1, 1);
            client->readDataToLength(4, kTimeout, 2);
        }
        // The peer waits 600 ms, twice the 0.3 s timeout, so a timer started when the second
        // request was queued would fire before the first request completed. After its one action
        // the peer stays idle, so the second request then times out.
        std::thread peerThread([&] {
            std::this_thread::sleep_for(kPeerDelay);
            if (row.write) {
                peer.receive(kFirstWrite, 5s);  // then stops reading for good
            } else {
                peer.send(sequence(4));  // then sends nothing more
            }
        });
        // Expected: the first request completes as event 0, then a timeout disconnect follows as
        // event 1.
        const bool done = waitForEvents(2, 5s);
        peerThread.join();
        ASSERT_TRUE(done);
        if (row.write) {
            EXPECT_EQ(eventAs<Wrote>(0).tag, 1);
        } else {
            EXPECT_EQ(eventAs<Read>(0).tag, 1);
        }
        expectDisconnect(1, row.code);
        EXPECT_EQ(eventAs<Disconnected>(1).error->description, row.description);
    }
}

TEST_F(AsyncTcpClientTest, ConnectWithoutAnswerTimesOut) {
    testing::SilentListener listener;
    const auto start = std::chrono::steady_clock::now();
    // The silent listener never completes the handshake, so only the 0.3 s timer ends the attempt,
    // and the elapsed time must be at least that.
    ASSERT_TRUE(client->connectToHost("127.0.0.1", listener.port(), 0.3));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    expectDisconnect(0, kConnectTimeoutError);
    EXPECT_EQ(eventAs<Disconnected>(0).error->description, "Attempt to connect to host timed out");
    queue.runFor(50ms);
    // Exactly one event: the timeout is not followed by a second disconnect.
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(AsyncTcpClientTest, EmptyHostIsRefusedWithoutCallback) {
    TcpError error;
    // An empty host fails at once through the error out-parameter and posts nothing.
    EXPECT_FALSE(client->connectToHost("", 2222, 3.0, &error));
    EXPECT_EQ(error,
              (TcpError{kAsyncTcpClientErrorDomain, kBadParamError,
                        "Invalid host parameter (nil or \"\"). Should be a domain name or IP "
                        "address string.",
                        ""}));
    queue.runFor(50ms);
    EXPECT_TRUE(events().empty());
}

TEST_F(AsyncTcpClientTest, PreChecksRefuseInOrderWithTheirTexts) {
    LoopbackListener listener;
    struct Row {
        const char* name;
        std::function<void(AsyncTcpClient&)> arrange;
        const char* text;
    };
    // Some rows break two rules to show which check runs first: no delegate before no queue, and
    // already started before both families disabled.
    const Row rows[] = {
        {"no delegate",
         [](AsyncTcpClient& c) {
             c.setDelegate({});
             c.setDelegateQueue(nullptr);  // the first check wins
         },
         "Attempting to connect without a delegate. Set a delegate first."},
        {"no delegate queue", [](AsyncTcpClient& c) { c.setDelegateQueue(nullptr); },
         "Attempting to connect without a delegate queue. Set a delegate queue first."},
        {"already started",
         [&](AsyncTcpClient& c) {
             c.setIPv4Enabled(false);
             c.setIPv6Enabled(false);  // the started check comes first
             c.setIPv4Enabled(true);
             // Connecting while IPv4 is on makes the client started. Disabling IPv4 afterwards
             // leaves both families off, yet the started check is the one reported.
             ASSERT_TRUE(c.connectToHost("127.0.0.1", listener.port(), 3.0));
             c.setIPv4Enabled(false);
         },
         "Attempting to connect while connected or accepting connections. Disconnect first."},
        {"both families disabled",
         [](AsyncTcpClient& c) {
             c.setIPv4Enabled(false);
             c.setIPv6Enabled(false);
         },
         "Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto sock = std::make_unique<AsyncTcpClient>(delegate, &queue);
        row.arrange(*sock);
        TcpError error;
        EXPECT_FALSE(sock->connectToHost("127.0.0.1", listener.port(), 3.0, &error));
        EXPECT_EQ(error.domain, kAsyncTcpClientErrorDomain);
        EXPECT_EQ(error.code, kBadConfigError);
        EXPECT_EQ(error.description, row.text);
    }
}

TEST_F(AsyncTcpClientTest, RefusedConnectAddsNoCallbackToTheAttemptInProgress) {
    LoopbackListener listener;
    ASSERT_TRUE(client->connectToHost("127.0.0.1", listener.port(), 3.0));
    // A second connect during the attempt is refused and must add nothing to the first attempt's
    // single Connected.
    EXPECT_FALSE(client->connectToHost("127.0.0.1", listener.port(), 3.0));
    ASSERT_TRUE(waitForEvents(1));
    queue.runFor(50ms);
    ASSERT_EQ(events().size(), 1u);
    eventAs<Connected>(0);
}

TEST_F(AsyncTcpClientTest, DisconnectDuringTheAttemptGivesOneCallbackWithoutError) {
    testing::SilentListener listener;
    ASSERT_TRUE(client->connectToHost("127.0.0.1", listener.port(), 3.0));
    // Disconnecting while the silent listener holds the attempt gives one disconnect without
    // error, and no timeout after it.
    client->disconnect();
    ASSERT_TRUE(waitForEvents(1));
    queue.runFor(100ms);
    ASSERT_EQ(events().size(), 1u);
    expectDisconnect(0, std::nullopt);
}

TEST_F(AsyncTcpClientTest, DisconnectOnAClientThatNeverConnectedDoesNothing) {
    // Repeated disconnects on a client that never connected post nothing.
    client->disconnect();
    client->disconnect();
    queue.runFor(50ms);
    EXPECT_TRUE(events().empty());
}

TEST_F(AsyncTcpClientTest, EndOfStreamWithPartialReadClosesWithoutDeliveringIt) {
    LoopbackListener listener;
    LoopbackPeer peer = connect(listener);
    // A 12-byte read gets only 5 bytes before end of stream; the partial bytes are not delivered,
    // and the client closes with kClosedError.
    client->readDataToLength(12, -1, 0);
    ASSERT_TRUE(peer.send(sequence(5)));
    peer.close();
    ASSERT_TRUE(waitForEvents(1));
    queue.runFor(50ms);
    ASSERT_EQ(events().size(), 1u) << "the 5 bytes are never delivered";
    expectDisconnect(0, kClosedError);
    EXPECT_EQ(eventAs<Disconnected>(0).error->description, "Socket closed by remote peer");
}

TEST_F(AsyncTcpClientTest, EndOfStreamWithNothingBufferedClosesWithoutAnyRead) {
    LoopbackListener listener;
    LoopbackPeer peer = connect(listener);
    peer.close();
    ASSERT_TRUE(waitForEvents(1));
    expectDisconnect(0, kClosedError);
}

TEST_F(AsyncTcpClientTest, BytesBeforeTheEndOfStreamStayReadableThenItCloses) {
    LoopbackListener listener;
    LoopbackPeer peer = connect(listener);
    ASSERT_TRUE(peer.send(sequence(8)));
    peer.close();
    // The 8 bytes received before the end of stream are still waiting. Reads of 3 and 5 take them,
    // and only then is the close reported.
    queue.runFor(150ms);
    EXPECT_TRUE(events().empty()) << "received bytes remain, so the client stays open";
    client->readDataToLength(3, -1, 1);
    client->readDataToLength(5, -1, 2);
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(eventAs<Read>(0).data, sequence(3));
    EXPECT_EQ(eventAs<Read>(1).data, sequence(5, 4));
    expectDisconnect(2, kClosedError);
}

TEST_F(AsyncTcpClientTest, ConnectFailuresCarryPosixAndResolverErrors) {
    {
        // A closed port gives ECONNREFUSED in the POSIX domain, with strerror's text and the name
        // of the failing call.
        testing::ClosedPort closed;
        ASSERT_TRUE(client->connectToHost("127.0.0.1", closed.port(), 3.0));
        ASSERT_TRUE(waitForEvents(1));
        const auto& event = eventAs<Disconnected>(0);
        ASSERT_TRUE(event.error);
        EXPECT_EQ(*event.error,
                  (TcpError{kPosixErrorDomain, ECONNREFUSED, std::strerror(ECONNREFUSED),
                            "Error in connect() function"}));
    }
    events().clear();
    {
        // Only an IPv4 address, with IPv4 disabled: nothing usable, resolver code 4.
        client->setIPv4Enabled(false);
        ASSERT_TRUE(client->connectToHost("127.0.0.1", 2222, 3.0));
        ASSERT_TRUE(waitForEvents(1));
        const auto& event = eventAs<Disconnected>(0);
        ASSERT_TRUE(event.error);
        EXPECT_EQ(event.error->domain, kNetDBErrorDomain);
        EXPECT_EQ(event.error->code, 4);
        EXPECT_FALSE(event.error->description.empty());
    }
}

TEST_F(AsyncTcpClientTest, AHostNameThatDoesNotResolveEndsTheAttemptWithTheResolversError) {
    // A timeout of -1 leaves the attempt unbounded, so the test allows the resolver up to 20 s.
    ASSERT_TRUE(client->connectToHost("no such host!", 2222, -1));
    ASSERT_TRUE(waitForEvents(1, 20s));
    const auto& event = eventAs<Disconnected>(0);
    ASSERT_TRUE(event.error);
    EXPECT_EQ(event.error->domain, kNetDBErrorDomain);
    // The description is the resolver's own text for the code it returned.
    EXPECT_EQ(event.error->description, gai_strerror(event.error->code));

    // The client connects again, and the next event is that connection: the failed attempt
    // reported nothing more.
    events().clear();
    LoopbackListener listener;
    connect(listener);
}

TEST_F(AsyncTcpClientTest, DestroyingTheClientDuringANameLookupSaysAtMostTheFinalDisconnect) {
    client = std::make_unique<AsyncTcpClient>(delegate, &counting);
    ASSERT_TRUE(client->connectToHost("no such host!", 2222, -1));
    client.reset();  // the lookup may be running or already have failed
    // Nothing can be posted any more: whatever the client posted is queued now, and runs.
    queue.runFor(10ms);
    // Either the attempt was still running (the final disconnect, without client) or it had
    // already failed (its callback is dropped with the client, and no final one follows).
    ASSERT_LE(events().size(), 1u);
    if (!events().empty()) {
        const auto& event = eventAs<Disconnected>(0);
        EXPECT_FALSE(event.withClient);
        EXPECT_FALSE(event.error.has_value());
    }
}

TEST_F(AsyncTcpClientTest, WritingToAClosedPeerFailsWithoutASignal) {
    LoopbackListener listener;
    LoopbackPeer peer = connect(listener);
    ::shutdown(peer.fd(), SHUT_RD);
    peer.close();  // unread data at the peer makes it reset the connection
    // Writes of 64 KiB repeat, with 10 ms of running between them, until the reset shows up as an
    // event; there are at most 20 tries.
    for (int i = 0; i < 20 && events().empty(); ++i) {
        client->writeData(Bytes(64 * 1024, 3), -1, i);
        queue.runFor(10ms);
    }
    ASSERT_TRUE(queue.runUntil(
        [&] { return !events().empty() && std::holds_alternative<Disconnected>(events().back()); },
        3s));
    const auto& last = eventAs<Disconnected>(events().size() - 1);
    ASSERT_TRUE(last.error) << "the process is still alive: no SIGPIPE";
}

TEST_F(AsyncTcpClientTest, CallbacksGoToTheDelegateCurrentWhenProduced) {
    client = std::make_unique<AsyncTcpClient>(delegate, &counting);
    LoopbackListener listener;
    LoopbackPeer peer = connect(listener);
    // before counts posts up to the connect callback; a rise means the first read's callback is
    // queued but has not yet run.
    const int before = counting.posted;
    client->readDataToLength(4, -1, 1);
    ASSERT_TRUE(peer.send(sequence(4)));
    ASSERT_TRUE(waitWithoutRunning([&] { return counting.posted > before; }));

    auto second = std::make_shared<RecordingDelegate>();
    client->setDelegate(second);  // the read above was produced for the first delegate
    client->readDataToLength(4, -1, 2);
    ASSERT_TRUE(peer.send(sequence(4, 9)));
    // The second read's callback goes to the new delegate, while the first delegate still gets the
    // read produced while it was current.
    ASSERT_TRUE(queue.runUntil([&] { return !second->events.empty(); }, 3s));
    queue.runFor(20ms);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(eventAs<Read>(0).tag, 1);
    ASSERT_EQ(second->events.size(), 1u);
    EXPECT_EQ(std::get<Read>(second->events[0]).tag, 2);
}

TEST_F(AsyncTcpClientTest, ADestroyedDelegateIsNeverCalled) {
    // The delegate logs into storage that outlives it; a call after its destruction would show.
    struct LoggingDelegate : AsyncTcpClientDelegate {
        explicit LoggingDelegate(std::vector<long>* out) : log(out) {}
        void socketDidReadData(AsyncTcpClient*, const Bytes&, long tag) override {
            log->push_back(tag);
        }
        void socketDidDisconnect(AsyncTcpClient*, const std::optional<TcpError>&) override {
            log->push_back(-1);
        }
        std::vector<long>* log;
    };
    std::vector<long> log;
    auto logging = std::make_shared<LoggingDelegate>(&log);
    client = std::make_unique<AsyncTcpClient>(logging, &counting);
    LoopbackListener listener;
    ASSERT_TRUE(client->connectToHost("127.0.0.1", listener.port(), 3.0));
    LoopbackPeer peer = listener.accept();
    ASSERT_TRUE(waitWithoutRunning([&] { return counting.posted == 1; }));  // the connect callback
    client->readDataToLength(2, -1, 7);
    ASSERT_TRUE(peer.send(sequence(2)));
    ASSERT_TRUE(waitWithoutRunning([&] { return counting.posted == 2; }));
    logging.reset();  // destroyed with its read callback still queued
    peer.close();
    queue.runFor(200ms);
    // The log stays empty: neither the queued read nor the disconnect from the peer's close
    // reaches the destroyed delegate.
    EXPECT_TRUE(log.empty());
}

TEST_F(AsyncTcpClientTest, ACallbackWhoseDelegateIsGoneIsDroppedNotHandedOn) {
    // The read was produced for a delegate that is destroyed before it runs: nobody else takes
    // it; what the client produces after the new delegate is set goes to the new one.
    auto gone = std::make_shared<RecordingDelegate>();
    client = std::make_unique<AsyncTcpClient>(gone, &counting);
    LoopbackListener listener;
    ASSERT_TRUE(client->connectToHost("127.0.0.1", listener.port(), 3.0));
    LoopbackPeer peer = listener.accept();
    ASSERT_TRUE(waitWithoutRunning([&] { return counting.posted == 1; }));  // the connect callback
    client->readDataToLength(2, -1, 7);
    ASSERT_TRUE(peer.send(sequence(2)));
    ASSERT_TRUE(waitWithoutRunning([&] { return counting.posted == 2; }));
    // The queued read with tag 7 was bound to gone; once gone is destroyed it is dropped instead
    // of reaching the new delegate.
    client->setDelegate(delegate);
    gone.reset();
    client->readDataToLength(3, -1, 8);
    ASSERT_TRUE(peer.send(sequence(3)));
    ASSERT_TRUE(queue.runUntil([&] { return !events().empty(); }, 3s));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(eventAs<Read>(0).tag, 8) << "only the read produced after the change";
    EXPECT_EQ(eventAs<Read>(0).data, sequence(3));
}

TEST_F(AsyncTcpClientTest, DestroyingAConnectedClientSendsOneFinalDisconnectWithoutClient) {
    client = std::make_unique<AsyncTcpClient>(delegate, &counting);
    LoopbackListener listener;
    LoopbackPeer peer = connect(listener);
    const int before = counting.posted;
    client->readDataToLength(2, -1, 7);
    ASSERT_TRUE(peer.send(sequence(2)));
    ASSERT_TRUE(waitWithoutRunning([&] { return counting.posted > before; }));
    client.reset();  // its read callback is still queued and is dropped
    ASSERT_TRUE(waitForEvents(1));
    queue.runFor(50ms);
    ASSERT_EQ(events().size(), 1u);
    const auto& event = eventAs<Disconnected>(0);
    // The final disconnect carries no client, because it is sent while the client is being
    // destroyed.
    EXPECT_FALSE(event.withClient);
    EXPECT_FALSE(event.error.has_value());
    EXPECT_TRUE(peer.sawEndOfStream(2s)) << "the socket was closed";
}

TEST_F(AsyncTcpClientTest, DestroyingANeverStartedClientSaysNothing) {
    // A client that never connected posts nothing when destroyed.
    client.reset();
    queue.runFor(50ms);
    EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace amfield

// The headless handset against the emulator with a FaultRelay between them, and what the
// reliability scenarios share: the link-lost alert, reply frames by code, and the probe that the
// read loop still takes the box's reports.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "link/Singleton.h"
#include "protocol/Envelope.h"
#include "protocol/MessageFormat.h"
#include "tests/reliability/FaultRelay.h"
#include "tests/support/HandsetOnEmulator.h"

namespace amfield::testing {

inline constexpr const char* kLinkLost = "无法连接烧录器，请检查您的网络设置！";
inline constexpr const char* kTimedOut = "请求超时, 请重新操作!";

// The reply code a box frame carries (box message code, or the management packet's code byte of
// class 03), or nothing for the box's own frames, NS, KR and optical records.
inline std::optional<int> replyCodeOfFrame(const Bytes& frame) {
    if (frame.size() < 12 || frame[5] == 0)
        return std::nullopt;
    const ByteView payload = ByteView(frame).subspan(12);
    if (frame[7] == wire::kSubTypeBoxMessage && payload.size() >= 8)
        return payload[2] << 8 | payload[3];
    if (frame[7] == wire::kSubTypeInboundManagement && payload.size() > wire::kPayloadCodeOffset &&
        payload[wire::kPayloadClassOffset] == msgclass::kRequest) {
        return payload[wire::kPayloadCodeOffset];
    }
    return std::nullopt;
}

inline bool isKR(const Bytes& frame) {
    return frame.size() > 12 + wire::kPayloadCodeOffset &&
           frame[7] == wire::kSubTypeInboundManagement &&
           frame[12 + wire::kPayloadClassOffset] == msgclass::kKeepalive &&
           frame[12 + wire::kPayloadCodeOffset] == msgclass::kKRCode;
}

// `frame` cut to `keep` body bytes, still framed consistently: a box message keeps a valid header
// and CRC over its new length; a management packet keeps the first `keep` bytes of its decrypted
// body (counter mode: the plaintext is cut where the ciphertext is).
inline Bytes truncatedReply(const Bytes& frame, std::size_t keep) {
    const ByteView payload = ByteView(frame).subspan(12);
    if (frame[7] == wire::kSubTypeBoxMessage) {
        const ByteView body = payload.subspan(8);
        return wire::buildBoxMessageFrame(frame[5],
                                          static_cast<std::uint16_t>(payload[2] << 8 | payload[3]),
                                          body.first(std::min(keep, body.size())));
    }
    Bytes cut(frame.begin(), frame.begin() + std::min<std::size_t>(frame.size(), 12 + 74 + keep));
    cut[2] = static_cast<std::uint8_t>(cut.size() & 0xFF);
    cut[3] = static_cast<std::uint8_t>(cut.size() >> 8);
    return cut;
}

inline std::size_t replyBodySize(const Bytes& frame) {
    return frame[7] == wire::kSubTypeBoxMessage ? frame.size() - 20 : frame.size() - 12 - 74;
}

class RelayedHandset : public HandsetOnEmulator {
protected:
    // As startApp(), through the relay; with `boxMessagesOnly` the relay withholds every KR, so
    // no GE link comes up and every request and reply travels as a box message. Waits at most
    // `seconds` for the three AMs to show.
    bool startRelayed(bool boxMessagesOnly = false, double seconds = kWaitSeconds) {
        auto started = box.start(boxOptions);
        if (!started) {
            ADD_FAILURE() << "emulator: " << started.failure().message;
            return false;
        }
        relay = std::make_unique<FaultRelay>(box.listeningPort());
        dropKRs = boxMessagesOnly;
        relay->setRewrite([this](const Bytes& f) { return rewrite(f); });
        env.link.boxOverride = BoxAddress{"127.0.0.1", relay->port()};
        handset.launch();
        return runUntil(
            [this] {
                for (int port = 1; port <= 3; ++port) {
                    if (!root()->view().isEnabled(AMStateInfoViewController::buttonId(port)))
                        return false;
                }
                return true;
            },
            seconds);
    }
    void TearDown() override {
        HandsetOnEmulator::TearDown();
        relay.reset();
    }

    // The read loop still takes the box's reports: port `port` goes offline and online again as
    // the box reports it.
    bool readLoopRuns(int port = 3) {
        Singleton& s = env.singleton;
        box.unplug(port);
        const bool off = runUntil([&] { return !s.isOnline(port); });
        box.plug(port);
        return off && runUntil([&] { return s.isOnline(port); });
    }

    // Answers the link-lost alert (on whichever screen) until the root has reconnected and shows
    // the AMs again.
    bool reconnectThroughAlerts() {
        for (int i = 0; i < 3; ++i) {
            if (ui.openAlerts().empty() ||
                ui.openAlerts().front()->message() != std::string(kLinkLost)) {
                break;
            }
            ui.answerAlert(0);
            settle(0.05);
        }
        return runUntil([this] {
            return ui.stackKinds().size() == 1 &&
                   root()->view().isEnabled(AMStateInfoViewController::buttonId(1));
        });
    }

    // What the relay does to the box's frames (read on the relay's thread).
    std::atomic<bool> dropKRs{false};
    std::atomic<int> cutReplyCode{-1};  // replies with this code lose the second half of their body
    std::atomic<bool> cutOptical{false};  // optical-module records lose their second half

    std::unique_ptr<FaultRelay> relay;

private:
    Bytes rewrite(const Bytes& frame) {
        if (dropKRs && isKR(frame))
            return {};
        if (cutOptical && frame.size() > 12 && frame[7] == wire::kSubTypeOpticalModule) {
            Bytes cut(frame.begin(), frame.begin() + 12 + (frame.size() - 12) / 2);
            cut[2] = static_cast<std::uint8_t>(cut.size() & 0xFF);
            cut[3] = static_cast<std::uint8_t>(cut.size() >> 8);
            return cut;
        }
        const auto code = replyCodeOfFrame(frame);
        if (code && *code == cutReplyCode)
            return truncatedReply(frame, replyBodySize(frame) / 2);
        return frame;
    }
};

}  // namespace amfield::testing

/*
 * Builds TcpError values in three domains. The client's own errors get fixed texts from two switch
 * tables. POSIX errors get the system's strerror text and the name of the failing call. Resolver
 * errors get gai_strerror's text. Only posixError fills failureReason.
 */
#include "transport/TcpError.h"

#include <netdb.h>

#include <cstring>

namespace amfield {
namespace {

const char* descriptionForCode(int code) {
    switch (code) {
        case kBadParamError:
            return "Invalid host parameter (nil or \"\"). Should be a domain name or IP address "
                   "string.";
        case kConnectTimeoutError:
            return "Attempt to connect to host timed out";
        case kReadTimeoutError:
            return "Read operation timed out";
        case kWriteTimeoutError:
            return "Write operation timed out";
        case kReadMaxedOutError:
            return "Read operation reached set maximum length";
        case kClosedError:
            return "Socket closed by remote peer";
        case kOtherError:
            return "Error enabling non-blocking IO on socket (fcntl)";
        // Codes without a case, 1 included, get an empty description; code 1 is built by
        // refusalError instead.
        default:
            return "";
    }
}

const char* refusalText(ConnectRefusal refusal) {
    switch (refusal) {
        case ConnectRefusal::NoDelegate:
            return "Attempting to connect without a delegate. Set a delegate first.";
        case ConnectRefusal::NoDelegateQueue:
            return "Attempting to connect without a delegate queue. Set a delegate queue first.";
        case ConnectRefusal::AlreadyStarted:
            return "Attempting to connect while connected or accepting connections. Disconnect "
                   "first.";
        case ConnectRefusal::NoAddressFamily:
            return "Both IPv4 and IPv6 have been disabled. Must enable at least one protocol "
                   "first.";
    }
    // Reached only by a value outside the four enumerators, such as one produced by a cast.
    return "";
}

}  // namespace

TcpError clientError(int code) {
    return TcpError{kAsyncTcpClientErrorDomain, code, descriptionForCode(code), {}};
}

TcpError refusalError(ConnectRefusal refusal) {
    return TcpError{kAsyncTcpClientErrorDomain, kBadConfigError, refusalText(refusal), {}};
}

TcpError posixError(int errorNumber, const char* failureReason) {
    char text[256];
    // GNU strerror_r: returns the text, which may or may not be in `text`.
    const char* description = strerror_r(errorNumber, text, sizeof text);
    return TcpError{kPosixErrorDomain, errorNumber, description, failureReason};
}

TcpError resolverError(int gaiCode) {
    return TcpError{kNetDBErrorDomain, gaiCode, gai_strerror(gaiCode), {}};
}

TcpError noUsableAddressError() {
    // The code is the fixed 4 promised in the header, whatever value the platform gives EAI_FAIL;
    // only the text comes from EAI_FAIL.
    return TcpError{kNetDBErrorDomain, 4, gai_strerror(EAI_FAIL), {}};
}

}  // namespace amfield

// The transport's failures as values: a domain, a code and a description, and for system calls
// the reason (which call failed). The client's own errors have fixed texts; system and resolver
// errors take the system's texts.
#pragma once

#include <string>

namespace amfield {

inline constexpr const char* kAsyncTcpClientErrorDomain = "AsyncTcpClientErrorDomain";
inline constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kNetDBErrorDomain = "kCFStreamErrorDomainNetDB";

enum AsyncTcpClientErrorCode : int {
    kBadConfigError = 1,
    kBadParamError = 2,
    kConnectTimeoutError = 3,
    kReadTimeoutError = 4,
    kWriteTimeoutError = 5,
    kReadMaxedOutError = 6,
    kClosedError = 7,
    kOtherError = 8,
};

struct TcpError {
    std::string domain;
    int code = 0;
    std::string description;
    std::string failureReason;  // POSIX errors: "Error in connect() function" and the like
    bool operator==(const TcpError&) const = default;
};

// Why a connect request is refused before it starts (code 1), in the order of the checks.
enum class ConnectRefusal { NoDelegate, NoDelegateQueue, AlreadyStarted, NoAddressFamily };

// The client's own error of `code` with its fixed description (codes 2 to 8).
TcpError clientError(int code);
// Code 1 with the text of `refusal`.
TcpError refusalError(ConnectRefusal refusal);
// `errorNumber` with the system's text and the failed call, "Error in read() function".
TcpError posixError(int errorNumber, const char* failureReason);
// A getaddrinfo code (EAI_...) with the resolver's text.
TcpError resolverError(int gaiCode);
// A lookup that gave no address the client may use: resolver code 4, a non-recoverable failure.
TcpError noUsableAddressError();

}  // namespace amfield

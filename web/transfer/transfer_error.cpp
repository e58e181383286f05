/*
 * Maps each transfer error to the short English phrase shown to a user. None maps to an empty
 * view, and every other enumerator has its own literal.
 */
#include "web/transfer/transfer_error.h"

namespace quillet {

std::string_view TransferErrorText(TransferError error) {
    switch (error) {
        case TransferError::None:
            return {};
        case TransferError::BadAddress:
            return "unusable address";
        case TransferError::Proxy:
            return "proxy failure";
        case TransferError::NameResolution:
            return "host name not resolved";
        case TransferError::Connect:
            return "connection failed";
        case TransferError::Tls:
            return "TLS failure";
        case TransferError::TimedOut:
            return "time-out";
        case TransferError::Interrupted:
            return "connection interrupted";
        case TransferError::TooLarge:
            return "reply too large";
        case TransferError::DiskFull:
            return "disk full";
        case TransferError::WriteFailed:
            return "write failed";
        case TransferError::Stopped:
            return "stopped";
        case TransferError::Other:
            return "transfer failed";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer,
    // which then reads as a generic failure.
    return "transfer failed";
}

}  // namespace quillet

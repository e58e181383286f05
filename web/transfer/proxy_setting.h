#pragma once

// Which proxy carries a request: the one rule every transfer of the program follows.

#include <string>

namespace quillet {

struct ProxySetting {
    enum class Kind {
        System,  ///< the standard environment variables (http_proxy, https_proxy, no_proxy)
        None,    ///< a direct connection, whatever the environment says
        Named,   ///< the HTTP proxy at `address` ("host:port")
    };
    Kind kind = Kind::System;
    std::string address{};

    static ProxySetting System() { return {}; }
    static ProxySetting None() { return {Kind::None, {}}; }
    /// The named proxy, or the system's settings when `address` is empty.
    static ProxySetting NamedOrSystem(std::string address) {
        return address.empty() ? System() : ProxySetting{Kind::Named, std::move(address)};
    }
};

}  // namespace quillet

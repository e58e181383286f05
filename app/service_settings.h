#pragma once

#include "app/service_addresses.h"

namespace quillet {

/// The service hosts: the defaults, each replaced by the key of the same name (search, info,
/// convert, lyrics) in the settings file's [service] section when it holds a usable host; the
/// [network] section's `proxy` (host:port or http://host:port) as the proxy, or noted as
/// unreadable.
ServiceHosts ReadServiceHosts(std::string_view settingsPath);

/// Hands the proxy to what reads only the standard environment variables (the player's
/// stream): http_proxy and https_proxy name it. Call before other threads start.
void ExportProxy(const ServiceHosts& hosts);

/// The same host for every endpoint.
ServiceHosts SingleHost(std::string_view host);

}  // namespace quillet

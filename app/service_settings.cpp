/*
 * Loads the service hosts and the proxy from the settings file. Any host key that is missing or
 * rejected by IsValidHost keeps its built-in default. ExportProxy can then publish a readable
 * proxy through http_proxy and https_proxy.
 */
#include "app/service_settings.h"

#include <cstdlib>

#include "runtime/ini_file.h"

namespace quillet {
namespace {

void Override(Text& host, std::string_view settingsPath, std::string_view key) {
    const Text value = ReadIniValue(settingsPath, "service", key, "");
    // An empty or invalid value fails IsValidHost, so the default host stays.
    if (IsValidHost(value)) host = value;
}

}  // namespace

ServiceHosts ReadServiceHosts(std::string_view settingsPath) {
    ServiceHosts hosts;
    Override(hosts.search, settingsPath, "search");
    Override(hosts.info, settingsPath, "info");
    Override(hosts.convert, settingsPath, "convert");
    Override(hosts.lyrics, settingsPath, "lyrics");
    const Text proxy = ReadIniValue(settingsPath, "network", "proxy", "");
    if (const std::optional<Text> named = ReadProxySetting(proxy)) {
        hosts.proxy = *named;
    } else {
        // An unreadable setting is kept verbatim, and SearchSongs then refuses to send any
        // request.
        hosts.unreadableProxy = proxy;
    }
    return hosts;
}

void ExportProxy(const ServiceHosts& hosts) {
    if (hosts.proxy.empty()) return;
    const std::string address = "http://" + hosts.proxy;
    setenv("http_proxy", address.c_str(), 1);
    setenv("https_proxy", address.c_str(), 1);
}

ServiceHosts SingleHost(std::string_view host) {
    return ServiceHosts{Text(host), Text(host), Text(host), Text(host)};
}

}  // namespace quillet

#include "base/proxy_route.h"

#include <strings.h>

#include <cstdlib>

#include "base/shared_state.h"

namespace quivra {
namespace {

// Nothing listens on port 1 of loopback: a connection to it is refused at once.
const ProxyServer kRefusingProxy{"127.0.0.1", 1, "", ""};

std::string environmentValue(const char* name, const char* otherName = nullptr) {
    if (const char* value = std::getenv(name); value && *value) return value;
    if (otherName) {
        if (const char* value = std::getenv(otherName); value && *value) return value;
    }
    return {};
}

// An empty address is no proxy; an unusable one leaves its failure in the route.
std::optional<ProxyServer> proxyServerOf(const std::string& address, ProxyRoute& route) {
    if (address.empty()) return std::nullopt;
    ParsedProxy parsed = parseProxyAddress(address);
    if (!parsed.failure.empty()) {
        route.failure = parsed.failure;
        return std::nullopt;
    }
    return parsed.server;
}

}  // namespace

ProxyEnvironment systemProxyEnvironment() {
    // HTTP_PROXY in capitals is left out on purpose: CGI programs set it from a request's
    // "Proxy:" header, so it may be the word of whoever sent that request.
    return {environmentValue("http_proxy"), environmentValue("https_proxy", "HTTPS_PROXY"),
            environmentValue("no_proxy", "NO_PROXY")};
}

const ProxyServer* ProxyRoute::serverFor(const std::string& url) const {
    const bool secure = strncasecmp(url.c_str(), "https:", 6) == 0;
    const std::optional<ProxyServer>& server = secure ? https : http;
    return server ? &*server : nullptr;
}

ProxyRoute proxyRoute(const ProxySetting& setting, const ProxyEnvironment& environment) {
    ProxyRoute route;
    if (setting.mode == ProxyMode::System) {
        route.http = proxyServerOf(environment.httpProxy, route);
        route.https = proxyServerOf(environment.httpsProxy, route);
        route.noProxy = environment.noProxy;
    } else if (setting.mode == ProxyMode::Address) {
        // An empty address is as unusable as a wrong one here: a proxy was chosen.
        route.http = proxyServerOf(setting.address.empty() ? ":" : setting.address, route);
        // A user in the address itself ("http://user:password@host:port") comes first.
        if (route.http && route.http->user.empty()) {
            route.http->user = setting.user;
            route.http->password = setting.password;
        }
        route.https = route.http;
    }
    // A setting that cannot be used (a hand-edited config.ini, a SOCKS proxy in the
    // environment) sends nothing around the proxy the user chose: every request fails
    // as one whose proxy is down.
    if (!route.failure.empty()) route.http = route.https = kRefusingProxy;
    return route;
}

ProxyRoute programProxyRoute() {
    return proxyRoute(sharedState().download.get().proxy, systemProxyEnvironment());
}

std::string siteRequest(const std::string& url, HttpRequestOptions options) {
    const ProxyRoute route = programProxyRoute();
    options.noProxy = route.noProxy;
    if (const ProxyServer* server = route.serverFor(url)) {
        options.proxy = proxyUrl(*server);
        options.proxyUser = server->user;
        options.proxyPassword = server->password;
    }
    return httpRequest(url, options);
}

}  // namespace quivra

#include "NetworkLimits.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace tarvelo::net {

namespace {

std::mutex g_mutex;
NetworkLimits g_limits; // guarded by g_mutex

} // namespace

NetworkLimits networkLimits()
{
    const std::scoped_lock lock(g_mutex);
    return g_limits;
}

void setNetworkLimits(const NetworkLimits &limits)
{
    const std::scoped_lock lock(g_mutex);
    g_limits = limits;
}

bool applyNetworkLimits(void *curlHandle, const NetworkLimits &limits)
{
    CURL *handle = static_cast<CURL *>(curlHandle);
    const auto seconds = [](int value) { return long(std::max(value, 0)); }; // 0: no limit
    const long stall = seconds(limits.stallSeconds);
    // Below one byte a second for `stall` seconds: nothing moves, whatever the protocol waits for.
    return curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds(limits.connectSeconds)) == CURLE_OK
           && curl_easy_setopt(handle, CURLOPT_TIMEOUT, seconds(limits.requestSeconds)) == CURLE_OK
           && curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, stall ? 1L : 0L) == CURLE_OK
           && curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stall) == CURLE_OK
           && curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall) == CURLE_OK;
}

} // namespace tarvelo::net

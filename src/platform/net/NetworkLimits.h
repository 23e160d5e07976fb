#pragma once

namespace tarvelo::net {

// How long a network call may wait before it fails as an unreachable service does. One set for
// every service the program speaks to (the cloud tables and blobs, the SMTP server, the mail web
// service), so that none of them can hold the user longer than the others.
struct NetworkLimits {
    int connectSeconds = 10; // to reach the service, TLS handshake included
    int requestSeconds = 30; // for one whole request and its answer; 0: none, for transfers of any
                             // size (blobs, mails with attachments), which stallSeconds alone guards
    int stallSeconds = 30;   // without a byte moving either way, or a protocol answer (SMTP) coming

    // These limits for a transfer whose size has no bound: no whole-request limit, so that a large
    // but moving transfer is never cut; a stalled one still ends after stallSeconds.
    NetworkLimits forTransfers() const
    {
        NetworkLimits limits = *this;
        limits.requestSeconds = 0;
        return limits;
    }
};

// The limits every client takes unless told otherwise. Any thread may read them.
NetworkLimits networkLimits();
// Replaces them for the clients built from now on (a test makes them short).
void setNetworkLimits(const NetworkLimits &limits);

// Puts `limits` on a libcurl easy handle (connect time-out, whole-request time-out, low-speed
// limit, and the SMTP response time-out). False when libcurl refused one of the options.
bool applyNetworkLimits(void *curlHandle, const NetworkLimits &limits);

} // namespace tarvelo::net

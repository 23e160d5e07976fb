#pragma once

#include <QByteArray>
#include <QString>
#include <curl/curl.h>
#include <memory>

// RAII owners of the libcurl objects the mail transports use; nothing outside this folder needs them.
namespace tarvelo::mail::detail {

struct CurlEasyFree { void operator()(CURL *h) const { curl_easy_cleanup(h); } };
struct CurlSlistFree { void operator()(curl_slist *l) const { curl_slist_free_all(l); } };
struct CurlMimeFree { void operator()(curl_mime *m) const { curl_mime_free(m); } };
struct CurlUrlFree { void operator()(CURLU *u) const { curl_url_cleanup(u); } };

using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistFree>;
using CurlMime = std::unique_ptr<curl_mime, CurlMimeFree>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

// A new easy handle; libcurl's global state is set up on first use. Throws MailError.
CurlEasy newEasyHandle();

// Appends one entry to a list, keeping ownership in `list`. Throws MailError when out of memory.
void appendTo(CurlSlist &list, const QByteArray &entry);

// The text libcurl gives for a failure: the error buffer when filled, else the code's description.
QString curlFailureText(CURLcode code, const char *errorBuffer);

} // namespace tarvelo::mail::detail

#pragma once

#include "platform/net/NetworkLimits.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tarvelo::mail {

// One field of a multipart form: a name and its text, sent without a content type of its own.
struct FormField {
    QByteArray name;
    QByteArray value;
};

struct FormReply {
    int status = 0;
    QByteArray contentType;
    QByteArray body;

    // The body as text, decoded by the charset of the content type (UTF-8 when none is given).
    QString text() const;
};

struct FormPostOptions {
    net::NetworkLimits limits = net::networkLimits(); // a small form and a small answer
    QString caFile; // empty: the system's certificate store
    // The most of the answer that is read; a status page is a few KB, and a longer answer
    // stops the post with an error.
    qsizetype maxReplyBytes = 256 * 1024;
};

// Posts multipart/form-data with libcurl, one connection per post. On the main thread a post
// does not freeze the windows (net::runWithoutFreezing).
class FormPoster {
public:
    explicit FormPoster(FormPostOptions options = {});

    // Posts `fields`, in order, to `url` (http or https) and returns the answer whatever its
    // status. Throws MailError when the address is empty or invalid, no answer comes back, or
    // the answer is longer than maxReplyBytes (reading stops there).
    FormReply post(const QString &url, const QList<FormField> &fields) const;

private:
    FormPostOptions m_options;
};

} // namespace tarvelo::mail

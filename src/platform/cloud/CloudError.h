#pragma once

#include "platform/util/FailureCause.h"

#include <QString>

namespace tarvelo::cloud {

struct HttpResponse;

// Raised when a cloud service cannot be reached or gives an answer that cannot be read
// (connection refused, name not resolved, time-out, TLS failure, malformed body).
// A service that answers with an error status is reported by the operations as false or an
// empty result, as their callers expect; the clients keep the details of that refusal as a
// CloudError of kind Refused (lastError()), which is never thrown out of them.
// Messages never hold the account key nor the Authorization header. The message of a service
// that cannot be reached is Spanish and names the cause (util::failureCause); the network
// library's own words are its detail().
class CloudError : public util::DetailedFailure {
public:
    enum class Kind { Unreachable, BadAnswer, Refused };

    CloudError(Kind kind, const QString &message, int status = 0, QString errorCode = {},
               QString requestId = {}, QString body = {}, QString detail = {},
               util::FailureCause cause = util::FailureCause::Other);

    // A refusal built from an answer: status, service error code (x-ms-error-code, or the
    // code in the JSON or XML error body), request id (x-ms-request-id) and body.
    static CloudError fromResponse(Kind kind, const QString &operation, const HttpResponse &response);

    // An unreachable service that accepted the connection, or was still being reached, when a
    // time limit (NetworkLimits) ran out: of kind Unreachable, as callers treat it the same.
    static CloudError timeOut(const QString &message, const QString &detail = {});
    bool timedOut() const { return cause() == util::FailureCause::TimedOut; }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }          // 0 when no answer came
    const QString &errorCode() const { return m_errorCode; }
    const QString &requestId() const { return m_requestId; }
    const QString &body() const { return m_body; }

private:
    Kind m_kind;
    int m_status;
    QString m_errorCode;
    QString m_requestId;
    QString m_body;
};

} // namespace tarvelo::cloud

/*
 * Builds CloudError values. The constructor keeps status, service error code, request id and body
 * beside the message, detail and cause held by the base failure. timeOut makes an Unreachable
 * error with status 0 and cause TimedOut. fromResponse takes the service's error code from the
 * x-ms-error-code header or, failing that, from the body, and composes a Spanish message from the
 * operation, status, code and request id.
 */
#include "CloudError.h"

#include "Transport.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

namespace tarvelo::cloud {

CloudError::CloudError(Kind kind, const QString &message, int status, QString errorCode,
                       QString requestId, QString body, QString detail, util::FailureCause cause)
    : util::DetailedFailure(message, std::move(detail), cause), m_kind(kind), m_status(status),
      m_errorCode(std::move(errorCode)), m_requestId(std::move(requestId)), m_body(std::move(body))
{
}

CloudError CloudError::timeOut(const QString &message, const QString &detail)
{
    return CloudError(Kind::Unreachable, message, 0, {}, {}, {}, detail, util::FailureCause::TimedOut);
}

namespace {

// The table service answers {"odata.error":{"code":…}}; the blob service and a refused
// signature answer XML with <Code>…</Code>.
QString errorCodeFromBody(const QByteArray &body)
{
    // Parsing with exceptions off returns a discarded value for a body that is not JSON, so an XML
    // or empty body is not an object and falls through to the XML search.
    const auto json = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (json.is_object()) {
        const auto error = json.find("odata.error");
        if (error != json.end() && error->is_object()) {
            const auto code = error->find("code");
            if (code != error->end() && code->is_string())
                return QString::fromStdString(code->get<std::string>());
        }
        // A JSON object without a string odata.error.code gives an empty code; the XML search is
        // not tried on it.
        return {};
    }
    // The static regex is compiled once; it takes the text of the first Code element, and an empty
    // element gives an empty code.
    static const QRegularExpression xmlCode(QStringLiteral("<Code>([^<]*)</Code>"));
    const auto match = xmlCode.match(QString::fromUtf8(body));
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

CloudError CloudError::fromResponse(Kind kind, const QString &operation, const HttpResponse &response)
{
    QString code = QString::fromUtf8(response.header("x-ms-error-code"));
    // The header wins over the body; the body is parsed only when the header is absent or empty.
    if (code.isEmpty())
        code = errorCodeFromBody(response.body);
    const QString requestId = QString::fromUtf8(response.header("x-ms-request-id"));
    // For example, operation "Borrado de c/b", status 404, code BlobNotFound and request id r1
    // give "Borrado de c/b: el servicio en la nube respondió 404 (BlobNotFound), petición r1".
    QString message = QStringLiteral("%1: el servicio en la nube respondió %2").arg(operation).arg(response.status);
    if (!code.isEmpty())
        message += QStringLiteral(" (%1)").arg(code);
    if (!requestId.isEmpty())
        message += QStringLiteral(", petición %1").arg(requestId);
    return CloudError(kind, message, response.status, code, requestId, QString::fromUtf8(response.body));
}

} // namespace tarvelo::cloud

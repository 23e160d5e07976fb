/*
 * Implements the response header lookup and the process-wide default transport.
 */
#include "Transport.h"

#include "CloudUrl.h"
#include "CurlTransport.h"

namespace tarvelo::cloud {

QByteArray HttpResponse::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

std::shared_ptr<Transport> defaultTransport()
{
    // A function-local static, so it is built once, thread-safely, on the first call.
    static const auto transport = std::make_shared<CurlTransport>();
    return transport;
}

} // namespace tarvelo::cloud

#include "SecretText.h"

#include <sodium.h>

namespace tarvelo::util {

SecretText::SecretText(const QString &text) : m_bytes(text.toUtf8())
{
    // Our own copy: a shared buffer would be wiped under another owner's feet.
    m_bytes.detach();
}

SecretText::~SecretText()
{
    if (!m_bytes.isEmpty())
        sodium_memzero(m_bytes.data(), size_t(m_bytes.size()));
}

} // namespace tarvelo::util

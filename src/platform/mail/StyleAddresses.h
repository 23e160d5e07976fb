#pragma once

#include <QString>

#include <functional>

namespace tarvelo::mail {

// The addresses a style sheet (a <style> element or a style attribute) names: each url(...)
// and each quoted string (an @import, an image-set()), read as a CSS reader reads them, with
// comments skipped and escapes decoded. Those `drop` answers true for are emptied in place,
// url() or '', and the rest of the text is left as it was.
QString withoutStyleAddresses(const QString &css, const std::function<bool(const QString &address)> &drop);

} // namespace tarvelo::mail

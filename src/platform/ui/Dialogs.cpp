/*
 * Holds the program-wide dialogs service and the base class's default behaviours. dialogs()
 * creates the Qt-backed service on first use, and setDialogs() swaps in another one and hands back
 * the old. The defaults of messageWithDetail() and saveFileNameWithSuffix() are built only on the
 * pure virtual message() and saveFileName(), so a test service need not implement them.
 */
#include "Dialogs.h"

#include "QtDialogs.h"

#include <QFileInfo>

namespace tarvelo::ui {

namespace {

// A function-local static, created on the first call; dialogs() and setDialogs() share this one
// holder.
std::unique_ptr<Dialogs> &instance()
{
    static std::unique_ptr<Dialogs> service;
    return service;
}

} // namespace

// Maps a single button to the result of the same name; any other value falls through the switch to
// None.
ModalResult resultOf(Button button)
{
    switch (button) {
    case Button::Ok:
        return ModalResult::Ok;
    case Button::Cancel:
        return ModalResult::Cancel;
    case Button::Yes:
        return ModalResult::Yes;
    case Button::No:
        return ModalResult::No;
    case Button::Abort:
        return ModalResult::Abort;
    case Button::Retry:
        return ModalResult::Retry;
    case Button::Ignore:
        return ModalResult::Ignore;
    case Button::Close:
        return ModalResult::Close;
    }
    return ModalResult::None;
}

Dialogs::~Dialogs() = default;

// The detail is dropped here; a service that can show it overrides this.
ModalResult Dialogs::messageWithDetail(MessageKind kind, const QString &text, const QString &, Buttons buttons,
                                       const QString &title)
{
    return message(kind, text, buttons, title);
}

QString Dialogs::saveFileNameWithSuffix(const QString &title, const QString &path, const QString &filter,
                                        const QString &suffix)
{
    const QString chosen = saveFileName(title, path, filter);
    // With suffix "pdf", "/tmp/informe" becomes "/tmp/informe.pdf", "/tmp/informe.txt" is kept as
    // it is, and an empty answer stays empty so the caller still sees a cancel.
    if (chosen.isEmpty() || suffix.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen + u'.' + suffix;
}

Dialogs &dialogs()
{
    std::unique_ptr<Dialogs> &service = instance();
    // Also runs after setDialogs(nullptr), which is how the real service comes back.
    if (!service)
        service = std::make_unique<QtDialogs>();
    return *service;
}

std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> replacement)
{
    // Moving out leaves the holder null before the replacement goes in; the previous one is null
    // if dialogs() was never called.
    std::unique_ptr<Dialogs> previous = std::move(instance());
    instance() = std::move(replacement);
    return previous;
}

} // namespace tarvelo::ui

#pragma once

#include <QColor>
#include <QFlags>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tarvelo::ui {

// The modal result numbers the system passes around (a script's kelMsg returns them).
enum class ModalResult : int {
    None = 0,
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
    Close = 8,
};

enum class MessageKind {
    Plain,        // no icon (a plain "show message")
    Information,
    Warning,
    Error,
    Confirmation, // a question
};

enum class Button {
    Ok = 0x01,
    Cancel = 0x02,
    Yes = 0x04,
    No = 0x08,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
    Close = 0x80,
};
Q_DECLARE_FLAGS(Buttons, Button)
Q_DECLARE_OPERATORS_FOR_FLAGS(Buttons)

ModalResult resultOf(Button button);

// Every modal message box and standard dialog of the program goes through this one service,
// so that tests can answer them (tests/support/FakeDialogs). All calls block until answered.
// The real service gives each box the window it belongs to as parent (see QtDialogs).
// File filters are in Qt's form: "Documentos (*.pdf *.doc);;Todos (*)".
class Dialogs {
public:
    virtual ~Dialogs();

    // Shows `text` with the given buttons; returns the one pressed (Cancel, or No when there is
    // no Cancel, when the box is closed otherwise). An empty title means the application name.
    virtual ModalResult message(MessageKind kind, const QString &text, Buttons buttons,
                                const QString &title = {}) = 0;

    // As message(), with `detail` (a library's own words about a failure) kept behind a button
    // that shows it. This default shows the message alone.
    virtual ModalResult messageWithDetail(MessageKind kind, const QString &text, const QString &detail,
                                          Buttons buttons = Button::Ok, const QString &title = {});

    // Shows `text` with one button per choice, labelled as given, the first the default; returns
    // the index of the one pressed, or -1 when the box is closed otherwise.
    virtual int choose(MessageKind kind, const QString &title, const QString &text,
                       const QStringList &choices) = 0;

    // Asks for one line of text, starting from `value`; nullopt when cancelled.
    virtual std::optional<QString> inputQuery(const QString &title, const QString &prompt,
                                              const QString &value = {}, bool password = false) = 0;

    // The chosen file(s); empty when cancelled.
    virtual QString openFileName(const QString &title, const QString &directory,
                                 const QString &filter) = 0;
    virtual QStringList openFileNames(const QString &title, const QString &directory,
                                      const QString &filter) = 0;
    // `path` is the proposed file (or folder).
    virtual QString saveFileName(const QString &title, const QString &path,
                                 const QString &filter) = 0;
    // As saveFileName, and a name chosen without an extension gets `.suffix` (before the
    // overwrite question, which then asks about the file that will be written).
    virtual QString saveFileNameWithSuffix(const QString &title, const QString &path, const QString &filter,
                                           const QString &suffix);
    virtual QString existingDirectory(const QString &title, const QString &directory) = 0;

    // nullopt when cancelled.
    virtual std::optional<QColor> color(const QColor &initial, const QString &title = {}) = 0;

    // Shorthands.
    void showMessage(const QString &text) { message(MessageKind::Plain, text, Button::Ok); }
    ModalResult confirm(const QString &text, Buttons buttons = Buttons(Button::Yes) | Button::No)
    {
        return message(MessageKind::Confirmation, text, buttons);
    }
};

// The service in use. Until setDialogs() is called it is the real one (Qt's dialogs, shown on
// the main thread even when asked from another thread).
Dialogs &dialogs();

// Installs `replacement` (null: back to the real one) and hands back the previous service,
// which may be null when none had been created yet. Main thread only.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> replacement);

} // namespace tarvelo::ui

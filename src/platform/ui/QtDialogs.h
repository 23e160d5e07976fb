#pragma once

#include "Dialogs.h"

namespace tarvelo::ui {

// The real dialogs: Qt's message box, input dialog, file and colour dialogs, with Spanish button
// texts. Each is parented to the window it belongs to (the modal one, else the window shown or
// activated last) and a box keeps above the windows that keep themselves on top. Called from
// another thread, they are shown on the main thread and the caller waits.
class QtDialogs : public Dialogs {
public:
    ModalResult message(MessageKind kind, const QString &text, Buttons buttons,
                        const QString &title = {}) override;
    ModalResult messageWithDetail(MessageKind kind, const QString &text, const QString &detail,
                                  Buttons buttons = Button::Ok, const QString &title = {}) override;
    int choose(MessageKind kind, const QString &title, const QString &text,
               const QStringList &choices) override;
    std::optional<QString> inputQuery(const QString &title, const QString &prompt,
                                      const QString &value = {}, bool password = false) override;
    QString openFileName(const QString &title, const QString &directory,
                         const QString &filter) override;
    QStringList openFileNames(const QString &title, const QString &directory,
                              const QString &filter) override;
    QString saveFileName(const QString &title, const QString &path,
                         const QString &filter) override;
    QString saveFileNameWithSuffix(const QString &title, const QString &path, const QString &filter,
                                   const QString &suffix) override;
    QString existingDirectory(const QString &title, const QString &directory) override;
    std::optional<QColor> color(const QColor &initial, const QString &title = {}) override;
};

} // namespace tarvelo::ui

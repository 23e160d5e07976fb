#pragma once

#include "platform/ui/Dialogs.h"

#include <QList>

#include <deque>
#include <memory>
#include <variant>

namespace tarvelo::test {

// A dialogs service for tests: answers come from a queue filled beforehand, and every dialog
// asked for is recorded with its texts. A dialog with no queued answer (or an answer of the
// wrong type) is counted in unanswered() and gets a cancel-like answer: Cancel, else No, else
// the only button for a message; nothing chosen for the other dialogs.
class FakeDialogs : public ui::Dialogs {
public:
    struct Shown {
        QString what;  // "message:<kind>", "input", "open", "openMany", "save", "directory", "color"
        QString title;
        QString text;  // the message or prompt
        ui::Buttons buttons; // messages only
    };

    void answer(ui::ModalResult result) { m_answers.emplace_back(result); }
    void answerInput(std::optional<QString> text) { m_answers.emplace_back(InputAnswer{std::move(text)}); }
    void answerFile(const QString &file) { m_answers.emplace_back(QStringList{file}); }
    void answerFiles(const QStringList &files) { m_answers.emplace_back(files); }
    void answerColor(std::optional<QColor> color) { m_answers.emplace_back(ColorAnswer{color}); }

    const QList<Shown> &shown() const { return m_shown; }
    QStringList texts() const;   // the text of every dialog shown, in order
    int unanswered() const { return m_unanswered; }
    int pendingAnswers() const { return int(m_answers.size()); }

    ui::ModalResult message(ui::MessageKind kind, const QString &text, ui::Buttons buttons,
                            const QString &title = {}) override;
    std::optional<QString> inputQuery(const QString &title, const QString &prompt,
                                      const QString &value = {}, bool password = false) override;
    QString openFileName(const QString &title, const QString &directory,
                         const QString &filter) override;
    QStringList openFileNames(const QString &title, const QString &directory,
                              const QString &filter) override;
    QString saveFileName(const QString &title, const QString &path,
                         const QString &filter) override;
    QString existingDirectory(const QString &title, const QString &directory) override;
    std::optional<QColor> color(const QColor &initial, const QString &title = {}) override;

private:
    struct InputAnswer { std::optional<QString> text; };
    struct ColorAnswer { std::optional<QColor> color; };
    using Answer = std::variant<ui::ModalResult, InputAnswer, QStringList, ColorAnswer>;

    template <typename T>
    const T *nextAnswer();

    std::deque<Answer> m_answers;
    Answer m_current;
    QList<Shown> m_shown;
    int m_unanswered = 0;
};

// Installs a FakeDialogs for the lifetime of this object, then puts back what was there.
class ScopedFakeDialogs {
public:
    ScopedFakeDialogs();
    ~ScopedFakeDialogs();
    ScopedFakeDialogs(const ScopedFakeDialogs &) = delete;
    ScopedFakeDialogs &operator=(const ScopedFakeDialogs &) = delete;

    FakeDialogs *operator->() const { return m_fake; }
    FakeDialogs &operator*() const { return *m_fake; }

private:
    FakeDialogs *m_fake;
    std::unique_ptr<ui::Dialogs> m_previous;
};

} // namespace tarvelo::test

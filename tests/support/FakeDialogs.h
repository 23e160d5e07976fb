#pragma once

#include "platform/ui/Dialogs.h"

#include <QList>

#include <deque>
#include <functional>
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
        QString what;  // "message:<kind>", "choice:<kind>", "input", "open", "openMany", "save", "directory", "color"
        QString title;
        QString text;  // the message or prompt
        ui::Buttons buttons; // messages only
        QString detail = {}; // a message's detail (messageWithDetail)
    };

    void answer(ui::ModalResult result) { m_answers.emplace_back(result); }
    void answerChoice(int index) { m_answers.emplace_back(ChoiceAnswer{index}); }
    void answerInput(std::optional<QString> text) { m_answers.emplace_back(InputAnswer{std::move(text)}); }
    void answerFile(const QString &file) { m_answers.emplace_back(QStringList{file}); }
    void answerFiles(const QStringList &files) { m_answers.emplace_back(files); }
    void answerColor(std::optional<QColor> color) { m_answers.emplace_back(ColorAnswer{color}); }

    // Runs once, while the next dialog is shown (before it is answered): what happens elsewhere
    // while the user reads it.
    void whileNextShown(std::function<void()> action) { m_whileShown = std::move(action); }

    const QList<Shown> &shown() const { return m_shown; }
    const QStringList &lastChoices() const { return m_lastChoices; } // the buttons of the last choice
    QStringList texts() const;   // the text of every dialog shown, in order
    int unanswered() const { return m_unanswered; }
    int pendingAnswers() const { return int(m_answers.size()); }

    ui::ModalResult message(ui::MessageKind kind, const QString &text, ui::Buttons buttons,
                            const QString &title = {}) override;
    // Recorded as a message, with its detail.
    ui::ModalResult messageWithDetail(ui::MessageKind kind, const QString &text, const QString &detail,
                                      ui::Buttons buttons = ui::Button::Ok, const QString &title = {}) override;
    int choose(ui::MessageKind kind, const QString &title, const QString &text,
               const QStringList &choices) override; // "choice:<kind>"; unanswered: -1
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
    struct ChoiceAnswer { int index; };
    using Answer = std::variant<ui::ModalResult, InputAnswer, QStringList, ColorAnswer, ChoiceAnswer>;

    template <typename T>
    const T *nextAnswer();

    std::deque<Answer> m_answers;
    std::function<void()> m_whileShown;
    QStringList m_lastChoices;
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

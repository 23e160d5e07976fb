/*
 * Implements a scripted dialogs service. Each dialog call records a Shown entry, then takes the
 * front of the answer queue through nextAnswer. nextAnswer checks the answer's type and falls back
 * to a cancel-like result when none fits. ScopedFakeDialogs swaps the fake in through
 * ui::setDialogs and puts the previous service back when it is destroyed.
 */
#include "FakeDialogs.h"

#include <QDebug>
#include <utility>

namespace tarvelo::test {

using ui::Button;
using ui::ModalResult;

namespace {

QString kindName(ui::MessageKind kind)
{
    switch (kind) {
    case ui::MessageKind::Plain:
        return QStringLiteral("plain");
    case ui::MessageKind::Information:
        return QStringLiteral("information");
    case ui::MessageKind::Warning:
        return QStringLiteral("warning");
    case ui::MessageKind::Error:
        return QStringLiteral("error");
    case ui::MessageKind::Confirmation:
        return QStringLiteral("confirmation");
    }
    return {};
}

ModalResult cancelLike(ui::Buttons buttons)
{
    // Buttons are tried in order: Yes|No gives No, Ok|Cancel gives Cancel, Retry|Ignore gives
    // Retry; an empty set gives Ok.
    if (buttons.testFlag(Button::Cancel))
        return ModalResult::Cancel;
    if (buttons.testFlag(Button::No))
        return ModalResult::No;
    for (Button button : {Button::Ok, Button::Yes, Button::Abort, Button::Retry, Button::Ignore,
                          Button::Close}) {
        if (buttons.testFlag(button))
            return ui::resultOf(button);
    }
    return ModalResult::Ok;
}

} // namespace

template <typename T>
const T *FakeDialogs::nextAnswer()
{
    // The action is taken out before it runs, so it runs once, and an action that sets a new
    // whileNextShown leaves that one for the following dialog.
    if (m_whileShown)
        std::exchange(m_whileShown, {})();
    // The dialog was recorded before this call, so last() is the one being answered.
    if (m_answers.empty()) {
        ++m_unanswered;
        qWarning() << "FakeDialogs: no answer queued for" << m_shown.last().what
                   << m_shown.last().text;
        return nullptr;
    }
    // Kept in m_current so the returned pointer stays valid until the next dialog takes an answer.
    m_current = std::move(m_answers.front());
    m_answers.pop_front();
    if (const T *answer = std::get_if<T>(&m_current))
        return answer;
    // An answer of the wrong type is still used up: the queue moves on and the dialog gets the
    // fallback.
    ++m_unanswered;
    qWarning() << "FakeDialogs: the queued answer does not fit" << m_shown.last().what;
    return nullptr;
}

QStringList FakeDialogs::texts() const
{
    QStringList result;
    for (const Shown &shown : m_shown)
        result.append(shown.text);
    return result;
}

ModalResult FakeDialogs::message(ui::MessageKind kind, const QString &text, ui::Buttons buttons,
                                 const QString &title)
{
    m_shown.append({QStringLiteral("message:") + kindName(kind), title, text, buttons});
    const ModalResult *answer = nextAnswer<ModalResult>();
    return answer ? *answer : cancelLike(buttons);
}

ModalResult FakeDialogs::messageWithDetail(ui::MessageKind kind, const QString &text, const QString &detail,
                                           ui::Buttons buttons, const QString &title)
{
    m_shown.append({QStringLiteral("message:") + kindName(kind), title, text, buttons, detail});
    const ModalResult *answer = nextAnswer<ModalResult>();
    return answer ? *answer : cancelLike(buttons);
}

int FakeDialogs::choose(ui::MessageKind kind, const QString &title, const QString &text, const QStringList &choices)
{
    m_shown.append({QStringLiteral("choice:") + kindName(kind), title, text, {}});
    // Kept even when no answer is queued, so tests can check the offered choices.
    m_lastChoices = choices;
    const ChoiceAnswer *answer = nextAnswer<ChoiceAnswer>();
    return answer ? answer->index : -1;
}

std::optional<QString> FakeDialogs::inputQuery(const QString &title, const QString &prompt,
                                               const QString &, bool)
{
    m_shown.append({QStringLiteral("input"), title, prompt, {}});
    const InputAnswer *answer = nextAnswer<InputAnswer>();
    // std::nullopt here is what a cancelled input looks like, the same as
    // answerInput(std::nullopt).
    return answer ? answer->text : std::nullopt;
}

QString FakeDialogs::openFileName(const QString &title, const QString &, const QString &)
{
    // File dialogs have no prompt, so the title is recorded as the text too; an empty answer list
    // gives an empty name through value(0).
    m_shown.append({QStringLiteral("open"), title, title, {}});
    const QStringList *answer = nextAnswer<QStringList>();
    return answer ? answer->value(0) : QString();
}

QStringList FakeDialogs::openFileNames(const QString &title, const QString &, const QString &)
{
    m_shown.append({QStringLiteral("openMany"), title, title, {}});
    const QStringList *answer = nextAnswer<QStringList>();
    return answer ? *answer : QStringList();
}

QString FakeDialogs::saveFileName(const QString &title, const QString &, const QString &)
{
    m_shown.append({QStringLiteral("save"), title, title, {}});
    const QStringList *answer = nextAnswer<QStringList>();
    return answer ? answer->value(0) : QString();
}

QString FakeDialogs::existingDirectory(const QString &title, const QString &)
{
    m_shown.append({QStringLiteral("directory"), title, title, {}});
    const QStringList *answer = nextAnswer<QStringList>();
    return answer ? answer->value(0) : QString();
}

std::optional<QColor> FakeDialogs::color(const QColor &, const QString &title)
{
    m_shown.append({QStringLiteral("color"), title, title, {}});
    const ColorAnswer *answer = nextAnswer<ColorAnswer>();
    return answer ? answer->color : std::nullopt;
}

ScopedFakeDialogs::ScopedFakeDialogs()
{
    auto fake = std::make_unique<FakeDialogs>();
    // The raw pointer is taken before ownership moves to the dialogs service; it stays valid while
    // this object keeps the fake installed.
    m_fake = fake.get();
    m_previous = ui::setDialogs(std::move(fake));
}

ScopedFakeDialogs::~ScopedFakeDialogs()
{
    // The returned fake is dropped here and destroyed, so m_fake must not be used after this.
    ui::setDialogs(std::move(m_previous));
}

} // namespace tarvelo::test

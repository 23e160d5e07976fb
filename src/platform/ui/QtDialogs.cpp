/*
 * Implements the dialogs service with Qt's message boxes and its file, input and colour dialogs.
 * Every call runs its dialog on the main thread through runOnMainThreadAndWait and blocks the
 * caller until the dialog closes. Each box gets dialogParent() as its parent, and message boxes
 * are raised above stay-on-top windows. One table gives the message buttons their Spanish labels,
 * picks the default button, and maps the clicked button back to a result.
 */
#include "QtDialogs.h"

#include "WindowStacking.h"

#include "platform/component/Deferred.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <array>
#include <utility>

namespace tarvelo::ui {

using component::runOnMainThreadAndWait;

namespace {

// One row per Button flag: the QMessageBox button it becomes, and its label.
struct ButtonSpec {
    Button button;
    QMessageBox::StandardButton standard;
    // Kept as UTF-8 because "Sí" is not ASCII; converted with fromUtf8 when the button is made.
    const char *text; // UTF-8
};

// In the order the buttons are looked at for the default one.
constexpr std::array kButtons{
    ButtonSpec{Button::Yes, QMessageBox::Yes, "Sí"},
    ButtonSpec{Button::Ok, QMessageBox::Ok, "Aceptar"},
    ButtonSpec{Button::No, QMessageBox::No, "No"},
    ButtonSpec{Button::Cancel, QMessageBox::Cancel, "Cancelar"},
    ButtonSpec{Button::Abort, QMessageBox::Abort, "Abortar"},
    ButtonSpec{Button::Retry, QMessageBox::Retry, "Reintentar"},
    ButtonSpec{Button::Ignore, QMessageBox::Ignore, "Ignorar"},
    ButtonSpec{Button::Close, QMessageBox::Close, "Cerrar"},
};

// A record form keeps itself above the other windows; a modal box below it would hold the
// input where nobody sees it.
void keepAboveStayOnTopWindows(QWidget *box)
{
    // When anyWindowStaysOnTop reports such a window, the box takes the same hint so that it is
    // not hidden behind it.
    if (anyWindowStaysOnTop(box))
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    case MessageKind::Plain:
        break;
    }
    return QMessageBox::NoIcon;
}

QString titleOr(const QString &title)
{
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}

ModalResult closedResult(Buttons buttons)
{
    // Closing the box without pressing a button counts as the cancelling answer: Cancel when it is
    // offered, otherwise No. Yes|No gives No, and Ok alone gives Cancel.
    if (buttons.testFlag(Button::Cancel))
        return ModalResult::Cancel;
    if (buttons.testFlag(Button::No))
        return ModalResult::No;
    return ModalResult::Cancel;
}

ModalResult showMessageBox(MessageKind kind, const QString &text, Buttons buttons,
                           const QString &title, const QString &detail = {})
{
    // A call that asks for no buttons still gets Ok, so the box can be answered.
    if (!buttons)
        buttons = Button::Ok;
    // Buttons are added one by one below, rather than as standard flags here, so that each one
    // gets its Spanish text.
    QMessageBox box(iconOf(kind), titleOr(title), text, QMessageBox::NoButton, dialogParent());
    keepAboveStayOnTopWindows(&box);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    bool defaultSet = false;
    for (const ButtonSpec &spec : kButtons) {
        if (!buttons.testFlag(spec.button))
            continue;
        QPushButton *pushButton = box.addButton(spec.standard);
        pushButton->setText(QString::fromUtf8(spec.text));
        // The first offered button in table order becomes the default: Yes for Yes|No|Cancel, Ok
        // for Ok|Cancel.
        if (!defaultSet) {
            box.setDefaultButton(pushButton);
            defaultSet = true;
        }
    }
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // box.button() gives null for a standard button that was not added, so `clicked` is tested
    // first; otherwise a null clicked button would match it.
    for (const ButtonSpec &spec : kButtons) {
        if (clicked && clicked == box.button(spec.standard))
            return resultOf(spec.button);
    }
    // No match means the box was closed by Escape or by the title bar.
    return closedResult(buttons);
}

// A message box whose buttons are all choices: Escape and the title bar's close button close it
// choosing none of them. (A plain QMessageBox ignores both when no button has a cancelling role.)
class ChoiceBox : public QMessageBox {
public:
    ChoiceBox(Icon icon, const QString &title, const QString &text, QWidget *parent)
        : QMessageBox(icon, title, text, NoButton, parent)
    {
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            // reject() ends exec() with no clicked button, which choose() reports as -1.
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    // Skips QMessageBox's handling, which ignores the close request when no button has a
    // cancelling role, and lets QDialog treat the close as a rejection.
    void closeEvent(QCloseEvent *event) override { QDialog::closeEvent(event); }
};

} // namespace

ModalResult QtDialogs::message(MessageKind kind, const QString &text, Buttons buttons,
                               const QString &title)
{
    // Capturing by reference relies on runOnMainThreadAndWait returning only after the lambda has
    // run.
    return runOnMainThreadAndWait([&] { return showMessageBox(kind, text, buttons, title); });
}

ModalResult QtDialogs::messageWithDetail(MessageKind kind, const QString &text, const QString &detail,
                                         Buttons buttons, const QString &title)
{
    return runOnMainThreadAndWait([&] { return showMessageBox(kind, text, buttons, title, detail); });
}

int QtDialogs::choose(MessageKind kind, const QString &title, const QString &text, const QStringList &choices)
{
    return runOnMainThreadAndWait([&] {
        ChoiceBox box(iconOf(kind), titleOr(title), text, dialogParent());
        keepAboveStayOnTopWindows(&box);
        QList<QAbstractButton *> buttons;
        for (const QString &choice : choices)
            buttons.append(box.addButton(choice, QMessageBox::AcceptRole));
        if (!buttons.isEmpty())
            box.setDefaultButton(static_cast<QPushButton *>(buttons.first()));
        box.exec();
        // indexOf() gives -1 for a null clicked button and for any button not in the list.
        return int(buttons.indexOf(box.clickedButton()));
    });
}

std::optional<QString> QtDialogs::inputQuery(const QString &title, const QString &prompt,
                                             const QString &value, bool password)
{
    return runOnMainThreadAndWait([&]() -> std::optional<QString> {
        bool accepted = false;
        const QString text = QInputDialog::getText(
            dialogParent(), titleOr(title), prompt,
            password ? QLineEdit::Password : QLineEdit::Normal, value, &accepted);
        // A cancel gives nullopt, which is not the same as an accepted empty text.
        if (!accepted)
            return std::nullopt;
        return text;
    });
}

QString QtDialogs::openFileName(const QString &title, const QString &directory,
                                const QString &filter)
{
    return runOnMainThreadAndWait([&] {
        return QFileDialog::getOpenFileName(dialogParent(), title, directory, filter);
    });
}

QStringList QtDialogs::openFileNames(const QString &title, const QString &directory,
                                     const QString &filter)
{
    return runOnMainThreadAndWait([&] {
        return QFileDialog::getOpenFileNames(dialogParent(), title, directory, filter);
    });
}

QString QtDialogs::saveFileName(const QString &title, const QString &path, const QString &filter)
{
    return runOnMainThreadAndWait([&] {
        return QFileDialog::getSaveFileName(dialogParent(), title, path, filter);
    });
}

QString QtDialogs::saveFileNameWithSuffix(const QString &title, const QString &path, const QString &filter,
                                          const QString &suffix)
{
    return runOnMainThreadAndWait([&] {
        // A dialog object is used here rather than getSaveFileName() so that setDefaultSuffix()
        // can add the extension to a bare name before Qt asks about overwriting.
        QFileDialog dialog(dialogParent(), title, path, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        // value(0) gives an empty text when nothing is selected, the same as a cancel.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    });
}

QString QtDialogs::existingDirectory(const QString &title, const QString &directory)
{
    return runOnMainThreadAndWait([&] {
        return QFileDialog::getExistingDirectory(dialogParent(), title, directory);
    });
}

std::optional<QColor> QtDialogs::color(const QColor &initial, const QString &title)
{
    return runOnMainThreadAndWait([&]() -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(initial, dialogParent(), title);
        // getColor() returns an invalid colour when the dialog is cancelled; that is turned into
        // nullopt here.
        if (!chosen.isValid())
            return std::nullopt;
        return chosen;
    });
}

} // namespace tarvelo::ui

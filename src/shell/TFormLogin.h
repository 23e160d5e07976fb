#pragma once

#include "OneTimeCode.h"

#include "platform/component/Tags.h"

#include <QDialog>
#include <QString>

#include <memory>

class BusyIndicator;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDataModuleMain;

namespace Ui { class TFormLogin; }
namespace tarvelo::component { class Timer; }

// The modal dialog through which a user enters: log in to an account (the user name is an e-mail
// address), create an account after proving the address with a six-digit code sent by mail, or
// set a new password after proving the address the same way. A code holds for 15 minutes and 5
// wrong tries; then the dialog goes back to its first layout, where a new one can be asked for. It ends with Accepted only after a
// successful login, frees itself when it closes, and cannot be closed while an account is being
// created.
//
// The last successful login is kept in section [Server] of "cfg.ini" (beside the program when
// that file exists, else in the data folder): key User holds the remembered login text (see
// EncodeLogin) and key Last the user name. The password itself is never written there.
class TFormLogin : public QDialog {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS

public:
    // `owner` owns the dialog and is its parent window. `programFolder` is where the "cfg.ini"
    // and "tarvelo.ini" beside the program are looked for (the executable's folder when empty).
    // Reads the remembered login. Needs the data module (DataModuleMain).
    explicit TFormLogin(QWidget *owner, const QString &programFolder = {});
    ~TFormLogin() override;

    // The Last value read at creation (empty when nothing was remembered); passed to every login.
    QString sLastLogin;

    // false: reads section [Server] into the boxes and sLastLogin, then offers the guest account
    // for whatever is still empty. true: remembers the login in the boxes; throws
    // std::runtime_error (Spanish text naming the file) when the file cannot be read or written,
    // leaving it as it was.
    void ReadOrWriteLogin(bool bWrite);

    // The cfg.ini that ReadOrWriteLogin reads and writes.
    QString settingsFile() const;

    // Base64 of the UTF-8 bytes of `text` scrambled by the data module's EncodeDecode, on one
    // line; "" when the module has no scrambling key.
    static QString EncodeLogin(TDataModuleMain &module, const QString &text);
    // The reverse: the user name before the first "|" and everything after it as the password (a
    // text without "|" is all password). Text that is not Base64 or not UTF-8 gives nothing.
    struct Login {
        QString user;
        QString pass;
    };
    static Login DecodeLogin(TDataModuleMain &module, const QString &value);

    // A text with a full stop and an at sign, anywhere and in any order.
    static bool IsEmail(const QString &text);

    // Components, under the names the system knows them by.
    QWidget *LayoutContainer = nullptr;
    QLabel *LabelApp = nullptr;
    QLabel *LabelInfo = nullptr;
    QLabel *ImagenFondo = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *EditUser = nullptr;
    QPushButton *ButtonEnviarClave = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *EditPass = nullptr;
    QCheckBox *CheckBoxRecordar = nullptr;
    QLabel *LabelValidar = nullptr;
    QLineEdit *EditCapcha = nullptr;
    QPushButton *ButtonValidar = nullptr;
    BusyIndicator *AniIndicator = nullptr;
    QPushButton *ButtonLogon = nullptr;
    QPushButton *ButtonCrear = nullptr;
    tarvelo::component::Timer *TimerClave = nullptr;
    tarvelo::component::Timer *TimerCreate = nullptr;

    // Event handlers, bound to the components above.
    void ButtonLogonClick();
    void ButtonCrearClick();
    void ButtonValidarClick();
    void ButtonEnviarClaveClick();
    void TimerClaveTimer();
    void TimerCreateTimer();
    void EditUserChangeTracking();
    void FormCloseQuery(bool &CanClose);

    // Escape: refused like the close button while an account is being created.
    void reject() override;

    // The clock that times the mailed code (OneTimeCode.h); the steady clock unless replaced.
    void setCodeClock(OneTimeCode::Clock clock) { m_code.setClock(std::move(clock)); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // What the mailed code, once entered, goes on to do.
    enum class CodePurpose { None, NewAccount, NewPassword };

    void FormCreate();
    void showCodeEntry(CodePurpose purpose);
    void leaveCodeEntry(const QString &message);
    void mailCode(CodePurpose purpose, const QString &user, const QString &subject, const QString &bodyLead,
                  const QString &copy);
    void showInfo(const QString &text);
    TDataModuleMain &dataModule() const;

    std::unique_ptr<Ui::TFormLogin> ui;
    QString m_programFolder;
    OneTimeCode m_code;
    CodePurpose m_codePurpose = CodePurpose::None;
    bool m_loggedIn = false;
};

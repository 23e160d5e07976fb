#include "TFormLogin.h"
#include "ui_TFormLogin.h"

#include "AccountMailSettings.h"
#include "BusyIndicator.h"
#include "ConfirmationCode.h"

#include "data/TDataModuleMain.h"
#include "platform/cloud/CloudError.h"
#include "platform/component/Ownership.h"
#include "platform/component/Timer.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureMessage.h"
#include "platform/util/IniFile.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QStringDecoder>
#include <QValidator>

#include <stdexcept>

namespace {

const QString kServer = QStringLiteral("Server");
const QString kUserKey = QStringLiteral("User");
const QString kLastKey = QStringLiteral("Last");
// Longer values were never written by the program; they are cut as the settings API cut them.
constexpr qsizetype kMaxValueLength = 2047;

QString guestName()
{
    return QString::fromLatin1(TDataModuleMain::kTemplatePartition);
}

// The user box keeps only lower case, whatever is typed.
class LowerCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toLower();
        return Acceptable;
    }
};

// The guest's password is published: a password of the user's own is asked for instead.
bool isGuestPassword(const QString &pass)
{
    return pass == TDataModuleMain::guestPassword();
}

QString ownPasswordRequest()
{
    return QStringLiteral("La clave «%1» es pública. Escriba una clave propia.").arg(TDataModuleMain::guestPassword());
}

// The letters A to Z in lower case; any other character stays.
QString asciiLower(QString text)
{
    for (QChar &c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return text;
}

// Disables the dialog, paints it disabled, and enables it again however the blocking step
// inside ends (a failed mail send must not leave the dialog dead).
class DisabledWhileBusy {
public:
    explicit DisabledWhileBusy(QWidget *container) : m_container(container)
    {
        m_container->setEnabled(false);
        QCoreApplication::processEvents();
    }
    ~DisabledWhileBusy() { m_container->setEnabled(true); }
    DisabledWhileBusy(const DisabledWhileBusy &) = delete;
    DisabledWhileBusy &operator=(const DisabledWhileBusy &) = delete;

private:
    QWidget *m_container;
};

} // namespace

TFormLogin::TFormLogin(QWidget *owner, const QString &programFolder)
    : QDialog(owner), ui(std::make_unique<Ui::TFormLogin>()), m_programFolder(programFolder)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FormLogin"));
    setFixedSize(470, 395);
    // The dialog frees itself when it closes, whoever ran it.
    setAttribute(Qt::WA_DeleteOnClose);

    LayoutContainer = ui->LayoutContainer;
    LabelApp = ui->LabelApp;
    LabelInfo = ui->LabelInfo;
    ImagenFondo = ui->ImagenFondo;
    Label1 = ui->Label1;
    EditUser = ui->EditUser;
    ButtonEnviarClave = ui->ButtonEnviarClave;
    Label2 = ui->Label2;
    EditPass = ui->EditPass;
    CheckBoxRecordar = ui->CheckBoxRecordar;
    LabelValidar = ui->LabelValidar;
    EditCapcha = ui->EditCapcha;
    ButtonValidar = ui->ButtonValidar;
    ButtonLogon = ui->ButtonLogon;
    ButtonCrear = ui->ButtonCrear;

    ImagenFondo->setStyleSheet(QStringLiteral(
        "QLabel#ImagenFondo { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f8fc, stop:1 #d9e6f2); }"));
    EditUser->setValidator(new LowerCaseValidator(EditUser));

    // The busy indicator sits centred on "Validar".
    AniIndicator = new BusyIndicator(ButtonValidar);
    AniIndicator->setObjectName(QStringLiteral("AniIndicator"));
    auto *onButton = new QHBoxLayout(ButtonValidar);
    onButton->setContentsMargins(0, 0, 0, 0);
    onButton->addWidget(AniIndicator, 0, Qt::AlignCenter);
    AniIndicator->setRunning(true);
    AniIndicator->hide();

    ButtonEnviarClave->hide();
    CheckBoxRecordar->hide();
    LabelValidar->hide();
    EditCapcha->hide();
    ButtonValidar->hide();

    TimerClave = new tarvelo::component::Timer(this);
    TimerClave->setObjectName(QStringLiteral("TimerClave"));
    TimerClave->setInterval(750);
    TimerClave->setOnTimer([this] { TimerClaveTimer(); });
    TimerCreate = new tarvelo::component::Timer(this);
    TimerCreate->setObjectName(QStringLiteral("TimerCreate"));
    TimerCreate->setEnabled(false);
    TimerCreate->setInterval(1000);
    TimerCreate->setOnTimer([this] { TimerCreateTimer(); });

    tarvelo::component::ownDesignedChildren(this);
    if (owner)
        tarvelo::component::addComponent(owner, this);

    connect(ButtonLogon, &QPushButton::clicked, this, &TFormLogin::ButtonLogonClick);
    connect(ButtonCrear, &QPushButton::clicked, this, &TFormLogin::ButtonCrearClick);
    connect(ButtonValidar, &QPushButton::clicked, this, &TFormLogin::ButtonValidarClick);
    connect(ButtonEnviarClave, &QPushButton::clicked, this, &TFormLogin::ButtonEnviarClaveClick);
    connect(EditUser, &QLineEdit::textChanged, this, &TFormLogin::EditUserChangeTracking);

    FormCreate();
}

TFormLogin::~TFormLogin() = default;

TDataModuleMain &TFormLogin::dataModule() const
{
    Q_ASSERT(DataModuleMain);
    return *DataModuleMain;
}

void TFormLogin::FormCreate()
{
    ReadOrWriteLogin(false);
}

QString TFormLogin::settingsFile() const
{
    const QString programFolder =
        m_programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_programFolder;
    const QString besideProgram = QDir(programFolder).filePath(QStringLiteral("cfg.ini"));
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    return dataModule().sPath + QStringLiteral("cfg.ini");
}

QString TFormLogin::EncodeLogin(TDataModuleMain &module, const QString &text)
{
    return QString::fromLatin1(module.EncodeDecode(text).toUtf8().toBase64());
}

TFormLogin::Login TFormLogin::DecodeLogin(TDataModuleMain &module, const QString &value)
{
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(value.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString scrambled = utf8.decode(*bytes);
    if (utf8.hasError())
        return {};
    const QString text = module.EncodeDecode(scrambled);
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {QString(), text};
    return {text.left(bar), text.mid(bar + 1)};
}

bool TFormLogin::IsEmail(const QString &text)
{
    return text.contains(QLatin1Char('.')) && text.contains(QLatin1Char('@'));
}

void TFormLogin::ReadOrWriteLogin(bool bWrite)
{
    tarvelo::util::IniFile ini(settingsFile());
    if (!bWrite) {
        const QString remembered = ini.value(kServer, kUserKey).left(kMaxValueLength);
        if (!remembered.isEmpty()) {
            const Login login = DecodeLogin(dataModule(), remembered);
            EditUser->setText(login.user);
            EditPass->setText(login.pass);
            sLastLogin = ini.value(kServer, kLastKey).left(kMaxValueLength);
        }
        if (EditUser->text().isEmpty())
            EditUser->setText(guestName());
        // Only the guest's password is published; a remembered account's is typed by its user.
        if (EditPass->text().isEmpty() && EditUser->text() == guestName())
            EditPass->setText(TDataModuleMain::guestPassword());
        return;
    }

    // Saving a file that could not be read would drop its other sections (the data folder).
    if (!ini.readOk())
        throw std::runtime_error(QStringLiteral("No se puede leer %1").arg(ini.path()).toStdString());
    if (CheckBoxRecordar->isChecked()) {
        // The user name only: a password scrambled with a key that every installation shares
        // would be as good as written in the clear. The empty part after "|" keeps the format
        // that other installations read.
        ini.setValue(kServer, kUserKey, EncodeLogin(dataModule(), EditUser->text() + QLatin1Char('|')));
        ini.setValue(kServer, kLastKey, EditUser->text());
    } else {
        ini.setValue(kServer, kUserKey, QString());
    }
    if (!ini.save())
        tarvelo::util::throwFileFailure(QStringLiteral("No se puede guardar %1.").arg(ini.path()), ini.errorString());
}

void TFormLogin::showInfo(const QString &text)
{
    LabelInfo->setText(text);
}

void TFormLogin::EditUserChangeTracking()
{
    TimerClave->setEnabled(false);
    TimerClave->setEnabled(true);
}

void TFormLogin::TimerClaveTimer()
{
    TimerClave->setEnabled(false);
    const QString user = EditUser->text();
    // A text that is no address leaves the button as it was.
    if (!IsEmail(user))
        return;
    try {
        ButtonEnviarClave->setVisible(!dataModule().FindPassFromUser(user).isEmpty());
    } catch (const tarvelo::cloud::CloudError &) {
        // A look-up the user did not ask for: with the cloud away the button stays as it was,
        // and the user hears of it once, from the login (or the mail) they do ask for, instead
        // of a second box over that one's.
    }
}

void TFormLogin::ButtonLogonClick()
{
    // The pull of a login that succeeded is running; a second login must not start meanwhile.
    if (m_loggedIn)
        return;
    bool entered = false;
    try {
        entered = dataModule().Login(EditUser->text(), EditPass->text(), sLastLogin);
    } catch (const std::exception &e) {
        // Told here rather than thrown through the toolkit's key and mouse handling, which
        // cleans up nothing on the way out; the dialog stays for another try.
        tarvelo::ui::showFailure(e);
        return;
    }
    if (!entered) {
        showInfo(QStringLiteral("Acceso denegado"));
        return;
    }
    m_loggedIn = true;
    try {
        ReadOrWriteLogin(true);
    } catch (const std::exception &e) {
        // The user is in and the pull runs: a login that cannot be remembered still counts.
        tarvelo::ui::showFailure(e, {}, tarvelo::ui::MessageKind::Warning);
    }
    // After a reset through the mailed code the mail password's old key is gone.
    if (dataModule().MailPasswordLost())
        tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Warning,
                                       QString::fromUtf8(TDataModuleMain::kMailPasswordLostMessage),
                                       tarvelo::ui::Button::Ok);
    accept();
}

void TFormLogin::ButtonEnviarClaveClick()
{
    const QString user = EditUser->text();
    if (!IsEmail(user)) {
        showInfo(QStringLiteral("Debe especificar un email válido"));
        return;
    }
    if (dataModule().FindPassFromUser(user).isEmpty()) {
        showInfo(QStringLiteral("La cuenta no existe para este usuario"));
        return;
    }
    // The stored password never travels by mail: the mail proves the address with a code, and
    // the user then chooses a new password. Nobody else gets a copy, as the code opens the account.
    mailCode(CodePurpose::NewPassword, user, QStringLiteral("Tarvelo Cloud - Recuperar clave"),
             QStringLiteral("Para cambiar su clave introduzca el siguiente código en la aplicación junto con "
                            "su nueva clave: "),
             QString());
    showInfo(QStringLiteral("Revise su email e introduzca el código suministrado y su nueva clave"));
}

// Mails a new confirmation code to `user` and shows the row where it is typed in.
void TFormLogin::mailCode(CodePurpose purpose, const QString &user, const QString &subject, const QString &bodyLead,
                          const QString &copy)
{
    const QString code = newConfirmationCode();
    m_code.issue(code);
    m_codePurpose = purpose;
    {
        DisabledWhileBusy busy(LayoutContainer);
        dataModule().SendEmailApp(user, subject, bodyLead + code, QString(), copy, QString());
    }
    showCodeEntry(purpose);
}

void TFormLogin::ButtonCrearClick()
{
    m_code.clear();
    m_codePurpose = CodePurpose::None;
    EditUser->setText(asciiLower(EditUser->text()));
    const QString user = EditUser->text();
    const QString pass = EditPass->text();
    if (!IsEmail(user)) {
        showInfo(QStringLiteral("Debe especificar un email válido"));
        return;
    }
    if (pass.isEmpty() || pass.contains(QLatin1Char('\''))) {
        showInfo(QStringLiteral("Debe especificar una clave válida"));
        return;
    }
    // Left in the box from the first start or typed, it would open the new account to anyone.
    if (isGuestPassword(pass)) {
        showInfo(ownPasswordRequest());
        return;
    }
    if (!dataModule().FindPassFromUser(user).isEmpty()) {
        showInfo(QStringLiteral("La cuenta ya existe."));
        return;
    }
    mailCode(CodePurpose::NewAccount, user, QStringLiteral("Tarvelo Cloud - Nueva cuenta"),
             QStringLiteral("Para completar el alta de su cuenta introduzca el siguiente código en la aplicación: "),
             accountMailCopyAddress(m_programFolder));
    showInfo(QStringLiteral("Revise su email e introduzca el código suministrado para validarlo"));
}

void TFormLogin::showCodeEntry(CodePurpose purpose)
{
    EditUser->setEnabled(false);
    if (purpose == CodePurpose::NewPassword) {
        EditPass->clear();
        EditPass->setPlaceholderText(QStringLiteral("Su nueva contraseña"));
    } else {
        EditPass->setEnabled(false);
    }
    CheckBoxRecordar->hide();
    ButtonEnviarClave->hide();
    ButtonCrear->hide();
    ButtonLogon->hide();
    LabelValidar->show();
    EditCapcha->show();
    ButtonValidar->show();
    EditCapcha->setFocus();
}

// Back to the first layout with the boxes enabled: the code is gone, and "Enviar clave" or
// "Crear una cuenta gratis" mails a new one.
void TFormLogin::leaveCodeEntry(const QString &message)
{
    m_code.clear();
    if (m_codePurpose == CodePurpose::NewPassword)
        EditPass->setPlaceholderText(QStringLiteral("Su contraseña"));
    m_codePurpose = CodePurpose::None;
    EditUser->setEnabled(true);
    EditPass->setEnabled(true);
    LabelValidar->hide();
    EditCapcha->clear();
    EditCapcha->hide();
    ButtonValidar->hide();
    ButtonCrear->show();
    ButtonLogon->show();
    EditUserChangeTracking(); // "Enviar clave" shows again for an address with an account
    showInfo(message);
}

void TFormLogin::ButtonValidarClick()
{
    // A new password is checked first, so that a right code is not spent on an unusable one.
    if (m_codePurpose == CodePurpose::NewPassword) {
        const QString pass = EditPass->text();
        if (pass.isEmpty() || pass.contains(QLatin1Char('\''))) {
            showInfo(QStringLiteral("Debe especificar una clave válida"));
            return;
        }
        if (isGuestPassword(pass)) {
            showInfo(ownPasswordRequest());
            return;
        }
    }
    switch (m_code.check(EditCapcha->text())) {
    case OneTimeCode::Check::Accepted:
        break;
    case OneTimeCode::Check::Expired:
        leaveCodeEntry(QStringLiteral("El código ha caducado. Solicite uno nuevo."));
        return;
    case OneTimeCode::Check::TooManyTries:
        leaveCodeEntry(QStringLiteral("Demasiados intentos fallidos. Solicite un nuevo código."));
        return;
    case OneTimeCode::Check::Wrong:
    case OneTimeCode::Check::NonePending:
        showInfo(QStringLiteral("El código no es correcto."));
        return;
    }

    if (m_codePurpose == CodePurpose::NewPassword) {
        if (!dataModule().ChangePassword(EditUser->text(), EditPass->text())) {
            showInfo(QStringLiteral("No se ha podido cambiar la clave"));
            return;
        }
        // A code opens one change only.
        m_code.clear();
        ButtonLogonClick();
        return;
    }
    m_code.clear();

    // From here on the code box is the progress line of the account creation.
    EditCapcha->setProperty("StyleLookup", QStringLiteral("transparentedit"));
    EditCapcha->setFrame(false);
    EditCapcha->setReadOnly(true);
    EditCapcha->setStyleSheet(QStringLiteral("background: transparent;"));
    showInfo(QString());
    LabelValidar->hide();
    AniIndicator->show();
    AniIndicator->setRunning(true);
    ButtonValidar->setText(QString());
    LayoutContainer->setEnabled(false);
    QCoreApplication::processEvents();
    TimerCreate->setEnabled(true);
    dataModule().CreateAccount(EditUser->text(), EditPass->text());
}

void TFormLogin::TimerCreateTimer()
{
    TDataModuleMain &module = dataModule();
    EditCapcha->setText(QStringLiteral("Creando ") + QString(module.sTableSync) + QStringLiteral(" (")
                        + QString::number(module.nRowsSync.load()) + QStringLiteral(") ..."));
    if (module.bOnProcess)
        return;
    TimerCreate->setEnabled(false);
    LayoutContainer->setEnabled(true);
    ButtonLogonClick();
}

void TFormLogin::FormCloseQuery(bool &CanClose)
{
    CanClose = !dataModule().bOnProcess;
}

void TFormLogin::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormLogin::reject()
{
    // Escape must not end the dialog while the account is being copied either.
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        QDialog::reject();
}

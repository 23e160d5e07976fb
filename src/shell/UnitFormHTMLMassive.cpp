// The composer's mail-merge preview: a mail written once with "[field]" tags, previewed over the
// rows of a query on the local database, with a test mail to one address.

#include "MailMerge.h"
#include "UnitFormHTML.h"

#include "ui_UnitFormHTML.h"

#include "data/TDataModuleMain.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/UserSqlGuard.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureMessage.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/TabControl.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>

#include <stdexcept>

using tarvelo::ui::dialogs;

namespace {

void showPreviewError(const QString &text)
{
    dialogs().message(tarvelo::ui::MessageKind::Error, text, tarvelo::ui::Button::Ok);
}

QPushButton *namedButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

QLineEdit *namedEdit(const QString &name, QWidget *parent, bool readOnly = false)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(readOnly);
    return edit;
}

} // namespace

// Builds the widgets that mail-merge mode adds: the campaign panel, the "Vista previa" ribbon tab,
// the previewed recipient and subject fields with their browser, and the fields menu. PreviewData
// and the move buttons use the pointers assigned here, so this has to run before any preview is
// opened.
void TFormHTML::createPreviewControls()
{
    // PanelFieldsPreview comes from the designed UI and is not created here; only the member is
    // set from it.
    PanelFieldsPreview = ui->PanelFieldsPreview;

    // The campaign panel beside the address fields.
    EditCampana = namedEdit(QStringLiteral("EditCampana"), PanelCamp);
    // The date starts at today's date as of when the controls are built.
    EditFecha = new QDateEdit(QDate::currentDate(), PanelCamp);
    EditFecha->setObjectName(QStringLiteral("EditFecha"));
    EditFecha->setCalendarPopup(true);
    EditFecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The counter is read-only; in this file its only write is the reset to "0" by ButtonComenzar.
    EditEnviados = namedEdit(QStringLiteral("EditEnviados"), PanelCamp, true);
    EditEnviados->setText(QStringLiteral("0"));
    ButtonComenzar = namedButton(QStringLiteral("ButtonComenzar"), QStringLiteral("Comenzar de cero"), PanelCamp);
    // Beside the address fields, and no wider when the preview hides them.
    PanelCamp->setMaximumWidth(340);
    auto *camp = new QFormLayout(PanelCamp);
    camp->setContentsMargins(0, 0, 0, 0);
    camp->setVerticalSpacing(2);
    camp->addRow(QStringLiteral("Campaña:"), EditCampana);
    camp->addRow(QStringLiteral("Fecha:"), EditFecha);
    camp->addRow(QStringLiteral("Correos enviados:"), EditEnviados);
    camp->addRow(QStringLiteral("Inicializar:"), ButtonComenzar);
    // "Comenzar de cero" only resets the counter text and touches no data.
    connect(ButtonComenzar, &QPushButton::clicked, this, [this] { EditEnviados->setText(QStringLiteral("0")); });

    // The ribbon tab "Vista previa": moving through the rows and the test mail.
    ButtonPrimero = namedButton(QStringLiteral("ButtonPrimero"), QStringLiteral("Primero"), TabItemPreview);
    ButtonAnterior = namedButton(QStringLiteral("ButtonAnterior"), QStringLiteral("Anterior"), TabItemPreview);
    ButtonSiguiente = namedButton(QStringLiteral("ButtonSiguiente"), QStringLiteral("Siguiente"), TabItemPreview);
    ButtonUltimo = namedButton(QStringLiteral("ButtonUltimo"), QStringLiteral("Último"), TabItemPreview);
    LabelPosicion = new QLabel(TabItemPreview);
    LabelPosicion->setObjectName(QStringLiteral("LabelPosicion"));
    auto *rows = new QGroupBox(QStringLiteral("Registros"), TabItemPreview);
    auto *rowsLayout = new QHBoxLayout(rows);
    // The casts give the initializer list a single element type, QWidget *, so the range-for can
    // deduce it.
    for (QWidget *widget : {static_cast<QWidget *>(ButtonPrimero), static_cast<QWidget *>(ButtonAnterior),
                            static_cast<QWidget *>(ButtonSiguiente), static_cast<QWidget *>(ButtonUltimo),
                            static_cast<QWidget *>(LabelPosicion)})
        rowsLayout->addWidget(widget);
    EditEmailPrueba = namedEdit(QStringLiteral("EditEmailPrueba"), TabItemPreview);
    EditEmailPrueba->setMinimumWidth(220);
    ButtonEnviarPrueba =
        namedButton(QStringLiteral("ButtonEnviarPrueba"), QStringLiteral("Enviar email de prueba"), TabItemPreview);
    auto *test = new QGroupBox(QStringLiteral("Prueba"), TabItemPreview);
    auto *testLayout = new QFormLayout(test);
    testLayout->addRow(QStringLiteral("Email de prueba"), EditEmailPrueba);
    testLayout->addRow(ButtonEnviarPrueba);
    auto *tab = new QHBoxLayout(TabItemPreview);
    tab->setContentsMargins(2, 2, 2, 2);
    tab->addWidget(rows);
    tab->addWidget(test);
    tab->addStretch();
    // Each move button maps to one PreviewMove. DataSetOpExecute ignores the click while no
    // preview data set is open.
    connect(ButtonPrimero, &QPushButton::clicked, this, [this] { DataSetOpExecute(PreviewMove::First); });
    connect(ButtonAnterior, &QPushButton::clicked, this, [this] { DataSetOpExecute(PreviewMove::Prior); });
    connect(ButtonSiguiente, &QPushButton::clicked, this, [this] { DataSetOpExecute(PreviewMove::Next); });
    connect(ButtonUltimo, &QPushButton::clicked, this, [this] { DataSetOpExecute(PreviewMove::Last); });
    connect(ButtonEnviarPrueba, &QPushButton::clicked, this, [this] { SendTestEmail(); });

    // The previewed mail: its recipient and subject above its body.
    EditPreviewPara = namedEdit(QStringLiteral("EditPreviewPara"), PanelFieldsPreview, true);
    EditPreviewAsunto = namedEdit(QStringLiteral("EditPreviewAsunto"), PanelFieldsPreview, true);
    auto *fields = new QFormLayout(PanelFieldsPreview);
    fields->addRow(QStringLiteral("Para:"), EditPreviewPara);
    fields->addRow(QStringLiteral("Asunto:"), EditPreviewAsunto);
    BrowserPreview = new QTextBrowser(PanelPreview);
    BrowserPreview->setObjectName(QStringLiteral("BrowserPreview"));
    // Links inside a merged mail are not followed by the preview browser.
    BrowserPreview->setOpenLinks(false);
    PanelPreview->layout()->addWidget(BrowserPreview);

    // The menu starts empty. FillFieldsMenu refills it each time the fields button is clicked.
    MenuFields = new QMenu(dxBarSubItemFields);
    MenuFields->setObjectName(QStringLiteral("MenuFields"));
    // The menu pops up at the button's bottom-left corner, and only when FillFieldsMenu succeeded.
    // On a bad recipient text the error has already been shown, so no menu appears.
    connect(dxBarSubItemFields, &QToolButton::clicked, this, [this] {
        if (FillFieldsMenu())
            MenuFields->popup(dxBarSubItemFields->mapToGlobal(QPoint(0, dxBarSubItemFields->height())));
    });

    // Each edit of the recipient text decides again whether the preview tab is offered.
    connect(EditPara, &QLineEdit::textChanged, this, [this] { updatePreviewTab(); });
    // Focus is watched across the whole application so that the last focused subject or body
    // editor receives the next field tag. Clicking the fields button does not overwrite that
    // target, because rememberFieldTarget records only those three editors.
    m_focusTracking = connect(qApp, &QApplication::focusChanged, this,
                              [this](QWidget *, QWidget *now) { rememberFieldTarget(now); });
}

// Puts the form into mail-merge mode. It hides the single-send button and the CC row, shows the
// campaign panel and the fields button, and then evaluates whether the preview tab is offered.
void TFormHTML::SetMassiveMode()
{
    bMassiveMode = true;
    // In plain-text mode that tab is the memo's "Inicio", which the mail still needs.
    if (!bPlainText)
        TabControlRibbon->setTabVisible(TabControlRibbon->indexOf(dxRibbon1TabHTML), false);
    PanelButtonSend->hide();
    ui->LabelCC->hide();
    ui->LayoutCC->hide();
    PanelCamp->show();
    dxBarSubItemFields->show();
    // Without this call the preview tab would keep its old visibility until the recipient text
    // next changes.
    updatePreviewTab();
}

// Offered while there is a recipient text to derive the query from.
void TFormHTML::updatePreviewTab()
{
    // Outside mail-merge mode the tab's visibility is left as it is.
    if (!bMassiveMode)
        return;
    // Whitespace counts as empty, so a recipient text of "  " hides the tab.
    const bool offered = !EditPara->text().trimmed().isEmpty();
    const int index = TabControlRibbon->indexOf(TabItemPreview);
    // If the tab about to be hidden is the current one, the ribbon first switches to the editing
    // tab so it is not left on a hidden tab.
    if (!offered && TabControlRibbon->currentWidget() == TabItemPreview)
        TabControlRibbon->setCurrentWidget(editingTab());
    TabControlRibbon->setTabVisible(index, offered);
}

// In plain-text mode dxRibbon1TabHTML holds the memo's "Inicio", so that is where editing happens;
// otherwise it is dxRibbonEditor.
QWidget *TFormHTML::editingTab() const
{
    return bPlainText ? dxRibbon1TabHTML : dxRibbonEditor;
}

// Only the subject, the memo and the HTML editor are recorded. Focus moving to any other widget,
// or to none, keeps the previous target.
void TFormHTML::rememberFieldTarget(QWidget *focused)
{
    if (focused && (focused == EditAsunto || focused == MemoHTML || focused == HtmlEditor))
        m_fieldTarget = focused;
}

// The query of the recipient text; throws MailMergeError.
QString TFormHTML::previewQuery()
{
    // A missing data module or local connection becomes a MailMergeError, so callers report it
    // like any other merge error.
    if (!DataModuleMain || !DataModuleMain->FDConnectionLocal)
        throw MailMergeError(QStringLiteral("No hay datos abiertos."));
    return mailMergeQuery(*DataModuleMain->FDConnectionLocal, EditPara->text());
}

// Returns true after rebuilding the menu with one action per field of the recipient query. Returns
// false after showing the error when the query or its field names cannot be obtained; the previous
// menu entries are then kept.
bool TFormHTML::FillFieldsMenu()
{
    QStringList names;
    try {
        const QString sql = previewQuery();
        names = mailMergeFieldNames(*DataModuleMain->FDConnectionLocal, sql);
    } catch (const MailMergeError &error) {
        showPreviewError(error.message());
        return false;
    }
    // The menu is cleared only once the names have been read successfully.
    MenuFields->clear();
    for (const QString &name : std::as_const(names))
        MenuFields->addAction(name, this, [this, name] { MenuItemFieldClick(name); });
    return true;
}

// Wraps the field name in brackets, so "Nombre" becomes "[Nombre]", and inserts it where the user
// last was. In plain-text mode every target other than the subject goes to the memo. With no
// remembered target in HTML mode, the tag goes to HtmlEditor.
void TFormHTML::MenuItemFieldClick(const QString &fieldName)
{
    const QString tag = QLatin1Char('[') + fieldName + QLatin1Char(']');
    // A null m_fieldTarget gives a null target, which falls through to the memo or the HTML editor
    // below.
    QWidget *target = m_fieldTarget ? m_fieldTarget.data() : nullptr;
    if (target == EditAsunto) {
        // Unlike the two editors below, the subject insert leaves the focus where it is.
        EditAsunto->insert(tag);
    } else if (bPlainText || target == MemoHTML) {
        MemoHTML->insertPlainText(tag);
        MemoHTML->setFocus();
    } else {
        HtmlEditor->insertPlainText(tag);
        HtmlEditor->setFocus();
    }
}

// Opens the recipient query into m_previewQuery, swaps the body and field panels for the preview
// panel and shows the first row. On any failure it shows the error, returns false and leaves the
// panels unchanged.
bool TFormHTML::OpenPreview()
{
    try {
        const QString sql = previewQuery();
        DataModuleMain->SetQuery(m_previewQuery, sql, this, nullptr, false);
        // The query is the user's: it runs through the guard, read-only and within the time limit.
        m_previewQuery->setUserSqlGuard(DataModuleMain->newUserSqlGuard());
        // The guard's refusal or the database's error is thrown here, once the query opens.
        m_previewQuery->Open();
    } catch (const MailMergeError &error) {
        showPreviewError(error.message());
        return false;
    } catch (const tarvelo::dataset::UserSqlError &error) {
        // The guard's refusal explains itself.
        if (m_previewQuery)
            m_previewQuery->Close();
        showPreviewError(error.message());
        return false;
    } catch (const std::exception &error) {
        // Closing on failure leaves the query inactive, so the move buttons and PreviewData do
        // nothing with it.
        if (m_previewQuery)
            m_previewQuery->Close();
        // The text of any other exception is read as UTF-8 and shown after "La consulta no es
        // válida:".
        showPreviewError(QStringLiteral("La consulta no es válida: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }
    // pDSPreview is set only after a successful open. The moves, PreviewData and SendTestEmail all
    // check it.
    pDSPreview = m_previewQuery;
    PanelBody->hide();
    PanelFields->hide();
    PanelPreview->show();
    // Moving to the first row before PreviewData makes the preview start at row 1.
    pDSPreview->First();
    PreviewData();
    return true;
}

// Reverses OpenPreview. With a null query it skips the Close and only shows the editing panels
// again.
void TFormHTML::ClosePreview()
{
    if (m_previewQuery)
        m_previewQuery->Close();
    // With pDSPreview cleared, the move buttons and the test mail do nothing until the next
    // OpenPreview.
    pDSPreview = nullptr;
    PanelPreview->hide();
    PanelBody->show();
    PanelFields->show();
}

// Moves the preview cursor, then redraws the merged mail and the position. Nothing happens while
// no preview data set is open.
void TFormHTML::DataSetOpExecute(PreviewMove move)
{
    if (!pDSPreview || !pDSPreview->Active())
        return;
    switch (move) {
    case PreviewMove::First:
        pDSPreview->First();
        break;
    case PreviewMove::Prior:
        pDSPreview->Prior();
        break;
    case PreviewMove::Next:
        pDSPreview->Next();
        break;
    case PreviewMove::Last:
        pDSPreview->Last();
        break;
    }
    PreviewData();
}

// Merges the current row into the subject and the body, then shows the result with the row
// position. The body comes from GetHTML in HTML mode and from the memo text in plain-text mode. An
// empty result shows the templates unmerged, an empty recipient, "Posición 0 de 0" and all four
// move buttons disabled.
void TFormHTML::PreviewData()
{
    if (!pDSPreview || !pDSPreview->Active())
        return;
    const bool html = !bPlainText;
    const QString body = html ? GetHTML() : MemoHTML->toPlainText();
    const bool hasRow = !pDSPreview->IsEmpty();
    // The subject is always merged with the html flag false; only the body passes the mode's flag.
    m_previewSubject = hasRow ? fillMergeFields(EditAsunto->text(), *pDSPreview, false) : EditAsunto->text();
    m_previewBody = hasRow ? fillMergeFields(body, *pDSPreview, html) : body;
    // The recipient comes from a column named exactly "Email". A query without that column leaves
    // "Para:" empty.
    const tarvelo::dataset::Field *email = hasRow ? pDSPreview->FindField(QStringLiteral("Email")) : nullptr;
    // The m_preview members keep the last merged mail. SendTestEmail sends these, not a fresh
    // merge.
    m_previewRecipient = email ? email->AsString() : QString();

    EditPreviewPara->setText(m_previewRecipient);
    EditPreviewAsunto->setText(m_previewSubject);
    if (html)
        BrowserPreview->setHtml(m_previewBody);
    else
        BrowserPreview->setPlainText(m_previewBody);
    // With 5 rows on row 1, Primero and Anterior are disabled and Siguiente and Último enabled; on
    // row 5 it is the reverse. RecNo counts from 1, as the comparisons with count show.
    const int count = pDSPreview->RecordCount();
    LabelPosicion->setText(QStringLiteral("Posición %1 de %2").arg(hasRow ? pDSPreview->RecNo() : 0).arg(count));
    ButtonPrimero->setEnabled(hasRow && pDSPreview->RecNo() > 1);
    ButtonAnterior->setEnabled(hasRow && pDSPreview->RecNo() > 1);
    ButtonSiguiente->setEnabled(hasRow && pDSPreview->RecNo() < count);
    ButtonUltimo->setEnabled(hasRow && pDSPreview->RecNo() < count);
}

// Sends the previewed subject and body to the typed test address, with the form's attachments
// joined by ';'. It does nothing without a preview or a data module. An empty address shows a
// message and puts the focus back in the field.
void TFormHTML::SendTestEmail()
{
    if (!pDSPreview || !DataModuleMain)
        return;
    const QString address = EditEmailPrueba->text().trimmed();
    if (address.isEmpty()) {
        showPreviewError(QStringLiteral("Escriba la dirección del email de prueba."));
        EditEmailPrueba->setFocus();
        return;
    }
    try {
        // The loading mask is shown before the send starts.
        DataModuleMain->kelLoadMask(QStringLiteral("Enviando"), true);
        DataModuleMain->SendEmailIndy(address, m_previewSubject, m_previewBody,
                                      attachmentValues().join(QLatin1Char(';')), QString(), QString());
    } catch (const std::exception &error) {
        // A send failure is shown through showFailure instead of being thrown out of the click
        // slot.
        tarvelo::ui::showFailure(error);
    }
}

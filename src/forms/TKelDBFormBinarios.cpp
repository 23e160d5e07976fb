// The record form of a document: preview, picking or dropping a file, opening the local copy, and
// the blob upload, replacement or deletion that precedes the list's save step.

#include "TKelDBFormBinarios.h"
#include "EditMode.h"
#include "TKelDBFormList.h"

#include "data/TDataModuleMain.h"
#include "platform/cloud/CloudError.h"
#include "platform/component/Component.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureMessage.h"
#include "platform/util/WallClock.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/Rectangle.h"
#include "platform/widgets/WebBrowser.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

using tarvelo::dataset::DataSet;

namespace {

using tarvelo::forms::kModeInsert;
using tarvelo::forms::kModeUpdate;
using tarvelo::forms::kModeDelete;
using tarvelo::forms::kModalResultOk;

constexpr char kFileNameProperty[] = "FileName";

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Fills a combo with the distinct values of one BINARIOS column, in the query's order.
void addDistinct(tarvelo::dataset::Query *query, const QString &column, tarvelo::widgets::ComboEdit *combo)
{
    query->Close();
    query->setSQL(QStringLiteral("SELECT DISTINCT(%1) FROM BINARIOS").arg(column));
    query->Open();
    for (query->First(); !query->Eof(); query->Next())
        combo->addItem(query->Fields(0)->AsString());
    query->Close();
}

} // namespace

TKelDBFormBinarios::TKelDBFormBinarios(QObject *owner) : TKelDBForm(owner)
{
    setObjectName(QStringLiteral("FormBinarios"));
    resize(800, 558);
    buildControls();
    tarvelo::component::ownDesignedChildren(this);
    OpenDialog = new tarvelo::component::Component(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    tarvelo::component::addComponent(this, OpenDialog);
    TimerAfterShow->setOnTimer([this] { TimerAfterShowTimer(TimerAfterShow); });
    FormCreate(this);
}

void TKelDBFormBinarios::buildControls()
{
    using namespace tarvelo::widgets;
    tarvelo::dataset::DataSource *source = BindSourceDBMaster->dataSource();
    const auto bind = [source](auto *edit, const char *field) {
        edit->setDataSource(source);
        edit->setDataField(QString::fromLatin1(field));
    };
    const auto named = [](QWidget *widget, const char *name) { widget->setObjectName(QString::fromLatin1(name)); };

    auto *top = new QHBoxLayout;
    top->addWidget(caption(QStringLiteral("Nombre:"), this));
    wwEditNombre = new DataEdit(this);
    named(wwEditNombre, "wwEditNombre");
    wwEditNombre->setFixedWidth(561);
    bind(wwEditNombre, "Nombre");
    top->addWidget(wwEditNombre);
    wwEditCodigo = new DataEdit(this);
    named(wwEditCodigo, "wwEditCodigo");
    wwEditCodigo->setReadOnly(true);
    wwEditCodigo->setEnabled(false);
    wwEditCodigo->setFocusPolicy(Qt::NoFocus);
    wwEditCodigo->setFrame(false);
    wwEditCodigo->setPlaceholderText(QStringLiteral("Id."));
    bind(wwEditCodigo, "ID_BINARIOS");
    top->addWidget(wwEditCodigo);
    ButtonCargar = new QPushButton(QStringLiteral("Cargar..."), this);
    named(ButtonCargar, "ButtonCargar");
    connect(ButtonCargar, &QPushButton::clicked, this, [this] { ButtonCargarClick(ButtonCargar); });
    top->addWidget(ButtonCargar);

    auto *second = new QHBoxLayout;
    second->addWidget(caption(QStringLiteral("Fecha:"), this));
    DateEditFecha = new DateEdit(this);
    named(DateEditFecha, "DateEditFecha");
    bind(DateEditFecha, "Fecha");
    second->addWidget(DateEditFecha);
    ButtonAbrir = new QPushButton(QStringLiteral("Ver"), this);
    named(ButtonAbrir, "ButtonAbrir");
    connect(ButtonAbrir, &QPushButton::clicked, this, [this] { ButtonAbrirClick(ButtonAbrir); });
    second->addWidget(ButtonAbrir);
    second->addStretch();

    PanelWeb = new Rectangle(this);
    named(PanelWeb, "PanelWeb");
    PanelWeb->setFillColor(Qt::white);
    PanelWeb->setMinimumSize(200, 150);
    PanelWeb->resize(769, 428);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(caption(QStringLiteral("Tipo:"), this));
    wwEditClase = new ComboEdit(this);
    named(wwEditClase, "wwEditClase");
    bind(wwEditClase, "Clase");
    bottom->addWidget(wwEditClase);
    bottom->addWidget(caption(QStringLiteral("Vinculado:"), this));
    wwEditTabla = new ComboEdit(this);
    named(wwEditTabla, "wwEditTabla");
    bind(wwEditTabla, "ID_TABLA");
    bottom->addWidget(wwEditTabla);
    bottom->addWidget(caption(QStringLiteral("Clave:"), this));
    wwEditClave = new DataEdit(this);
    named(wwEditClave, "wwEditClave");
    bind(wwEditClave, "ID_CLAVE");
    bottom->addWidget(wwEditClave);
    bottom->addStretch();
    ButtonAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    named(ButtonAceptar, "ButtonAceptar");
    setButtonModalResult(ButtonAceptar, 1);
    bottom->addWidget(ButtonAceptar);
    ButtonCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    named(ButtonCancel, "ButtonCancel");
    setButtonModalResult(ButtonCancel, 2);
    bottom->addWidget(ButtonCancel);

    auto *rows = new QVBoxLayout(this);
    rows->setObjectName(QStringLiteral("LayoutRows"));
    rows->addLayout(top);
    rows->addLayout(second);
    rows->addWidget(PanelWeb, 1);
    rows->addLayout(bottom);
}

DataSet *TKelDBFormBinarios::buffer() const
{
    return BindSourceDBMaster->dataSet();
}

QString TKelDBFormBinarios::bufferText(const QString &field) const
{
    const DataSet *set = buffer();
    const tarvelo::dataset::Field *f = set ? set->FindField(field) : nullptr;
    return f ? f->AsString() : QString();
}

QString TKelDBFormBinarios::localCopyName(const QString &sNombre)
{
    // The name comes from the user or the cloud: only its last part is used, so that the copy
    // cannot be written or opened outside the folder.
    QString name = sNombre;
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    name.remove(QChar(0));
    if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size())
        name = QStringLiteral("documento");
    const QString folder = DataModuleMain ? DataModuleMain->sPath : QString();
    return folder + QStringLiteral("temp") + QLatin1Char('/') + name;
}

QString TKelDBFormBinarios::dropZonePage()
{
    static const QString icon = QStringLiteral(
        "<svg xmlns='http://www.w3.org/2000/svg' width='240' height='240' viewBox='0 0 24 24' fill='none' "
        "stroke='#C1D3E5' stroke-width='1.2' stroke-linecap='round' stroke-linejoin='round'>"
        "<path d='M7 18a4.5 4.5 0 0 1-.6-8.96A6 6 0 0 1 18 8.5a4 4 0 0 1-.5 9.5'/>"
        "<path d='M12 20v-8M9 15l3-3 3 3'/></svg>");
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset='utf-8'><style>"
               "html,body{width:100%;height:100%;margin:0;padding:0;border:0;outline:0;}"
               "body{display:flex;flex-direction:column;align-items:center;justify-content:center;}"
               "p{font-family:Arial,Helvetica,sans-serif;font-size:20px;color:#C1D3E5;margin:0;}"
               "</style></head><body><table width='100%' height='100%'><tr><td align='center' valign='middle'>"
               "<img width='240' height='240' src='data:image/svg+xml;base64,%1'>"
               "<p>Arrastre su archivo y suelte aquí</p></td></tr></table></body></html>")
        .arg(QString::fromLatin1(icon.toUtf8().toBase64()));
}

void TKelDBFormBinarios::LoadURL(const QString &sURL)
{
    if (WebBrowser)
        WebBrowser->navigate(sURL);
}

// ---------------------------------------------------------------------------------------------
// Creation and showing

void TKelDBFormBinarios::FormCreate(QObject *Sender)
{
    TKelDBForm::FormCreate(Sender);
    WebBrowser = nullptr;
    // The choices come from the local table as it is now, before the list's first pull.
    if (TDataModuleMain *dm = DataModuleMain; dm && dm->Query) {
        addDistinct(dm->Query, QStringLiteral("ID_TABLA"), wwEditTabla);
        addDistinct(dm->Query, QStringLiteral("Clase"), wwEditClase);
    }
}

void TKelDBFormBinarios::TimerAfterShowTimer(QObject *Sender)
{
    TKelDBForm::TimerAfterShowTimer(Sender);
    TDataModuleMain *dm = DataModuleMain;

    if (!WebBrowser) {
        WebBrowser = new tarvelo::widgets::WebBrowser(this);
        WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
        // The document comes from the cloud: no script, no network, no file but its own.
        WebBrowser->setConfined(true);
        connect(WebBrowser, &tarvelo::widgets::WebBrowser::navigateComplete, this,
                [this](bool dropped) { FNCWebBrowserNavigateComplete(WebBrowser, dropped); });
        if (auto *rows = qobject_cast<QVBoxLayout *>(layout()))
            delete rows->replaceWidget(PanelWeb, WebBrowser);
        WebBrowser->setGeometry(PanelWeb->geometry());
        WebBrowser->show();
        PanelWeb->hide();
    }

    ButtonAbrir->setEnabled(false);
    tarvelo::component::setTag(OpenDialog, 0);
    const QString documento = bufferText(QStringLiteral("Documento"));
    sOldBlobId = documento;
    if (!dm)
        return;
    dm->kelLoadMask(QString(), true);

    const QString local = localCopyName(bufferText(QStringLiteral("Nombre")));
    // No name, no blob: nothing to ask the service for. One download serves both the choice of
    // the page and the preview.
    QString refusal;
    bool fetched = false;
    try {
        fetched = !documento.isEmpty() && !dm->DownloadBlob(documento, local, &refusal).isEmpty();
    } catch (const std::exception &error) {
        // The preview must not go on showing the document this form showed last; the form
        // stays open for the record's other fields.
        WebBrowser->loadHtml(dropZonePage());
        tarvelo::ui::showFailure(error, QStringLiteral("No se pudo traer el documento de la nube para verlo."));
        return;
    }
    if (!fetched) {
        WebBrowser->loadHtml(dropZonePage());
        if (!refusal.isEmpty())
            tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Warning, refusal, tarvelo::ui::Button::Ok);
        return;
    }
    LoadURL(local);
    ButtonAbrir->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// The preview and the buttons

void TKelDBFormBinarios::FNCWebBrowserNavigateComplete(QObject *Sender, bool dropped)
{
    // The form's own navigations (the downloaded copy, a file from "Cargar...") are not new
    // content: only a dropped file is.
    if (!dropped)
        return;
    WebBrowserDidFinishLoad(Sender);
}

void TKelDBFormBinarios::WebBrowserDidFinishLoad(QObject *)
{
    if (!WebBrowser)
        return;
    const QString address = WebBrowser->currentAddress();
    if (address == tarvelo::widgets::WebBrowser::kBlankAddress)
        return;
    tarvelo::component::setTag(OpenDialog, 1);
    OpenDialog->setProperty(kFileNameProperty, address);
}

void TKelDBFormBinarios::ButtonCargarClick(QObject *)
{
    const QString file = tarvelo::ui::dialogs().openFileName(QString(), QString(), QString());
    if (file.isEmpty())
        return;
    DataSet *set = buffer();
    if (set) {
        if (set->State() == DataSet::DataSetState::Browse)
            set->Edit();
        set->FieldByName(QStringLiteral("Nombre"))->setAsString(QFileInfo(file).fileName());
        set->FieldByName(QStringLiteral("Fecha"))->setAsDateTime(tarvelo::util::wallClock(QDate::currentDate()));
    }
    OpenDialog->setProperty(kFileNameProperty, file);
    tarvelo::component::setTag(OpenDialog, 1);
    LoadURL(file);
}

void TKelDBFormBinarios::ButtonAbrirClick(QObject *)
{
    if (DataModuleMain)
        DataModuleMain->OpenShellFile(localCopyName(bufferText(QStringLiteral("Nombre"))));
}

// ---------------------------------------------------------------------------------------------
// Closing
//
// A blob changes only in step with the row that names it: a new file is uploaded before the row
// is saved (the row must name it), and a blob that the row stops naming (the old content of a
// replaced file, the content of a deleted document) is deleted only once the cloud took the row.
// An upload whose row was refused waits, named by no row, for the next try; it is deleted again
// when the user gives the edit up.

void TKelDBFormBinarios::FormClose(QObject *Sender)
{
    m_uploadRefused = false;
    const int mode = tarvelo::component::tag(this);
    const bool ok = ModalResult() == kModalResultOk;
    // A read-only account sends nothing: the save step tells the user so.
    if (ok && (mode == kModeInsert || mode == kModeUpdate) && tarvelo::component::tag(OpenDialog) == 1
        && DataModuleMain && !DataModuleMain->isReadOnlyAccount()) {
        if (const QString failure = uploadChosenFile(); !failure.isEmpty()) {
            m_uploadRefused = true;
            tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Error, failure, tarvelo::ui::Button::Ok);
            return;
        }
    }
    // Also when the save step fails half way (the cloud took the row, the local write did not):
    // the blobs follow what the cloud holds.
    const auto settle = qScopeGuard([&] {
        if (!closeRefused())
            settleBlobs(mode, ok);
    });
    TKelDBForm::FormClose(Sender);
}

void TKelDBFormBinarios::settleBlobs(int mode, bool ok)
{
    const TKelDBFormList *list = ownerList();
    if (!ok || !list || !list->SaveAccepted()) {
        discardPendingUpload();
        return;
    }
    const bool replaced = !m_pendingBlob.isEmpty();
    m_pendingBlob.clear();
    m_pendingFile.clear();
    if ((mode == kModeUpdate && replaced) || mode == kModeDelete)
        deleteBlobQuietly(sOldBlobId);
}

bool TKelDBFormBinarios::closeRefused() const
{
    return m_uploadRefused || TKelDBForm::closeRefused();
}

QString TKelDBFormBinarios::uploadChosenFile()
{
    const QString file = OpenDialog->property(kFileNameProperty).toString();
    // The same file as a try the cloud refused is stored already, unless it changed on disk
    // since. Its stamp is taken before it is read: a change during the upload is seen next time.
    const FileStamp stamp = stampOf(file);
    if (m_pendingBlob.isEmpty() || m_pendingFile != file || m_pendingStamp != stamp) {
        const QString refused = QStringLiteral("No se pudo subir el archivo a la nube; el documento no se ha guardado.");
        QString uploaded;
        try {
            uploaded = DataModuleMain->UploadBlob(file);
        } catch (const tarvelo::cloud::CloudError &error) {
            return refused + u' ' + error.message(); // the cause: no connection, a time-out
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what()); // the file could not be read
        }
        if (uploaded.isEmpty())
            return refused;
        discardPendingUpload();
        m_pendingBlob = uploaded;
        m_pendingFile = file;
        m_pendingStamp = stamp;
    }
    DataSet *set = buffer();
    if (set->State() == DataSet::DataSetState::Browse)
        set->Edit();
    set->FieldByName(QStringLiteral("Documento"))->setAsString(m_pendingBlob);
    return {};
}

TKelDBFormBinarios::FileStamp TKelDBFormBinarios::stampOf(const QString &file)
{
    const QFileInfo info(file);
    return {info.size(), info.lastModified()};
}

void TKelDBFormBinarios::discardPendingUpload()
{
    deleteBlobQuietly(m_pendingBlob);
    m_pendingBlob.clear();
    m_pendingFile.clear();
    m_pendingStamp = {};
}

void TKelDBFormBinarios::deleteBlobQuietly(const QString &blob)
{
    if (blob.isEmpty() || !DataModuleMain)
        return;
    // The row is settled by now; a blob the service cannot delete only takes up room.
    try {
        DataModuleMain->DeleteBlob(blob);
    } catch (const std::exception &) {
    }
}

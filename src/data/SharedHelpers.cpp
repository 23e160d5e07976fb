// The data module's small shared operations: screen scale, pattern replacement, the report and
// SQL-inspection entries, query set-up, the shell, the busy cursor, pictures from blob fields,
// cfg.ini access, copying a record between data sets and saving a text file.

#include "TDataModuleMain.h"

#include "ShellHooks.h"

#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Platform.h"
#include "platform/util/IniFile.h"
#include "platform/util/WholeFile.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>
#include <QUrl>

using tarvelo::ui::Platform;
using tarvelo::ui::ScreenCursor;

float TDataModuleMain::GetScreenScale() const
{
    return float(Platform::screenScale());
}

// Every match of the pattern is replaced where its text first occurs in the result so far,
// letters compared without regard to case. Empty matches are passed over: they would insert the
// new value in front of the text again and again.
QString TDataModuleMain::RemoveTag(const QString &sText, const QString &sToken, const QString &sNewValue)
{
    QString result = sText;
    const QRegularExpression pattern(sToken, QRegularExpression::CaseInsensitiveOption);
    if (!pattern.isValid())
        return result;
    for (auto it = pattern.globalMatch(sText); it.hasNext();) {
        const QString matched = it.next().captured();
        if (matched.isEmpty())
            continue;
        const qsizetype at = result.indexOf(matched, 0, Qt::CaseInsensitive);
        if (at >= 0)
            result.replace(at, matched.size(), sNewValue);
    }
    return result;
}

QString TDataModuleMain::kelPreview(const QString &sReportFile, bool bExport, const QString &sExportFile,
                                    const QString &sFilter, bool bPreview, int nQueries,
                                    const QList<QObject *> &pQueries, bool bPrintDialog)
{
    if (m_shellHooks)
        m_shellHooks->previewReport(QApplication::activeWindow(), sReportFile, bExport, sExportFile,
                                    sFilter, bPreview, nQueries, pQueries, bPrintDialog);
    return QString();
}

void TDataModuleMain::kelDebugQuery(QObject *DS)
{
    if (m_shellHooks)
        m_shellHooks->debugQuery(DS);
}

std::shared_ptr<tarvelo::dataset::UserSqlGuard>
TDataModuleMain::newUserSqlGuard(tarvelo::dataset::Database *database) const
{
    return std::make_shared<tarvelo::dataset::UserSqlGuard>(database ? *database : *FDConnectionLocal,
                                                            m_userSqlLimits);
}

// A query made here is owned by pParent and works on the local database; an existing one keeps
// its owner and connection and only gets the new text and cached-updates mode. It is not opened.
void TDataModuleMain::SetQuery(tarvelo::dataset::Query *&Query, const QString &sSQL, QObject *pParent,
                               tarvelo::dataset::DataSource * /*DS*/, bool bCached)
{
    if (!Query) {
        Query = new tarvelo::dataset::Query(FDConnectionLocal, pParent);
        tarvelo::component::addComponent(pParent, Query);
    }
    Query->setCachedUpdates(bCached);
    Query->setSQL(sSQL);
}

namespace {

// What the desktop was handed for `filename`, as the user knows it (a local file by its path).
QString shownTarget(const QUrl &url, const QString &filename)
{
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : filename;
}

// Why the desktop refused to open `url`, for the end of a Spanish sentence.
QString refusalReason(const QUrl &url)
{
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return QStringLiteral("no existe.");
    if (url.isLocalFile())
        return QStringLiteral("el sistema no tiene ningún programa asociado a este tipo de archivo.");
    return QStringLiteral("el sistema no tiene ningún programa para abrirlo.");
}

} // namespace

void TDataModuleMain::OpenShellFile(const QString &filename)
{
    // When the desktop could not open it: what could not be opened, and why when it can be told.
    Platform::openDocument(filename, this, [filename] {
        const QUrl url = Platform::urlForDocument(filename);
        const QString text = url.isLocalFile()
            ? QStringLiteral("No se puede abrir el archivo «%1»: %2").arg(shownTarget(url, filename), refusalReason(url))
            : QStringLiteral("No se puede abrir «%1»: %2").arg(filename, refusalReason(url));
        tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Error, text, tarvelo::ui::Button::Ok);
    });
}

// The file is there whatever the desktop says: the message leads with that, so that it does not
// read as a failed save.
void TDataModuleMain::OpenSavedFile(const QString &filename)
{
    Platform::openDocument(filename, this, [filename] {
        const QUrl url = Platform::urlForDocument(filename);
        const QString text = QStringLiteral("El archivo se ha guardado en «%1».\nNo se puede abrir: %2")
                                 .arg(shownTarget(url, filename), refusalReason(url));
        tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Information, text, tarvelo::ui::Button::Ok);
    });
}

void TDataModuleMain::ShellCmd(const QString &) {}

QString TDataModuleMain::kelLocalize(const QString &sText, const QString &)
{
    return sText;
}

void TDataModuleMain::kelOnIdle()
{
    if (bLoading || Platform::screenCursor() != ScreenCursor::Default)
        Platform::setScreenCursor(ScreenCursor::Default);
    bLoading = false;
}

// The hourglass shown before long work stays until the event loop is idle again; hiding it only
// restores the cursor.
void TDataModuleMain::kelLoadMask(const QString &, bool bShow)
{
    if (!bShow) {
        Platform::setScreenCursor(ScreenCursor::Default);
        return;
    }
    if (bLoading)
        return;
    bLoading = true;
    Platform::setScreenCursor(ScreenCursor::Busy);
}

void TDataModuleMain::SetAnimation(bool) {}

void TDataModuleMain::kelBlob2Canvas(tarvelo::dataset::Field *Blob, QLabel *Img)
{
    if (!Blob || Blob->IsNull())
        return;
    QPixmap picture;
    if (!picture.loadFromData(Blob->AsBytes()))
        throw std::runtime_error(QStringLiteral("La imagen del campo %1 no se puede leer.")
                                     .arg(Blob->FieldName())
                                     .toStdString());
    Img->setPixmap(picture);
    Img->setVisible(true);
}

QString TDataModuleMain::ReadIniFile(const QString &sSection, const QString &sKey, const QString &sDefault)
{
    return tarvelo::util::IniFile(sPath + QStringLiteral("cfg.ini")).value(sSection, sKey, sDefault);
}

void TDataModuleMain::WriteIniFile(const QString &sSection, const QString &sKey, const QString &sValue)
{
    tarvelo::util::IniFile ini(sPath + QStringLiteral("cfg.ini"));
    ini.setValue(sSection, sKey, sValue);
    if (!ini.save())
        tarvelo::util::throwFileFailure(QStringLiteral("No se puede guardar %1.").arg(ini.path()), ini.errorString());
}

void TDataModuleMain::kelUpdateDatabase()
{
    Configuracion->Close();
    Configuracion->Open();
    Configuracion->Edit();
    Configuracion->Post();
}

void TDataModuleMain::FillInDataSet(tarvelo::dataset::DataSet *pO, tarvelo::dataset::DataSet *pD,
                                    const QString &sFieldIgnore)
{
    using tarvelo::component::Kind;
    for (int i = 0; i < pD->FieldCount(); ++i) {
        tarvelo::dataset::Field *target = pD->Fields(i);
        const QString name = target->FieldName();
        tarvelo::dataset::Field *origin = pO->FindField(name);
        if (!origin || sFieldIgnore.contains(name))
            continue;
        const QString kind = target->className();
        if (kind == QLatin1String(tarvelo::component::kindClassName(Kind::AutoIncField))
            || kind == QLatin1String(tarvelo::component::kindClassName(Kind::FDAutoIncField)))
            continue;
        target->setValue(origin->Value());
    }
}

// Lines end with CR LF and the text goes out in the system's 8-bit encoding, as the files the
// other desktop tools read. CR LF, a lone LF and a lone CR each end a line.
void TDataModuleMain::kelSaveFile(const QString &sFileName, const QString &sText)
{
    QString text = sText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString out;
    for (const QString &line : lines)
        out += line + QLatin1String("\r\n");

    QStringEncoder encoder(QStringConverter::System);
    const QByteArray bytes = encoder.encode(out);
    QSaveFile file(sFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !tarvelo::util::commitWhole(file))
        tarvelo::util::throwFileFailure(QStringLiteral("No se puede guardar %1.").arg(sFileName), file.errorString());
}

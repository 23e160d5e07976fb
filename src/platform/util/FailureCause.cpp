/*
 * Sorts a library's failure into one of the causes a user can act on and words that cause in
 * Spanish. failureCause tries the numeric code of the failure's source first; when that gives
 * Other, it matches the text against libcurl's, SQLite's and the system's own wording for the same
 * causes. failureCauseSentence and withFailureCause turn a cause into a sentence, and
 * throwFileFailure combines both into a DetailedFailure for file errors.
 */
#include "FailureCause.h"

#include <QtGlobal>

#include <cerrno>
#include <curl/curl.h>
#include <initializer_list>
#include <sqlite3.h>

namespace tarvelo::util {

namespace {

FailureCause causeOfCurlCode(int code)
{
    switch (CURLcode(code)) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return FailureCause::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
        return FailureCause::TimedOut;
    default:
        return FailureCause::Other;
    }
}

FailureCause causeOfSqliteCode(int code)
{
    // Masking keeps the primary result code, so an extended code such as SQLITE_READONLY_DBMOVED
    // is read as SQLITE_READONLY.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return FailureCause::DiskFull;
    case SQLITE_READONLY:
        return FailureCause::ReadOnly;
    case SQLITE_PERM:
        return FailureCause::PermissionDenied;
    default:
        return FailureCause::Other;
    }
}

FailureCause causeOfErrno(int code)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return FailureCause::DiskFull;
    case EROFS:
        return FailureCause::ReadOnly;
    case EACCES:
    case EPERM:
        return FailureCause::PermissionDenied;
    case ETIMEDOUT:
        return FailureCause::TimedOut;
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
        return FailureCause::NoConnection;
    default:
        return FailureCause::Other;
    }
}

bool containsAny(const QString &text, std::initializer_list<QString> parts)
{
    // Empty parts are skipped because every text contains the empty string, so one would make any
    // failure match.
    for (const QString &part : parts)
        if (!part.isEmpty() && text.contains(part, Qt::CaseInsensitive))
            return true;
    return false;
}

// The system's words for an errno value, as Qt's file classes put them in errorString().
QString systemText(int code)
{
    return qt_error_string(code);
}

QString curlText(CURLcode code)
{
    return QString::fromUtf8(curl_easy_strerror(code));
}

QString sqliteText(int code)
{
    return QString::fromUtf8(sqlite3_errstr(code));
}

// Time-outs first: libcurl's text of a connection that timed out also says it tried to connect.
FailureCause causeOfText(const QString &text)
{
    if (text.isEmpty())
        return FailureCause::Other;
    // Each cause is matched against the texts the libraries and the system give for it, plus fixed
    // English phrases, so text produced in English still matches when the system's words are in
    // another language.
    if (containsAny(text, {curlText(CURLE_OPERATION_TIMEDOUT), QStringLiteral("timed out"), systemText(ETIMEDOUT)}))
        return FailureCause::TimedOut;
    if (containsAny(text, {sqliteText(SQLITE_FULL), systemText(ENOSPC), systemText(EDQUOT),
                           QStringLiteral("No space left on device")}))
        return FailureCause::DiskFull;
    if (containsAny(text, {systemText(EROFS), sqliteText(SQLITE_READONLY), QStringLiteral("Read-only file system")}))
        return FailureCause::ReadOnly;
    if (containsAny(text, {systemText(EACCES), systemText(EPERM), sqliteText(SQLITE_PERM),
                           QStringLiteral("Permission denied")}))
        return FailureCause::PermissionDenied;
    if (containsAny(text, {curlText(CURLE_COULDNT_CONNECT), curlText(CURLE_COULDNT_RESOLVE_HOST),
                           QStringLiteral("Failed to connect to"), QStringLiteral("Could not resolve host"),
                           systemText(ECONNREFUSED)}))
        return FailureCause::NoConnection;
    return FailureCause::Other;
}

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

FailureCause failureCause(const LibraryFailure &failure)
{
    FailureCause cause = FailureCause::Other;
    // A code of 0 carries no number, so only the text decides; the Text source likewise keeps
    // Other and falls through to the text.
    if (failure.code != 0) {
        switch (failure.source) {
        case LibraryFailure::Source::Curl:
            cause = causeOfCurlCode(failure.code);
            break;
        case LibraryFailure::Source::Sqlite:
            cause = causeOfSqliteCode(failure.code);
            break;
        case LibraryFailure::Source::System:
            cause = causeOfErrno(failure.code);
            break;
        case LibraryFailure::Source::Text:
            break;
        }
    }
    // A code that names no usual cause may come with a text that does: SQLite reports a file it
    // could not create with its own code and the system's words.
    return cause != FailureCause::Other ? cause : causeOfText(failure.text);
}

QString failureCauseSentence(FailureCause cause, const QString &service)
{
    switch (cause) {
    case FailureCause::NoConnection:
        // The service stands in the middle of the sentence here, so it stays as given: with none
        // named the result is "No hay conexión con el servidor."
        return QStringLiteral("No hay conexión con %1.").arg(service.isEmpty() ? QStringLiteral("el servidor") : service);
    case FailureCause::TimedOut:
        // Here the service opens the sentence, so its first letter is raised: "la nube" gives "La
        // nube no respondió a tiempo."
        return capitalised(service.isEmpty() ? QStringLiteral("el servidor") : service)
            + QStringLiteral(" no respondió a tiempo.");
    case FailureCause::DiskFull:
        return QStringLiteral("El disco está lleno.");
    case FailureCause::ReadOnly:
        return QStringLiteral("La carpeta es de sólo lectura.");
    case FailureCause::PermissionDenied:
        return QStringLiteral("No tiene permiso de acceso a la carpeta o al archivo.");
    case FailureCause::Other:
        break;
    }
    return {};
}

QString withFailureCause(const QString &lead, FailureCause cause, const QString &service)
{
    const QString sentence = failureCauseSentence(cause, service);
    // Joins with a single space only when both parts exist: "No se pudo guardar." with DiskFull
    // gives "No se pudo guardar. El disco está lleno.", while Other returns the lead unchanged.
    if (lead.isEmpty() || sentence.isEmpty())
        return lead + sentence;
    return lead + QLatin1Char(' ') + sentence;
}

// what() holds the message as UTF-8, which message() decodes again, so the accented Spanish text
// comes back intact.
DetailedFailure::DetailedFailure(const QString &message, QString detail, FailureCause cause)
    : std::runtime_error(message.toStdString()), m_detail(std::move(detail)), m_cause(cause)
{
}

void throwFileFailure(const QString &lead, const QString &systemText)
{
    // The Text source with code 0 makes the cause rest on the wording of systemText alone.
    const FailureCause cause = failureCause({LibraryFailure::Source::Text, 0, systemText});
    throw DetailedFailure(withFailureCause(lead, cause), systemText, cause);
}

} // namespace tarvelo::util

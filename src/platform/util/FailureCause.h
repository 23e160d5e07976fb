#pragma once

#include <QString>

#include <stdexcept>

namespace tarvelo::util {

// The usual reasons an operation on the network or the disk fails, the ones a user can act on.
enum class FailureCause {
    Other,            // anything else: the caller's own sentence says what failed
    NoConnection,     // the server cannot be reached (refused, name not found, network down)
    TimedOut,         // the server did not answer within the time limit
    DiskFull,         // no room left on the disk (or the user's quota)
    ReadOnly,         // the folder or disk is read-only
    PermissionDenied, // the user may not read or write there
};

// What a library said about a failure. `code` is the library's own number when there is one
// (a CURLcode, an SQLite result code, primary or extended, or an errno value); 0 means that
// only the text is known.
struct LibraryFailure {
    enum class Source { Curl, Sqlite, System, Text };
    Source source = Source::Text;
    int code = 0;
    QString text;
};

// The one place that decides which of the usual causes a library's failure is. A code decides
// where it names one; otherwise the text does: libcurl's and SQLite's fixed English texts, and
// the system's text for an errno value as strerror or Qt's file classes give it, in English or
// in the language of the moment. Anything not recognised is Other.
FailureCause failureCause(const LibraryFailure &failure);

// The Spanish sentence that tells `cause` to the user, ending with a full stop. `service` names
// what could not be reached ("la nube (127.0.0.1:10002)", "el servidor de correo «smtp.x.es»");
// it is used by NoConnection and TimedOut only. Other gives the empty text.
QString failureCauseSentence(FailureCause cause, const QString &service = {});

// `lead` (a Spanish sentence saying what failed, ending with a full stop, or empty) followed by
// the sentence of `cause`.
QString withFailureCause(const QString &lead, FailureCause cause, const QString &service = {});

// A failure told to the user: what() is a Spanish text without the library's words, which are
// kept apart in detail() (shown only on request) together with the cause they were read as.
class DetailedFailure : public std::runtime_error {
public:
    explicit DetailedFailure(const QString &message, QString detail = {},
                             FailureCause cause = FailureCause::Other);

    QString message() const { return QString::fromUtf8(what()); }
    const QString &detail() const { return m_detail; }
    FailureCause cause() const { return m_cause; }

private:
    QString m_detail;
    FailureCause m_cause;
};

// Throws a DetailedFailure for a file that could not be read or written: `lead` (a Spanish
// sentence naming the file) with the cause read from `systemText` (a QFileDevice's
// errorString(), or the like), which becomes the detail.
[[noreturn]] void throwFileFailure(const QString &lead, const QString &systemText);

} // namespace tarvelo::util

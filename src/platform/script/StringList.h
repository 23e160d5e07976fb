#pragma once

#include "platform/component/Tags.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace tarvelo::script {

// The text list ("TStringList"): lines of text, for scripts and for the script requests that
// forms send to a list form (a routine name and its argument, one per line).
//
// Text is every line followed by CR LF; setting it splits at CR LF, LF or CR (a last line break
// adds no empty line). Strings, Put, Insert and Delete throw std::out_of_range for an index
// outside 0..Count-1 (0..Count for Insert); called from a script that becomes a script error.
// Values/Names read "Name=Value" lines.
class StringList : public QObject {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TStringList")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QString CommaText READ CommaText)

public:
    Q_INVOKABLE explicit StringList(QObject *owner = nullptr);
    explicit StringList(const QStringList &lines, QObject *owner = nullptr);

    const QStringList &lines() const { return m_lines; }

    int Count() const { return int(m_lines.size()); }
    QString Text() const;
    void setText(const QString &text);
    QString CommaText() const;

    Q_INVOKABLE QString ClassName() const { return QStringLiteral("TStringList"); }
    Q_INVOKABLE int Add(const QString &line);
    Q_INVOKABLE void Insert(int index, const QString &line);
    Q_INVOKABLE void Delete(int index);
    Q_INVOKABLE void Clear();
    Q_INVOKABLE QString Strings(int index) const;
    Q_INVOKABLE void Put(int index, const QString &line);
    Q_INVOKABLE int IndexOf(const QString &line) const; // exact; -1 when absent
    // The value of the first "name=..." line (name compared without regard to case); "" when none.
    Q_INVOKABLE QString Values(const QString &name) const;
    // The name part of line `index` ("" when it holds no "=").
    Q_INVOKABLE QString Names(int index) const;

private:
    void checkIndex(int index, int limit) const;

    QStringList m_lines;
};

} // namespace tarvelo::script

#pragma once

#include <QString>
#include <QStringList>

// The settings texts the system keeps in components (a combo's lookup text, a search button's
// text, a field definition's layout keys): entries "name=value" separated by commas. Only the
// comma separates (blanks belong to the entries); an entry that begins with a double quote runs
// to the closing quote, may hold commas, and writes a double quote inside it twice; text after
// the closing quote and before the next comma is an entry of its own; a final comma adds an
// empty entry.
class NameValueList {
public:
    NameValueList() = default;
    explicit NameValueList(const QString &text);

    const QStringList &entries() const { return m_entries; }

    // The text after the first "=" of the first entry whose name (the text before it) equals
    // `name` without regard to case; empty when there is none.
    QString value(const QString &name) const;

private:
    QStringList m_entries;
};

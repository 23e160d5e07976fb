#pragma once

#include "platform/component/Tags.h"

#include <QObject>
#include <QStringList>

namespace tarvelo::widgets {

// A text list ("TStringList"): lines of text. The system hands script requests around as one
// (two lines: routine and argument) and tells them apart from other senders by that class name.
class StringList : public QObject {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TStringList")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(int Count READ count)

public:
    explicit StringList(QObject *parent = nullptr);
    explicit StringList(QStringList lines, QObject *parent = nullptr);

    const QStringList &lines() const { return m_lines; }
    void setLines(const QStringList &lines) { m_lines = lines; }
    int count() const { return int(m_lines.size()); }

    // The lines, each followed by CR LF.
    QString text() const;
    // Splits at CR LF, LF or CR; a final line break adds no empty line.
    void setText(const QString &text);

    Q_INVOKABLE void Add(const QString &line) { m_lines.append(line); }
    Q_INVOKABLE void Clear() { m_lines.clear(); }
    // Empty text for an index out of range.
    Q_INVOKABLE QString Strings(int index) const { return m_lines.value(index); }

private:
    QStringList m_lines;
};

} // namespace tarvelo::widgets

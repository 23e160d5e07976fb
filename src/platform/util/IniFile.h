#pragma once

#include <QList>
#include <QString>
#include <QStringConverter>

namespace tarvelo::util {

// A Windows-style settings file ("[Section]" lines and "Key=Value" lines), read and written the
// way the desktop settings files of the system expect: section and key names compared without
// regard to case, values kept exactly as written (no quoting or escaping), sections and keys kept
// in their order, comment and foreign lines left untouched on save.
class IniFile {
public:
    enum class Encoding { Utf8, Utf16LE };

    // Reads `path`. A missing file reads as empty. A file that starts with a byte-order mark is
    // read in that encoding; otherwise as UTF-8. Returns false only when the file exists but
    // cannot be read (ok == false); the object is then empty.
    explicit IniFile(QString path);
    bool readOk() const { return m_readOk; }
    // False when the bytes are not valid text in the encoding they were read in (a UTF-16 file cut
    // at an odd byte, bytes that are no UTF-8); what could be decoded is kept all the same.
    bool wellFormed() const { return m_wellFormed; }

    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;
    bool contains(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    // Removes the section (every section of that name) with all its keys.
    void removeSection(const QString &section);
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Writes the whole file atomically (a temporary file renamed over the old one), with CR LF
    // line ends, readable by its owner only; Utf16LE writes the signature FF FE first. Returns
    // false and sets errorString() when the file cannot be written.
    bool save(Encoding encoding = Encoding::Utf8);
    QString errorString() const { return m_error; }
    const QString &path() const { return m_path; }

private:
    struct Line {
        QString text;      // the line as read, for lines that are neither section nor key
        QString key;       // key name as written; empty for other lines
        QString value;
    };
    struct Section {
        QString name;      // empty for lines before the first section
        QList<Line> lines;
    };
    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    void parse(const QString &text);

    QString m_path;
    QList<Section> m_sections;
    bool m_readOk = true;
    bool m_wellFormed = true;
    QString m_error;
};

} // namespace tarvelo::util

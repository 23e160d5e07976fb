// The Windows-style settings file: encodings on read and write, sections kept, removed and
// compared without regard to case, and files that cannot be decoded cleanly.

#include "platform/util/IniFile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using tarvelo::util::IniFile;

namespace {

// An empty array when the file cannot be opened.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY in a void helper fails the running test and returns early; the file is closed, and its
// bytes flushed, when it goes out of scope.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// UTF-16 little-endian bytes of the text, with the FF FE byte-order mark in front only when
// signature is set.
QByteArray utf16le(const QString &text, bool signature)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return (signature ? QByteArray("\xFF\xFE") : QByteArray()) + QByteArray(encoder.encode(text));
}

// Every group and other permission bit, used to check that a saved file grants none of them.
const QFileDevice::Permissions kGroupAndOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                 | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                 | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void utf16RoundTripKeepsOtherSections()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("layout.ini"));
        // Written as UTF-8 with CRLF lines and a comment before the first section, so the round
        // trip shows what is kept.
        writeAll(path, QByteArray("; comentario\r\n[Otra]\r\nClave=Año\r\n[Form.Grid.0]\r\nWidth=80\r\n"));
        // The file is made readable by group and others first, so the check after saving shows
        // that those bits are removed.
        QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        {
            IniFile ini(path);
            QVERIFY(ini.readOk());
            QVERIFY(ini.wellFormed());
            // A lowercase section and an uppercase key still find the value.
            QCOMPARE(ini.value(QStringLiteral("otra"), QStringLiteral("CLAVE")), QStringLiteral("Año"));
            // Removing by a name in other case drops [Form.Grid.0] and its Width line.
            ini.removeSection(QStringLiteral("form.grid.0"));
            ini.setValue(QStringLiteral("Form.Grid.0"), QStringLiteral("FieldName"), QStringLiteral("Nombre"));
            // The IniFile goes out of scope right after saving, before the bytes are read back.
            QVERIFY(ini.save(IniFile::Encoding::Utf16LE));
        }
        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.startsWith("\xFF\xFE"));
        // Byte for byte: the comment line and the other section survive unchanged, CRLF is kept,
        // the re-added section holds only the new key, and the whole file is UTF-16LE behind its
        // mark.
        QCOMPARE(bytes, utf16le(QStringLiteral("; comentario\r\n[Otra]\r\nClave=Año\r\n[Form.Grid.0]\r\nFieldName=Nombre\r\n"), true));
        // Settings can hold a remembered login: a file that was readable by all becomes the
        // owner's alone when it is written.
        QCOMPARE(QFile::permissions(path) & kGroupAndOthers, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(path).testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // Read back from the UTF-16 file it has just written.
        IniFile again(path);
        QCOMPARE(again.keys(QStringLiteral("Form.Grid.0")), QStringList{QStringLiteral("FieldName")});
        QCOMPARE(again.value(QStringLiteral("Otra"), QStringLiteral("Clave")), QStringLiteral("Año"));
    }

    void badBytesAreReported_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("wellFormed");
        const QByteArray good = utf16le(QStringLiteral("[S]\r\nK=v\r\n"), true);
        QTest::newRow("utf-16 with signature") << good << true;
        // Dropping the last byte leaves an odd length, which cannot be decoded as UTF-16.
        QTest::newRow("utf-16 cut at an odd byte") << good.left(good.size() - 1) << false;
        QTest::newRow("utf-8") << QByteArray("[S]\r\nK=ñ\r\n") << true;
        // A lone 0xF1 byte is not valid UTF-8, so the file reads but is not well formed.
        QTest::newRow("latin-1 read as utf-8") << QByteArray("[S]\r\nK=\xF1\r\n") << false;
        // An empty file counts as well formed.
        QTest::newRow("empty") << QByteArray() << true;
    }

    void badBytesAreReported()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, wellFormed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.ini"));
        writeAll(path, bytes);
        const IniFile ini(path);
        // readOk stays true even for bytes that do not decode; wellFormed is what tells the two
        // apart.
        QVERIFY(ini.readOk());
        QCOMPARE(ini.wellFormed(), wellFormed);
    }

    void utf16WithoutSignatureFindsNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.ini"));
        // Without the FF FE mark the UTF-16 bytes are not recognised as UTF-16, so the lookup
        // finds nothing.
        writeAll(path, utf16le(QStringLiteral("[S]\r\nK=v\r\n"), false));
        const IniFile ini(path);
        QCOMPARE(ini.value(QStringLiteral("S"), QStringLiteral("K")), QString());
    }

    void missingFileAndUnwritableFolder()
    {
        // A folder under /proc that cannot be created: reading a missing file counts as success
        // with no sections.
        IniFile missing(QStringLiteral("/proc/tarvelo-no-such/layout.ini"));
        QVERIFY(missing.readOk());
        QVERIFY(missing.sections().isEmpty());
        missing.setValue(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
        // Saving fails there, and errorString() then holds the reason.
        QVERIFY(!missing.save(IniFile::Encoding::Utf16LE));
        QVERIFY(!missing.errorString().isEmpty());
    }
};

// No GUI is needed, so only a core application object is built.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"

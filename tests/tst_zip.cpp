// The zip archives that carry the local database: one deflated entry, and an extraction that
// never writes outside its folder whatever the archive's entries are called.

#include "support/FileModes.h"

#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <zip.h>

using namespace tarvelo::zip;
using tarvelo::test::unixMode;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct RawEntry {
    QByteArray name;
    QByteArray content;
    mode_t mode = S_IFREG | 0644; // 0: no Unix attributes at all
};

// An archive written entry by entry, with whatever names and modes a hostile maker would use.
void writeRawArchive(const QString &path, const QList<RawEntry> &entries)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    QVERIFY(archive);
    for (const RawEntry &entry : entries) {
        const bool folder = entry.name.endsWith('/');
        zip_int64_t index = -1;
        if (folder) {
            index = zip_dir_add(archive, entry.name.constData(), ZIP_FL_ENC_RAW);
        } else {
            // libzip keeps the buffer until the archive is closed.
            auto *copy = static_cast<char *>(malloc(size_t(std::max<qsizetype>(entry.content.size(), 1))));
            memcpy(copy, entry.content.constData(), size_t(entry.content.size()));
            zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(entry.content.size()), 1);
            index = zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_RAW);
        }
        QVERIFY2(index >= 0, entry.name.constData());
        if (entry.mode)
            QCOMPARE(zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                      zip_uint32_t(entry.mode) << 16),
                     0);
        else
            QCOMPARE(zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_DOS, 0), 0);
    }
    QCOMPARE(zip_close(archive), 0);
}

// Every regular file under `folder`, relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    const QDir root(folder);
    const QStringList all = root.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : all)
        files << name;
    for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!QFileInfo(root.filePath(sub)).isSymLink())
            for (const QString &name : filesUnder(root.filePath(sub)))
                files << sub + QLatin1Char('/') + name;
    files.sort();
    return files;
}

} // namespace

class TestZip : public QObject {
    Q_OBJECT

private slots:
    void singleDeflatedEntryRoundTrip()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("DB.db"));
        QByteArray content;
        for (int i = 0; i < 5000; ++i)
            content += "Contacto número " + QByteArray::number(i) + " València\n";
        writeFile(source, content);
        const QString archive = dir.filePath(QStringLiteral("DB.zip"));
        writeFile(archive, "an older archive that must go");

        writeSingleEntry(source, archive, QStringLiteral("DB.db"));

        int code = 0;
        zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        QVERIFY(z);
        QCOMPARE(zip_get_num_entries(z, 0), 1);
        zip_stat_t stat;
        QCOMPARE(zip_stat_index(z, 0, 0, &stat), 0);
        QCOMPARE(QByteArray(stat.name), QByteArray("DB.db"));
        QCOMPARE(stat.comp_method, zip_uint16_t(ZIP_CM_DEFLATE));
        QCOMPARE(qint64(stat.size), qint64(content.size()));
        QVERIFY(qint64(stat.comp_size) < qint64(content.size()) / 4);
        zip_discard(z);

        QTemporaryDir other;
        const QStringList written = extractAll(archive, other.path());
        QCOMPARE(written.size(), 1);
        QCOMPARE(readFile(other.filePath(QStringLiteral("DB.db"))), content);
        // Files left behind by the writer or the extraction would pile up in the data folder.
        QCOMPARE(filesUnder(dir.path()), QStringList({QStringLiteral("DB.db"), QStringLiteral("DB.zip")}));
        QCOMPARE(filesUnder(other.path()), QStringList{QStringLiteral("DB.db")});
        // The database holds the account's data: the owner's alone, zipped or not.
        QCOMPARE(unixMode(archive), 0600);
        QCOMPARE(unixMode(other.filePath(QStringLiteral("DB.db"))), 0600);
    }

    // A crafted archive cannot fill the disk: an entry over the limit is refused, whether its
    // header says so or understates it, and nothing is left behind.
    void oversizedEntryIsRefused_data()
    {
        QTest::addColumn<bool>("understated");
        QTest::newRow("header says so") << false;
        QTest::newRow("header understates") << true;
    }

    void oversizedEntryIsRefused()
    {
        QFETCH(bool, understated);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("DB.zip"));
        writeRawArchive(archive, {{"DB.db", QByteArray(100000, '\0')}});
        if (understated) {
            // The uncompressed size in the local header and in the central directory: 100 bytes.
            QByteArray bytes = readFile(archive);
            const qsizetype local = bytes.indexOf("PK\x03\x04");
            const qsizetype central = bytes.indexOf("PK\x01\x02");
            QVERIFY(local >= 0 && central > local);
            for (const qsizetype at : {local + 22, central + 24}) {
                bytes[at] = char(100);
                bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
            }
            writeFile(archive, bytes);
        }
        const QString target = dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY_THROWS_EXCEPTION(ZipError, extractEntry(archive, QStringLiteral("DB.db"), target, 4096));
        QVERIFY_THROWS_EXCEPTION(ZipError, extractAll(archive, target, 4096));
        QCOMPARE(filesUnder(target), QStringList());
        if (!understated)
            QCOMPARE(readFile(extractEntry(archive, QStringLiteral("DB.db"), target)).size(), 100000);
    }

    void writeFailures()
    {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(ZipError, writeSingleEntry(dir.filePath(QStringLiteral("missing.db")),
                                                            dir.filePath(QStringLiteral("missing.zip")),
                                                            QStringLiteral("missing.db")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing.zip"))));
        writeFile(dir.filePath(QStringLiteral("a.db")), "x");
        QVERIFY_THROWS_EXCEPTION(ZipError, writeSingleEntry(dir.filePath(QStringLiteral("a.db")),
                                                            dir.filePath(QStringLiteral("no/such/folder/a.zip")),
                                                            QStringLiteral("a.db")));
    }

    void extractReplacesAndCreatesFolders()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("in.zip"));
        writeRawArchive(archive, {{"DB.db", "new"}, {"docs/", {}, S_IFDIR | 0755},
                                  {"docs/a.txt", "a"}, {"./b.txt", "b", 0}, {"c\\d.txt", "cd"}});
        const QString target = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(target));
        writeFile(target + QStringLiteral("/DB.db"), "old");

        extractAll(archive, target);

        QCOMPARE(readFile(target + QStringLiteral("/DB.db")), QByteArray("new"));
        QCOMPARE(readFile(target + QStringLiteral("/docs/a.txt")), QByteArray("a"));
        QCOMPARE(readFile(target + QStringLiteral("/b.txt")), QByteArray("b"));
        QCOMPARE(readFile(target + QStringLiteral("/c/d.txt")), QByteArray("cd"));
    }

    void safeRelativePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "DB.db" << "DB.db";
        QTest::newRow("folder") << "a/b.txt" << "a/b.txt";
        QTest::newRow("dot steps") << "./a//./b.txt" << "a/b.txt";
        QTest::newRow("backslashes") << "a\\b.txt" << "a/b.txt";
        QTest::newRow("dot dot") << "../x" << "";
        QTest::newRow("dot dot inside") << "a/../../x" << "";
        QTest::newRow("dot dot backslash") << "..\\x" << "";
        QTest::newRow("absolute") << "/abs" << "";
        QTest::newRow("absolute backslash") << "\\abs" << "";
        QTest::newRow("drive") << "C:/x" << "";
        QTest::newRow("drive relative") << "c:x" << "";
        QTest::newRow("only dots") << "./" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("dots in names") << "a..b/..c" << "a..b/..c";
    }

    void safeRelativePath()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(tarvelo::zip::safeRelativePath(name), expected);
    }

    // One bad entry refuses the whole archive: nothing is written, inside or outside.
    void unsafeArchivesExtractNothing_data()
    {
        QTest::addColumn<QByteArray>("badName");
        QTest::addColumn<int>("badMode");
        QTest::newRow("parent") << QByteArray("../x") << int(S_IFREG | 0644);
        QTest::newRow("deep parent") << QByteArray("sub/../../x") << int(S_IFREG | 0644);
        QTest::newRow("absolute") << QByteArray("/tmp/tarvelo-zip-abs") << int(S_IFREG | 0644);
        QTest::newRow("backslash parent") << QByteArray("..\\x") << int(S_IFREG | 0644);
        QTest::newRow("symbolic link") << QByteArray("link") << int(S_IFLNK | 0777);
        QTest::newRow("fifo") << QByteArray("pipe") << int(S_IFIFO | 0644);
        QTest::newRow("folder mode on a file name") << QByteArray("f") << int(S_IFDIR | 0755);
    }

    void unsafeArchivesExtractNothing()
    {
        QFETCH(QByteArray, badName);
        QFETCH(int, badMode);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("data/inner"));
        QVERIFY(QDir().mkpath(target));
        const QString archive = dir.filePath(QStringLiteral("evil.zip"));
        // For a link, the content is where it points.
        writeRawArchive(archive, {{"DB.db", "fine"}, {badName, dir.filePath(QStringLiteral("outside")).toUtf8(),
                                                      mode_t(badMode)}});
        QFile::remove(QStringLiteral("/tmp/tarvelo-zip-abs"));

        QVERIFY_THROWS_EXCEPTION(ZipError, extractAll(archive, target));

        QCOMPARE(filesUnder(dir.path()), QStringList{QStringLiteral("evil.zip")});
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/tarvelo-zip-abs")));
    }

    // Links already in the target folder are replaced or refused, never written through.
    void existingLinksAreNotFollowed()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("data"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QDir().mkpath(outside));
        writeFile(outside + QStringLiteral("/DB.db"), "precious");
        QVERIFY(QFile::link(outside + QStringLiteral("/DB.db"), target + QStringLiteral("/DB.db")));
        QVERIFY(QFile::link(outside, target + QStringLiteral("/sub")));

        const QString archive = dir.filePath(QStringLiteral("a.zip"));
        writeRawArchive(archive, {{"DB.db", "restored"}});
        extractAll(archive, target);
        QCOMPARE(readFile(outside + QStringLiteral("/DB.db")), QByteArray("precious"));
        QVERIFY(!QFileInfo(target + QStringLiteral("/DB.db")).isSymLink());
        QCOMPARE(readFile(target + QStringLiteral("/DB.db")), QByteArray("restored"));

        writeRawArchive(archive, {{"sub/x.txt", "through the link"}});
        QVERIFY_THROWS_EXCEPTION(ZipError, extractAll(archive, target));
        QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/x.txt")));
    }

    // Only the one entry asked for is written, whatever else the archive holds; without it, or
    // when it is no regular file, nothing is.
    void extractEntryTakesOnlyThatEntry()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(target));
        writeFile(target + QStringLiteral("/DB.db"), "old");
        const QString archive = dir.filePath(QStringLiteral("DB.zip"));
        writeRawArchive(archive, {{"cfg.ini", "[Directory]\nPath=/elsewhere/"}, {"sub/DB.db", "deeper"},
                                  {"../x", "out"}, {"./DB.db", "new"}, {"libplanted.so", "code"}});

        QCOMPARE(extractEntry(archive, QStringLiteral("DB.db"), target), target + QStringLiteral("/DB.db"));
        QCOMPARE(readFile(target + QStringLiteral("/DB.db")), QByteArray("new"));
        QCOMPARE(filesUnder(dir.path()), QStringList({QStringLiteral("DB.zip"), QStringLiteral("data/DB.db")}));

        writeRawArchive(archive, {{"cfg.ini", "x"}});
        QVERIFY_THROWS_EXCEPTION(ZipError, extractEntry(archive, QStringLiteral("DB.db"), target));
        writeRawArchive(archive, {{"DB.db", dir.filePath(QStringLiteral("outside")).toUtf8(), S_IFLNK | 0777}});
        QVERIFY_THROWS_EXCEPTION(ZipError, extractEntry(archive, QStringLiteral("DB.db"), target));
        QCOMPARE(readFile(target + QStringLiteral("/DB.db")), QByteArray("new"));
        QCOMPARE(filesUnder(dir.path()), QStringList({QStringLiteral("DB.zip"), QStringLiteral("data/DB.db")}));
    }

    void damagedArchiveLeavesFilesAlone()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("DB.db")), "current");
        const QString archive = dir.filePath(QStringLiteral("DB.zip"));
        writeFile(archive, QByteArray("PK\x03\x04") + " this is no zip archive at all");
        QVERIFY_THROWS_EXCEPTION(ZipError, extractAll(archive, dir.path()));
        QVERIFY_THROWS_EXCEPTION(ZipError, extractAll(dir.filePath(QStringLiteral("missing.zip")), dir.path()));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("DB.db"))), QByteArray("current"));
    }
};

QTEST_GUILESS_MAIN(TestZip)
#include "tst_zip.moc"

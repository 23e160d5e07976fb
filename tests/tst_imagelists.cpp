// The data module's image lists: names, counts, sizes, twins, drawing, and the order files
// that fix which picture sits at which index (activities store that index).

#include "data/ImageLists.h"
#include "platform/component/Ownership.h"
#include "platform/ui/ImageList.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using tarvelo::ui::ImageList;
namespace component = tarvelo::component;

namespace {

// Resources folder in the source tree, built from TARVELO_SOURCE_DIR at compile time; the order
// files and the .qrc are read from here on disk, not from the compiled-in resources.
const QString kResources = QStringLiteral(TARVELO_SOURCE_DIR "/src/data/resources");

// Lines "<index> <file>" of an order file in the source tree; comments and blanks skipped.
QStringList sourceOrder(const QString &relativePath)
{
    // The path is taken relative to the resources folder, e.g. "icons/main.txt".
    QFile file(kResources + QLatin1Char('/') + relativePath);
    // A missing or unreadable file gives an empty list, so a size comparison against the expected
    // count fails instead of going on with nothing.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    while (!file.atEnd()) {
        // Everything from the first '#' on is dropped and the rest trimmed, so "3 bell.svg # note"
        // becomes "3 bell.svg" and a line holding only a comment becomes empty.
        const QString line = QString::fromUtf8(file.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        // Only the second space-separated word is kept ("3 bell.svg" gives "bell.svg"); the index
        // written on the line is discarded, so the order comes from the order of the lines alone.
        if (!line.isEmpty())
            names.append(line.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty));
    }
    // Names in the order the file lists them.
    return names;
}

// True as soon as one pixel has a non-zero alpha; a null pixmap converts to an empty image and
// gives false.
bool hasVisiblePixel(const QPixmap &pixmap)
{
    // Pixels can only be read from a QImage, so the pixmap is converted first.
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies the rows that the slot
// of the same name runs once each.
class TestImageLists : public QObject {
    Q_OBJECT

private slots:
    void listsHaveTheirSizesAndCounts_data();
    void listsHaveTheirSizesAndCounts();
    void twins_data();
    void twins();
    void firstAndLastImagesDraw_data();
    void firstAndLastImagesDraw();
    void listsAreOwnedComponents();
    void activityOrderIsPermanent();
    void orderFilesNameExistingFiles_data();
    void orderFilesNameExistingFiles();
    void resourceFileListsEveryPicture();
    void outOfRangeIndexDrawsNothing();
    void otherPictureFormatsAndIcons();
    void splashPicture();
};

// Each row is a list's name, its square picture size and its picture count; each 32/64 pair shares
// a count because twins hold the same pictures.
void TestImageLists::listsHaveTheirSizesAndCounts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("count");
    QTest::newRow("main 32") << "cxImageListMain32x32" << 32 << 24;
    QTest::newRow("main 64") << "cxImageListMain64x64" << 64 << 24;
    QTest::newRow("nav 32") << "cxImageListNav32x32" << 32 << 22;
    QTest::newRow("nav 64") << "cxImageListNav64x64" << 64 << 22;
    QTest::newRow("buttons 16") << "cxImageListButtons16x16" << 16 << 15;
    QTest::newRow("buttons 32") << "cxImageListButtons32x32" << 32 << 15;
    QTest::newRow("preview 32") << "cxImageListPreview32x32" << 32 << 10;
    QTest::newRow("preview 64") << "cxImageListPreview64x64" << 64 << 10;
    // 403 activity pictures; the same figure is the activity order file's count and the first
    // out-of-range index in outOfRangeIndexDrawsNothing.
    QTest::newRow("activities 32") << "ImageListActividades32" << 32 << 403;
    QTest::newRow("activities 64") << "ImageListActividades64" << 64 << 403;
}

void TestImageLists::listsHaveTheirSizesAndCounts()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(int, count);
    // A fresh owner for every row, so the lists of one row never meet the next;
    // listsAreOwnedComponents shows that deleting an owner destroys its lists.
    QObject owner;
    createDataModuleImageLists(&owner);
    // The list is looked up by name among the components the owner holds.
    auto *list = component::findComponent<ImageList>(&owner, name);
    QVERIFY(list);
    QCOMPARE(list->objectName(), name);
    QCOMPARE(list->imageSize(), size);
    QCOMPARE(list->count(), count);
    // The count must also be readable as the "Count" property through Qt's property system, and
    // agree with count().
    QCOMPARE(list->property("Count").toInt(), count);

    // A twin holds the same pictures in the same order.
    const auto *twin = component::findComponent<ImageList>(&owner, twinOf(name));
    QVERIFY(twin);
    QCOMPARE(twin->count(), count);
    // The same source at each index means a stored index picks the same picture at either size.
    for (int i = 0; i < count; ++i)
        QCOMPARE(twin->source(i), list->source(i));
}

// twinOf works both ways and ignores case; largerTwinOf answers only for a 32 or 16 cx list;
// activity lists, a form's own list and an empty name get empty strings from one or both.
void TestImageLists::twins_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("twin");
    QTest::addColumn<QString>("larger");
    QTest::newRow("nav") << "cxImageListNav32x32" << "cxImageListNav64x64" << "cxImageListNav64x64";
    QTest::newRow("main") << "cxImageListMain32x32" << "cxImageListMain64x64" << "cxImageListMain64x64";
    QTest::newRow("preview") << "cxImageListPreview32x32" << "cxImageListPreview64x64" << "cxImageListPreview64x64";
    QTest::newRow("buttons") << "cxImageListButtons16x16" << "cxImageListButtons32x32" << "cxImageListButtons32x32";
    // Starting from the larger list, the twin is the smaller one and there is no larger twin.
    QTest::newRow("back from large") << "cxImageListMain64x64" << "cxImageListMain32x32" << "";
    // A name in other capitals still finds its twin, and the twin comes back in the list's own
    // spelling.
    QTest::newRow("other case") << "CXIMAGELISTNAV32X32" << "cxImageListNav64x64" << "cxImageListNav64x64";
    // The set-up step leaves the activity lists alone.
    QTest::newRow("activities") << "ImageListActividades32" << "ImageListActividades64" << "";
    // The activity lists are twins of each other, yet neither has a larger twin.
    QTest::newRow("activities back") << "ImageListActividades64" << "ImageListActividades32" << "";
    // A name the data module does not create has no twin at all.
    QTest::newRow("a form's own list") << "ImageListLarge32x32" << "" << "";
    QTest::newRow("empty") << "" << "" << "";
}

void TestImageLists::twins()
{
    QFETCH(QString, name);
    QFETCH(QString, twin);
    QFETCH(QString, larger);
    QCOMPARE(twinOf(name), twin);
    QCOMPARE(largerTwinOf(name), larger);
}

// Two rows per list, taken from the module's own name list, so a list added later is tested
// without a new row.
void TestImageLists::firstAndLastImagesDraw_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    for (const QString &name : dataModuleImageListNames()) {
        QTest::newRow(qPrintable(name + QStringLiteral(" first"))) << name << 0;
        // -1 marks "the last picture"; the count is only known once the lists exist, inside the
        // test.
        QTest::newRow(qPrintable(name + QStringLiteral(" last"))) << name << -1;
    }
}

void TestImageLists::firstAndLastImagesDraw()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QObject owner;
    createDataModuleImageLists(&owner);
    const auto *list = component::findComponent<ImageList>(&owner, name);
    QVERIFY(list);
    // For the activity lists, -1 becomes 403 - 1 = 402.
    if (index < 0)
        index = list->count() - 1;

    // At its own size the picture must come out square, imageSize by imageSize, and not blank.
    const QPixmap own = list->pixmap(index);
    QCOMPARE(own.size(), QSize(list->imageSize(), list->imageSize()));
    QVERIFY(hasVisiblePixel(own));
    // The second argument asks for another size than the list's own, here 16.
    const QPixmap small = list->pixmap(index, 16); // as grids draw them
    QCOMPARE(small.size(), QSize(16, 16));
    QVERIFY(hasVisiblePixel(small));
    // 24 is none of the lists' sizes (16, 32, 64), so the icon has to give a picture at a size it
    // was not made at.
    QVERIFY(!list->icon(index).isNull());
    QVERIFY(!list->icon(index).pixmap(QSize(24, 24)).isNull());
}

void TestImageLists::listsAreOwnedComponents()
{
    // Made on the heap because the test deletes it itself and then checks that its lists went with
    // it.
    auto *owner = new QObject;
    const QList<ImageList *> lists = createDataModuleImageLists(owner);
    QStringList names;
    // A QPointer becomes null when its object is destroyed, which is what the loop after the
    // delete relies on.
    QList<QPointer<ImageList>> alive;
    for (ImageList *list : lists) {
        names.append(list->objectName());
        alive.append(list);
        QCOMPARE(component::ownerOf(list), owner);
    }
    // The returned lists come in the same order as dataModuleImageListNames().
    QCOMPARE(names, dataModuleImageListNames());
    // Ten components, one per row of listsHaveTheirSizesAndCounts_data, so creating the lists adds
    // nothing else to the owner.
    QCOMPARE(component::componentCount(owner), 10);
    delete owner;
    for (const QPointer<ImageList> &list : alive)
        QVERIFY(!list);
}

// Activities store an index into these lists: the order may never change.
void TestImageLists::activityOrderIsPermanent()
{
    // The compiled-in activity pictures, in the order the list uses them; their count must equal
    // kActivityIconCount.
    const QStringList files = imageFilesOf(QStringLiteral("activities"));
    QCOMPARE(files.size(), kActivityIconCount);
    QStringList names;
    // Only the file name after the last '/' is kept, to compare with the order file's entries.
    for (const QString &file : files)
        names.append(file.section(QLatin1Char('/'), -1));
    // The compiled-in order and the order file in the source tree must agree line for line.
    QCOMPARE(names, sourceOrder(QStringLiteral("activities/order.txt")));
    QCOMPARE(names.first(), QStringLiteral("calendar.svg"));
    QCOMPARE(names.last(), QStringLiteral("shield.svg"));
    // SHA-256 of the names joined by newlines, as hex; any rename, insertion, removal or swap
    // anywhere in the middle changes it, not only changes at the ends or in the count.
    const QByteArray digest =
        QCryptographicHash::hash(names.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex();
    // The expected digest is fixed, so the whole sequence of names is pinned to what it is now.
    QCOMPARE(digest, QByteArray("b40359eec6bab2865e7e792bb2fa0368fd6a5797e1521915358eee91a828f429"));
}

// Each row pairs the key that imageFilesOf takes with the order file it reads and the number of
// pictures that file must name.
void TestImageLists::orderFilesNameExistingFiles_data()
{
    QTest::addColumn<QString>("orderName");
    QTest::addColumn<QString>("orderFile");
    QTest::addColumn<int>("count");
    QTest::newRow("activities") << "activities" << "activities/order.txt" << 403;
    QTest::newRow("main") << "main" << "icons/main.txt" << 24;
    QTest::newRow("nav") << "nav" << "icons/nav.txt" << 22;
    QTest::newRow("buttons") << "buttons" << "icons/buttons.txt" << 15;
    QTest::newRow("preview") << "preview" << "icons/preview.txt" << 10;
}

void TestImageLists::orderFilesNameExistingFiles()
{
    QFETCH(QString, orderName);
    QFETCH(QString, orderFile);
    QFETCH(int, count);
    const QStringList names = sourceOrder(orderFile);
    QCOMPARE(names.size(), count);
    // Building a set drops duplicates, so a smaller set size means a name appears twice.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), count); // no picture twice
    const QString folder = orderFile.section(QLatin1Char('/'), 0, 0);
    for (const QString &name : names) {
        // The failure message is the name that has no file on disk.
        QVERIFY2(QFile::exists(kResources + QLatin1Char('/') + folder + QLatin1Char('/') + name),
                 qPrintable(name));
    }
    // The compiled-in list must hold as many pictures as the order file names.
    const QStringList resources = imageFilesOf(orderName);
    QCOMPARE(resources.size(), count);
    for (const QString &resource : resources) {
        // Each compiled-in picture has to parse as SVG; the failure message names the one that
        // does not.
        QVERIFY2(QSvgRenderer(resource).isValid(), qPrintable(resource));
    }
}

// Every picture of the folders is compiled in, and every compiled-in file exists.
void TestImageLists::resourceFileListsEveryPicture()
{
    QFile qrc(kResources + QStringLiteral("/data_resources.qrc"));
    QVERIFY(qrc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(qrc.readAll());
    QSet<QString> listed;
    static const QRegularExpression entry(QStringLiteral("<file>([^<]+)</file>"));
    for (const QRegularExpressionMatch &match : entry.globalMatch(text))
        listed.insert(match.captured(1));
    // splash.svg sits at the top of the resources folder, outside both scanned folders, so it is
    // seeded by hand.
    QSet<QString> onDisk{QStringLiteral("splash.svg")};
    for (const QString &folder : {QStringLiteral("activities"), QStringLiteral("icons")}) {
        // Only files directly in each folder are listed, order files included, so those order
        // files must be listed in the .qrc as well.
        const QStringList files = QDir(kResources + QLatin1Char('/') + folder).entryList(QDir::Files);
        for (const QString &file : files)
            onDisk.insert(folder + QLatin1Char('/') + file);
    }
    // Set comparison: order in the .qrc does not matter and an entry listed twice counts once.
    QCOMPARE(listed, onDisk);
}

void TestImageLists::outOfRangeIndexDrawsNothing()
{
    QObject owner;
    createDataModuleImageLists(&owner);
    // The activity list at 32, whose 403 pictures make 403 the first index past the end.
    auto *list = component::findComponent<ImageList>(&owner, u"ImageListActividades32");
    QVERIFY(list);
    // Below zero, just past the end, and far past the end; each must give a null pixmap, a null
    // icon and an empty source.
    for (int index : {-1, 403, 100000}) {
        QVERIFY(list->pixmap(index).isNull());
        QVERIFY(list->icon(index).isNull());
        QVERIFY(list->source(index).isEmpty());
    }
    // Transparent to start, so any alpha above zero afterwards was painted by draw().
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // An index past the end must paint nothing, not even a blank square.
    list->draw(painter, QRect(0, 0, 40, 40), 403, 32);
    // A 16-pixel picture in a 40-pixel rectangle starts at (40 - 16) / 2 = 12.
    list->draw(painter, QRect(0, 0, 40, 40), 0, 16); // centred: 12..27
    painter.end();
    // (2, 2) lies outside the centred square, so paint there would come from the out-of-range call
    // or from a picture that is not centred.
    QCOMPARE(qAlpha(canvas.pixel(2, 2)), 0);
    bool inside = false;
    // The loops stop at the first visible pixel inside the centred square.
    for (int y = 12; y < 28 && !inside; ++y) {
        for (int x = 12; x < 28 && !inside; ++x)
            inside = qAlpha(canvas.pixel(x, y)) > 0;
    }
    QVERIFY(inside);
}

void TestImageLists::otherPictureFormatsAndIcons()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // 8 by 4, so it is not square and the scaling below shows whether the aspect ratio survives.
    QImage red(8, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("rojo.png"));
    QVERIFY(red.save(png));

    // A list with no owner, living on the stack, with 16-pixel pictures.
    ImageList list(nullptr, QStringLiteral("ImageListPropia"), 16);
    list.addFile(png);
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    list.addIcon(QIcon(blue));
    // A file that does not exist still takes a slot, which is why the count is 3 and the icon
    // stays at index 1.
    list.addFile(dir.filePath(QStringLiteral("no-existe.png")));
    QCOMPARE(list.count(), 3);

    const QPixmap fromPng = list.pixmap(0);
    // 8 by 4 scaled to a width of 16 becomes 16 by 8.
    QCOMPARE(fromPng.size(), QSize(16, 8)); // aspect ratio kept
    // (4, 4) falls inside the 16 by 8 picture.
    QCOMPARE(fromPng.toImage().pixelColor(4, 4), QColor(Qt::red));
    QCOMPARE(list.pixmap(1).toImage().pixelColor(8, 8), QColor(Qt::blue));
    // The slot of the missing file draws nothing.
    QVERIFY(list.pixmap(2).isNull());

    // After clear(), index 0 is out of range like any other.
    list.clear();
    QCOMPARE(list.count(), 0);
    QVERIFY(list.pixmap(0).isNull());
}

void TestImageLists::splashPicture()
{
    QSvgRenderer renderer(splashPicturePath());
    QVERIFY(renderer.isValid());
    // The default size 440 by 248 is the size the picture was made at.
    QCOMPARE(renderer.defaultSize(), QSize(440, 248));
    QImage image(renderer.defaultSize() * 2, QImage::Format_ARGB32_Premultiplied); // scaled screens
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);        // rounded corner: transparent
    // (440, 248) is the centre of the 880 by 496 image that doubling the default size gives.
    QCOMPARE(qAlpha(image.pixel(440, 248)), 255);  // picture: opaque
}

// QTEST_MAIN builds the application object that QPixmap, QIcon and QPainter need before any test
// runs.
QTEST_MAIN(TestImageLists)
#include "tst_imagelists.moc"

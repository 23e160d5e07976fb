/*
 * Builds the data module's image lists from a fixed table, each list taking its images from an
 * order file in the compiled resources. Every public entry that reads ":/tarvelo/" first calls
 * initDataResources, which registers the resources only once. An order file maps each index to an
 * image file, and its indices must run without gaps from 0; a bad file gives no images at all.
 * Twins are found by position in the table.
 */
#include "ImageLists.h"

#include <QFile>
#include <QTextStream>

#include <array>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerDataResources()
{
    Q_INIT_RESOURCE(data_resources);
}

namespace {

const QString kRoot = QStringLiteral(":/tarvelo/");

struct ListSpec {
    const char *name;
    const char *orderName; // the order file the images come from
    int size;
};

// Order matters: each pair sits at positions 2k and 2k+1 with the smaller list first, and twinOf
// and largerTwinOf rely on this.
constexpr std::array kLists{
    ListSpec{"cxImageListMain32x32", "main", 32},
    ListSpec{"cxImageListMain64x64", "main", 64},
    ListSpec{"cxImageListNav32x32", "nav", 32},
    ListSpec{"cxImageListNav64x64", "nav", 64},
    ListSpec{"cxImageListButtons16x16", "buttons", 16},
    ListSpec{"cxImageListButtons32x32", "buttons", 32},
    ListSpec{"cxImageListPreview32x32", "preview", 32},
    ListSpec{"cxImageListPreview64x64", "preview", 64},
    ListSpec{"ImageListActividades32", "activities", 32},
    ListSpec{"ImageListActividades64", "activities", 64},
};

// The list at an even position and the one after it are twins.
int indexOfList(const QString &name)
{
    for (std::size_t i = 0; i < kLists.size(); ++i) {
        if (name.compare(QLatin1String(kLists[i].name), Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString orderFilePath(const QString &orderName)
{
    // For example, "nav" gives ":/tarvelo/icons/nav.txt", while "activities" gives
    // ":/tarvelo/activities/order.txt".
    if (orderName == QLatin1String("activities"))
        return kRoot + QStringLiteral("activities/order.txt");
    return kRoot + QStringLiteral("icons/") + orderName + QStringLiteral(".txt");
}

QString imageFolder(const QString &orderName)
{
    return kRoot
        + (orderName == QLatin1String("activities") ? QStringLiteral("activities/")
                                                     : QStringLiteral("icons/"));
}

// Lines "<index> <file>", "#" starts a comment. The indices must run 0, 1, 2, ... so that a
// line lost or moved by an edit is caught here and not shown as the wrong icon.
QStringList readOrderFile(const QString &orderName)
{
    QFile file(orderFilePath(orderName));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString folder = imageFolder(orderName);
    QStringList files;
    QTextStream in(&file);
    while (!in.atEnd()) {
        // Text after '#' is cut off before trimming, so a line holding only a comment ends up
        // empty and is skipped.
        const QString line = in.readLine().section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        const int index = parts.value(0).toInt(&ok);
        // The index must equal the count read so far. With "0 a.png" then "2 b.png", the second
        // line fails because files.size() is 1. A file name containing a space splits into more
        // than two parts and also fails. Any bad line drops the whole file.
        if (parts.size() != 2 || !ok || index != files.size()) {
            qWarning("Image order file %s: bad line \"%s\"", qPrintable(file.fileName()),
                     qPrintable(line));
            return {};
        }
        files.append(folder + parts[1]);
    }
    return files;
}

} // namespace

void initDataResources()
{
    // call_once makes concurrent first callers wait until registration has finished.
    static std::once_flag once;
    std::call_once(once, registerDataResources);
}

QList<tarvelo::ui::ImageList *> createDataModuleImageLists(QObject *owner)
{
    initDataResources();
    QList<tarvelo::ui::ImageList *> lists;
    for (const ListSpec &spec : kLists) {
        auto *list = new tarvelo::ui::ImageList(owner, QLatin1String(spec.name), spec.size);
        // Each list reads its order file again, so twins get the same files in the same order; an
        // unreadable file leaves the list empty.
        const QStringList files = imageFilesOf(QLatin1String(spec.orderName));
        for (const QString &file : files)
            list->addFile(file);
        lists.append(list);
    }
    return lists;
}

QStringList dataModuleImageListNames()
{
    QStringList names;
    for (const ListSpec &spec : kLists)
        names.append(QLatin1String(spec.name));
    return names;
}

QString twinOf(const QString &listName)
{
    const int index = indexOfList(listName);
    if (index < 0)
        return {};
    // XOR with 1 flips the lowest bit, so index 4 gives 5 and 5 gives 4.
    return QLatin1String(kLists[std::size_t(index ^ 1)].name);
}

QString largerTwinOf(const QString &listName)
{
    const int index = indexOfList(listName);
    // Only even positions hold the smaller list; an unknown name (-1) fails both flags.
    const bool smallOfPair = index >= 0 && index % 2 == 0;
    const bool activities = index >= 0 && qstrcmp(kLists[std::size_t(index)].orderName, "activities") == 0;
    if (!smallOfPair || activities)
        return {};
    return QLatin1String(kLists[std::size_t(index + 1)].name);
}

QStringList imageFilesOf(const QString &orderName)
{
    initDataResources();
    return readOrderFile(orderName);
}

QString splashPicturePath()
{
    initDataResources();
    return kRoot + QStringLiteral("splash.svg");
}

#pragma once

#include "platform/ui/ImageList.h"

#include <QList>
#include <QString>
#include <QStringList>

class QObject;

// The pictures the data module carries: its ten image lists, the splash picture, and the
// order files that fix which image sits at which index.
//
// Lists and twins (same images, same order, twice the size):
//   cxImageListMain32x32    / cxImageListMain64x64       24 images  ribbon, actions, About
//   cxImageListNav32x32     / cxImageListNav64x64        22 images  list form tool bars
//   cxImageListButtons16x16 / cxImageListButtons32x32    15 images  small buttons, tabs, sort arrows
//   cxImageListPreview32x32 / cxImageListPreview64x64    10 images  report viewer
//   ImageListActividades32  / ImageListActividades64    403 images  activity icons
// The role of each index is written next to it in src/data/resources/icons/<list>.txt. The
// activity order (resources/activities/order.txt) is permanent: activities store the index.

inline constexpr int kActivityIconCount = 403;

// Registers the pictures compiled into the data library. Call once before anything reads
// ":/tarvelo/..." (the splash window comes before the data module); repeated calls do nothing.
void initDataResources();

// Creates the ten image lists, owned by `owner` and named as above, in the order of the
// table (each small list followed by its twin). Images are drawn when first used.
QList<tarvelo::ui::ImageList *> createDataModuleImageLists(QObject *owner);

// The ten list names in that order.
QStringList dataModuleImageListNames();

// The twin of a list (either way: 32 -> 64 and 64 -> 32); empty for any other name. Names
// are compared without regard to case; the result is spelt as above.
QString twinOf(const QString &listName);

// The larger twin that the per-form set-up gives a speed button on a scaled screen: only for
// cxImageListNav32x32, cxImageListMain32x32, cxImageListPreview32x32 and
// cxImageListButtons16x16 (not the activity lists); empty otherwise.
QString largerTwinOf(const QString &listName);

// Resource paths of the images of one order file, index by index, e.g.
// imageFilesOf("activities") or imageFilesOf("main"). Empty for an unknown list.
QStringList imageFilesOf(const QString &orderName);

// The splash picture (SVG, 440 x 248).
QString splashPicturePath();

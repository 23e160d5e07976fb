/*
 * Maps each Kind to a class name through a table whose order is checked against the enum at
 * compile time. It decides a QObject's class name from a runtime registry first, then class info
 * the class itself declares, then its C++ class name. registerClassName writes the registry under
 * a write lock and every lookup reads it under a read lock. The exact tests look only at the most
 * derived meta-object, while the ancestry tests walk superClass() and name each level the same
 * way.
 */
#include "ClassKind.h"

#include <QMetaClassInfo>
#include <QHash>
#include <QMetaObject>
#include <QReadWriteLock>

#include <array>

namespace tarvelo::component {

namespace {

// kindClassName indexes this table by the enum's value, so entry i must hold the Kind whose value
// is i.
constexpr std::array kKinds{
    KindEntry{Kind::DataGrid, "TwwDataGrid"},
    KindEntry{Kind::DataCheckBox, "TwwCheckBox"},
    KindEntry{Kind::ComboEdit, "TwwComboEdit"},
    KindEntry{Kind::LookupComboEdit, "TwwLookupComboEdit"},
    KindEntry{Kind::CalendarEdit, "TwwCalendarEdit"},
    KindEntry{Kind::DataEdit, "TwwEdit"},
    KindEntry{Kind::CustomEdit, "TwwCustomEdit"},
    KindEntry{Kind::DateEdit, "TDateEdit"},
    KindEntry{Kind::TimeEdit, "TTimeEdit"},
    KindEntry{Kind::DateTimeEdit, "TTMSFMXDateTimeEdit"},
    KindEntry{Kind::SpeedButton, "TSpeedButton"},
    KindEntry{Kind::SearchEditButton, "TSearchEditButton"},
    KindEntry{Kind::Button, "TButton"},
    KindEntry{Kind::Edit, "TEdit"},
    KindEntry{Kind::CheckBox, "TCheckBox"},
    KindEntry{Kind::PlainComboEdit, "TComboEdit"},
    KindEntry{Kind::Memo, "TMemo"},
    KindEntry{Kind::Label, "TLabel"},
    KindEntry{Kind::ToolBar, "TToolbar"},
    KindEntry{Kind::Layout, "TLayout"},
    KindEntry{Kind::ImageControl, "TImageControl"},
    KindEntry{Kind::WebBrowser, "TWebBrowser"},
    KindEntry{Kind::SignatureCapture, "TTMSFNCSignatureCapture"},
    KindEntry{Kind::Planner, "TTMSFNCPlanner"},
    KindEntry{Kind::Query, "TFDQuery"},
    KindEntry{Kind::Table, "TFDTable"},
    KindEntry{Kind::ClientDataSet, "TClientDataSet"},
    KindEntry{Kind::DataSource, "TDataSource"},
    KindEntry{Kind::BindSourceDB, "TBindSourceDB"},
    KindEntry{Kind::StringList, "TStringList"},
    KindEntry{Kind::AutoIncField, "TAutoIncField"},
    KindEntry{Kind::FDAutoIncField, "TFDAutoIncField"},
    KindEntry{Kind::Timer, "TTimer"},
};

// Runs at compile time. Swapping the first two rows, for instance, puts DataCheckBox (value 1) at
// index 0, so this returns false and the assertion below stops the build.
constexpr bool tableFollowsEnum()
{
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (static_cast<std::size_t>(kKinds[i].kind) != i)
            return false;
    }
    return true;
}
static_assert(tableFollowsEnum(), "kKinds must list every Kind in enum order");
// Together with the order check, this makes every Kind from DataGrid to Timer appear exactly once.
static_assert(kKinds.size() == static_cast<std::size_t>(Kind::Timer) + 1);

struct Registry {
    QReadWriteLock lock;
    // The registry is keyed by the exact meta-object pointer, so a registration never reaches a
    // subclass, which has a meta-object of its own.
    QHash<const QMetaObject *, QString> names;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

QString registeredName(const QMetaObject *meta)
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    // An empty string means the class was never registered; ownClassName then falls through to the
    // class info.
    return r.names.value(meta);
}

// The name one class goes by: a registered name or its own class info, never one that
// belongs to a base class.
QString ownClassName(const QMetaObject *meta)
{
    if (QString registered = registeredName(meta); !registered.isEmpty())
        return registered;
    const int index = meta->indexOfClassInfo(kClassNameInfo);
    // indexOfClassInfo also finds entries declared by base classes, and those indices lie below
    // classInfoOffset(). Only an entry this class declares itself passes the test, and -1 (no
    // entry anywhere) always fails.
    if (index >= meta->classInfoOffset())
        return QString::fromLatin1(meta->classInfo(index).value());
    // With no registration and no own class info, the C++ class name is used, so a subclass of
    // TFDQuery's class is not "TFDQuery".
    return QString::fromLatin1(meta->className());
}

} // namespace

void registerClassName(const QMetaObject *metaObject, const QString &className)
{
    Registry &r = registry();
    QWriteLocker locker(&r.lock);
    // insert replaces any earlier name for the same meta-object, so the last registration wins.
    r.names.insert(metaObject, className);
}

std::span<const KindEntry> kindTable()
{
    return kKinds;
}

const char *kindClassName(Kind kind)
{
    // The enum value is used directly as an index, so kind must be one of the listed enumerators.
    return kKinds[static_cast<std::size_t>(kind)].className;
}

QString componentClassName(const QObject *object)
{
    return object ? ownClassName(object->metaObject()) : QString();
}

bool isClass(const QObject *object, QStringView className)
{
    // A null object gives false before any lookup. Case is ignored, so "tfdquery" matches
    // "TFDQuery".
    return object && componentClassName(object).compare(className, Qt::CaseInsensitive) == 0;
}

bool isKind(const QObject *object, Kind kind)
{
    return isClass(object, QString::fromLatin1(kindClassName(kind)));
}

bool inheritsClass(const QObject *object, QStringView className)
{
    if (!object)
        return false;
    // The walk starts at the object's own class and climbs to QObject. Each level is named by
    // ownClassName, so a base's class info counts only at that base.
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (ownClassName(meta).compare(className, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool inheritsKind(const QObject *object, Kind kind)
{
    return inheritsClass(object, QString::fromLatin1(kindClassName(kind)));
}

} // namespace tarvelo::component

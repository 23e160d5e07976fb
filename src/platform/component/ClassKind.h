#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

#include <span>

// Telling components apart by class name.
//
// The system decides what to do with a component by its class name, compared exactly and
// without regard to case, so that a derived class does NOT match ("TFDQuery" for a query,
// "TStringList" for a script request, ...). A few tests go by ancestry instead (data-aware
// edits, list forms); inheritsKind() / inheritsClass() serve those.
//
// A component's class name is:
//  - the "DelphiClass" class info when the object's own (most derived) class declares it, e.g.
//        class LocalQuery : public DataSet { Q_OBJECT Q_CLASSINFO("DelphiClass", "TFDQuery") ... };
//    A subclass that does not declare it again does not inherit the name (its class name is
//    then its own C++ class name), which is what makes the tests exact;
//  - or the name given to registerClassName() for exactly that class (for classes that cannot
//    carry the class info, or to name them from one central place);
//  - otherwise metaObject()->className(); the system's own classes (TKelDBFormList, ...) are
//    named as the system names them, so they need no class info.
//
// kindTable() is the one place that lists every platform kind the system tests for and the
// class name it goes by; a class that stands for a kind declares exactly that name.
namespace tarvelo::component {

inline constexpr char kClassNameInfo[] = "DelphiClass";

enum class Kind {
    DataGrid,         // data grid of the list and record forms
    DataCheckBox,     // data-aware check box
    ComboEdit,        // data-aware combo edit (items, optional lookup text in TagString)
    LookupComboEdit,  // data-aware lookup combo edit
    CalendarEdit,     // data-aware calendar (date) edit
    DataEdit,         // data-aware plain edit
    CustomEdit,       // common ancestor of the data-aware edits (tested by ancestry)
    DateEdit,         // plain date edit
    TimeEdit,         // plain time edit
    DateTimeEdit,     // date-time edit of the event form
    SpeedButton,      // toolbar button with an image list
    SearchEditButton, // search button inside an edit
    Button,           // push button (with a modal result)
    Edit,             // plain text edit
    CheckBox,         // plain check box
    PlainComboEdit,   // plain combo edit
    Memo,             // multi-line text
    Label,            // label
    ToolBar,          // tool bar
    Layout,           // layout container
    ImageControl,     // image control
    WebBrowser,       // web browser control
    SignatureCapture, // signature pad
    Planner,          // planner of the events list
    Query,            // query on the local database
    Table,            // table object on the local database
    ClientDataSet,    // in-memory data set (XML data packets)
    DataSource,       // data source
    BindSourceDB,     // bind source between a list form and its record form
    StringList,       // text list (a script request is one)
    AutoIncField,     // auto-increment field of an in-memory data set
    FDAutoIncField,   // auto-increment field of the local database
    Timer,            // timer component
};

struct KindEntry {
    Kind kind;
    const char *className;
};

// Every kind with its class name, in the order of the enum.
std::span<const KindEntry> kindTable();

// The class name a kind goes by, e.g. "TFDQuery" for Kind::Query.
const char *kindClassName(Kind kind);

// Names the objects whose most derived class is exactly `metaObject` (not its subclasses).
// Thread-safe; meant for start-up.
void registerClassName(const QMetaObject *metaObject, const QString &className);

// The class name of `object` as described above; empty for null.
QString componentClassName(const QObject *object);

// Exact class test: the object's own class name equals the kind's (or `className`), case
// ignored. False for null and for subclasses.
bool isKind(const QObject *object, Kind kind);
bool isClass(const QObject *object, QStringView className);

// Ancestry test: the object's class or any of its base classes has that class name.
bool inheritsKind(const QObject *object, Kind kind);
bool inheritsClass(const QObject *object, QStringView className);

} // namespace tarvelo::component

#pragma once

#include <QString>

class QObject;
struct QMetaObject;

// The class names the system tests for, in one place. The system tells components and fields
// apart by comparing these names exactly, so that a derived class never passes for its base:
// a class answers with its registered name only when it is exactly the registered class.
namespace tarvelo::dataset::classnames {

// Data sets and their companions.
inline constexpr char FDConnection[] = "TFDConnection";       // Database
inline constexpr char FDSQLiteBackup[] = "TFDSQLiteBackup";   // DatabaseBackup
inline constexpr char FDTable[] = "TFDTable";                 // TableObject
inline constexpr char FDQuery[] = "TFDQuery";                 // Query
inline constexpr char ClientDataSet[] = "TClientDataSet";     // the in-memory client data set
inline constexpr char DataSource[] = "TDataSource";           // DataSource
inline constexpr char BindSourceDB[] = "TBindSourceDB";       // the bind source of the widgets
inline constexpr char StringList[] = "TStringList";           // a script request sender

// Fields. Which name a field reports depends on its kind and on the data set that holds it:
// the local database's data sets report wide text fields and their own auto-increment class,
// as its driver does; an in-memory data set reports the plain names.
inline constexpr char StringField[] = "TStringField";
inline constexpr char WideStringField[] = "TWideStringField";
inline constexpr char MemoField[] = "TMemoField";
inline constexpr char WideMemoField[] = "TWideMemoField";
inline constexpr char FloatField[] = "TFloatField";
inline constexpr char BooleanField[] = "TBooleanField";
inline constexpr char DateField[] = "TDateField";
inline constexpr char TimeField[] = "TTimeField";
inline constexpr char DateTimeField[] = "TDateTimeField";
inline constexpr char BlobField[] = "TBlobField";
inline constexpr char IntegerField[] = "TIntegerField";
inline constexpr char LargeintField[] = "TLargeintField";
inline constexpr char AutoIncField[] = "TAutoIncField";
inline constexpr char FDAutoIncField[] = "TFDAutoIncField";

} // namespace tarvelo::dataset::classnames

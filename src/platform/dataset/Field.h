#pragma once

#include "platform/dataset/FieldDef.h"
#include "platform/dataset/FieldScripting.h"
#include "platform/dataset/FieldKind.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

namespace tarvelo::dataset {

class DataSet;

// One field (column) of a data set. Reads and writes go to the data set's current record: the
// record under the cursor, or the record being edited or inserted. A Field belongs to its data
// set; the data set keeps the same Field object for a column of the same name and kind across
// Close/Open and Refresh, so pointers and properties (Visible, DisplayLabel, …) survive a reopen.
// While the data set is closed a field reads as null.
//
// Values: see ValueConversion.h for the value each kind keeps, the text forms of AsString
// (default QLocale) and the storage forms. Null is an invalid QVariant; IsNull tells it. Getters
// of a null field give "", 0, false or an invalid QDateTime. Writing outside edit or insert
// state, to a read-only field, or a value that does not convert throws DataSetError, as does
// reading text that is no number as a number. DateTime values keep their figures exactly (no
// time-zone conversion); AsDateTime and Value hand them out as wall-clock date-times
// (util/WallClock.h), and scripts receive them as Dates that show the same figures.
//
// Scripts see the same names as properties (Value, AsString, AsFloat, AsInteger, AsBoolean,
// AsDateTime, IsNull, FieldName, DisplayLabel, …) and Clear(); there errors become script errors
// (ScriptCall.h).
//
// Class name: className() gives the system's class name of the field's kind in its data set
// ("TFloatField", "TDateTimeField", "TWideStringField", …; see ClassNames.h).
class Field : public FieldScripting {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName CONSTANT)
    Q_PROPERTY(tarvelo::dataset::FieldKind Kind READ kind CONSTANT)
    Q_PROPERTY(QVariant Value READ scriptValue WRITE scriptSetValue)
    Q_PROPERTY(QString AsString READ AsString WRITE scriptSetAsString)
    Q_PROPERTY(double AsFloat READ scriptAsFloat WRITE scriptSetAsFloat)
    Q_PROPERTY(qlonglong AsInteger READ scriptAsInteger WRITE scriptSetAsInteger)
    Q_PROPERTY(bool AsBoolean READ scriptAsBoolean WRITE scriptSetAsBoolean)
    Q_PROPERTY(QDateTime AsDateTime READ scriptAsDateTime WRITE scriptSetAsDateTime)
    Q_PROPERTY(bool IsNull READ IsNull)
    Q_PROPERTY(int Index READ Index)
    Q_PROPERTY(int Size READ Size)
    Q_PROPERTY(QString DisplayLabel READ DisplayLabel WRITE setDisplayLabel)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE setDisplayFormat)
    Q_PROPERTY(int DisplayWidth READ DisplayWidth WRITE setDisplayWidth)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(bool Required READ Required WRITE setRequired)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QObject *DataSet READ dataSetObject)

public:
    Field(DataSet *dataSet, const FieldDef &def);

    QString className() const;
    QString ClassName() const { return className(); }

    DataSet *dataSet() const { return m_dataSet; }
    const FieldDef &def() const { return m_def; }
    FieldKind kind() const { return m_def.kind; }
    QString FieldName() const { return m_def.name; }
    int Index() const { return m_index; }
    int Size() const { return m_def.size; }

    // The current record's value (canonical; DateTime as a wall-clock value, see above).
    QVariant Value() const;
    void setValue(const QVariant &value);
    bool IsNull() const;
    void Clear();

    QString AsString() const;
    void setAsString(const QString &text);
    double AsFloat() const;
    void setAsFloat(double value);
    int AsInteger() const;
    qlonglong AsLargeInt() const;
    void setAsInteger(qlonglong value);
    bool AsBoolean() const;
    void setAsBoolean(bool value);
    QDateTime AsDateTime() const; // a wall-clock value; invalid when null
    void setAsDateTime(const QDateTime &value);
    QByteArray AsBytes() const;   // a blob's bytes; the text of other kinds as UTF-8
    void setAsBytes(const QByteArray &value);

    // Stored for the widgets and the system's set-up steps; no effect on values, except that a
    // read-only field refuses writes (outside the new-record event) and Post refuses a null in a
    // required one.
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_def.name : m_displayLabel; }
    void setDisplayLabel(const QString &label) { m_displayLabel = label; }
    QString DisplayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format) { m_displayFormat = format; }
    int DisplayWidth() const;
    void setDisplayWidth(int width) { m_displayWidth = width; }
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool Required() const { return m_required; }
    void setRequired(bool required) { m_required = required; }
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

signals:
    // The field's value was set (the system's OnChange), in edit or insert state.
    void changed(tarvelo::dataset::Field *field);

private:
    friend class DataSet;

    QVariant canonical() const;
    void write(const QVariant &canonical);
    QObject *dataSetObject() const;

    QVariant scriptValue() const;
    void scriptSetValue(const QVariant &value);
    void scriptSetAsString(const QString &text);
    double scriptAsFloat() const;
    void scriptSetAsFloat(double value);
    qlonglong scriptAsInteger() const;
    void scriptSetAsInteger(qlonglong value);
    bool scriptAsBoolean() const;
    void scriptSetAsBoolean(bool value);
    QDateTime scriptAsDateTime() const;
    void scriptSetAsDateTime(const QDateTime &value);

    DataSet *m_dataSet;
    FieldDef m_def;
    int m_index = -1; // position in the open data set; -1 while closed
    QString m_displayLabel;
    QString m_displayFormat;
    int m_displayWidth = 0;
    bool m_readOnly = false;
    bool m_visible = true;
    bool m_required = false;
    int m_tag = 0;
};

} // namespace tarvelo::dataset

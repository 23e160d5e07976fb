#pragma once

#include "platform/dataset/DataSource.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace tarvelo::dataset {
class DataSet;
class Field;
}

namespace tarvelo::widgets {

// What ties one data-aware control to one field: a data source (a bind source's, or any) and a
// field name. It tells the control when to show the field again (the current record, the rows
// or the state changed) and writes the control's value into the current record, putting the
// data set into edit state first.
class FieldDataLink : public QObject {
    Q_OBJECT

public:
    explicit FieldDataLink(QObject *parent = nullptr);

    tarvelo::dataset::DataSource *dataSource() const { return m_source; }
    void setDataSource(tarvelo::dataset::DataSource *source);
    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);

    tarvelo::dataset::DataSet *dataSet() const;
    // The field in the open data set; null when there is no source, no open data set or no
    // field of that name (names compared without regard to case).
    tarvelo::dataset::Field *field() const;
    // The field's value and text (AsString); null and empty without a field.
    QVariant value() const;
    QString text() const;
    bool canModify() const;

    // Write into the current record (Edit first when browsing). Throw what the data set throws
    // (a value that does not convert, a read-only field). Nothing without a field.
    void writeValue(const QVariant &value);
    void writeText(const QString &text);
    // A day into a date field, or into a date-time field keeping its time of day (midnight when
    // the field is null).
    void writeDate(const QDate &date);

signals:
    // The control must show the field again.
    void changed();

private:
    void connectSource();
    void notify();
    void beginWrite();
    // Puts the data set into editing and runs `write` on the field, with our own echo of the
    // change ignored.
    template <typename Write>
    void writeField(Write write);

    QPointer<tarvelo::dataset::DataSource> m_source;
    QString m_fieldName;
    QList<QMetaObject::Connection> m_connections;
    bool m_writing = false;
};

// The binding accessors every data-aware control offers (DataSource, DataField), kept in its
// FieldDataLink. Controls derive from their Qt widget first and from this.
class FieldBinding {
public:
    tarvelo::dataset::DataSource *dataSource() const { return m_link->dataSource(); }
    void setDataSource(tarvelo::dataset::DataSource *source) { m_link->setDataSource(source); }
    QString dataField() const { return m_link->fieldName(); }
    void setDataField(const QString &name) { m_link->setFieldName(name); }
    FieldDataLink *dataLink() const { return m_link; }

protected:
    explicit FieldBinding(FieldDataLink *link) : m_link(link) {}
    ~FieldBinding() = default;

private:
    FieldDataLink *m_link;
};

} // namespace tarvelo::widgets

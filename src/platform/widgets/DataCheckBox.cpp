#include "DataCheckBox.h"

#include "FieldDataLink.h"

#include "platform/dataset/Field.h"

#include <QKeyEvent>

namespace tarvelo::widgets {

DataCheckBox::DataCheckBox(QWidget *parent) : DataCheckBox(QString(), parent) {}

DataCheckBox::DataCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent), m_link(new FieldDataLink(this))
{
    connect(m_link, &FieldDataLink::changed, this, &DataCheckBox::refreshFromField);
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing && m_link->field())
            m_link->writeValue(on);
    });
}

dataset::DataSource *DataCheckBox::dataSource() const
{
    return m_link->dataSource();
}

void DataCheckBox::setDataSource(dataset::DataSource *source)
{
    m_link->setDataSource(source);
}

QString DataCheckBox::dataField() const
{
    return m_link->fieldName();
}

void DataCheckBox::setDataField(const QString &name)
{
    m_link->setFieldName(name);
}

void DataCheckBox::refreshFromField()
{
    const dataset::Field *f = m_link->field();
    if (!f)
        return;
    m_refreshing = true;
    setChecked(!f->IsNull() && f->AsBoolean());
    m_refreshing = false;
}

void DataCheckBox::keyPressEvent(QKeyEvent *event)
{
    dispatchKeyDown(this, event, onKeyDown(), [this](QKeyEvent *e) { QCheckBox::keyPressEvent(e); });
}

} // namespace tarvelo::widgets

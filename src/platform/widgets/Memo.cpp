#include "Memo.h"

#include "FieldDataLink.h"

#include "platform/dataset/Field.h"

namespace tarvelo::widgets {

Memo::Memo(QWidget *parent) : QPlainTextEdit(parent), m_link(new FieldDataLink(this))
{
    connect(m_link, &FieldDataLink::changed, this, &Memo::refreshFromField);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_refreshing)
            m_dirty = true;
    });
}

dataset::DataSource *Memo::dataSource() const { return m_link->dataSource(); }
void Memo::setDataSource(dataset::DataSource *source) { m_link->setDataSource(source); }
QString Memo::dataField() const { return m_link->fieldName(); }
void Memo::setDataField(const QString &name) { m_link->setFieldName(name); }

void Memo::refreshFromField()
{
    const dataset::Field *f = m_link->field();
    if (!f)
        return;
    m_refreshing = true;
    if (toPlainText() != f->AsString())
        setPlainText(f->AsString());
    m_refreshing = false;
    m_dirty = false;
}

void Memo::focusOutEvent(QFocusEvent *event)
{
    if (m_dirty && m_link->canModify()) {
        m_dirty = false;
        m_link->writeText(toPlainText());
    }
    QPlainTextEdit::focusOutEvent(event);
}

} // namespace tarvelo::widgets

/*
 * Mirrors a Boolean field in a check box: the link's changes set the tick, user toggles write the
 * new value back through the link, and m_refreshing keeps the two paths from feeding each other.
 */
#include "DataCheckBox.h"

#include "FieldDataLink.h"

#include "platform/dataset/Field.h"

#include <QKeyEvent>

namespace tarvelo::widgets {

DataCheckBox::DataCheckBox(QWidget *parent) : DataCheckBox(QString(), parent) {}

DataCheckBox::DataCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent), FieldBinding(new FieldDataLink(this))
{
    connect(dataLink(), &FieldDataLink::changed, this, &DataCheckBox::refreshFromField);
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        // Skipped while showing the field, so a refresh never writes back; unbound, nothing is
        // written.
        if (!m_refreshing && dataLink()->field())
            dataLink()->writeValue(on);
    });
}

void DataCheckBox::refreshFromField()
{
    const dataset::Field *f = dataLink()->field();
    // Unbound, the box keeps its state.
    if (!f)
        return;
    m_refreshing = true;
    // A null value shows unticked.
    setChecked(!f->IsNull() && f->AsBoolean());
    m_refreshing = false;
}

void DataCheckBox::keyPressEvent(QKeyEvent *event)
{
    // The key-down handler sees the key before the check box does.
    dispatchKeyDown(this, event, onKeyDown(), [this](QKeyEvent *e) { QCheckBox::keyPressEvent(e); });
}

} // namespace tarvelo::widgets

// The filter panel of the list forms, and the binding of the list tools (filter panel, column
// chooser, export menu) to their handlers.

#include "TKelDBFormList.h"
#include "ui_TKelDBFormList.h"

#include "ListFilterText.h"

#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/SpeedButton.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <functional>

namespace listfilter = tarvelo::forms::listfilter;

namespace {

// Hands the events of one watched object to a handler; the handler's true swallows the event.
class EventWatcher : public QObject {
public:
    EventWatcher(QObject *watched, std::function<bool(QEvent *)> handler)
        : QObject(watched), m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override { return m_handler(event); }

private:
    std::function<bool(QEvent *)> m_handler;
};

} // namespace

void TKelDBFormList::createListTools()
{
    ComboBoxField = ui->ComboBoxField;
    ComboBoxFilterSymbolText = ui->ComboBoxFilterSymbolText;
    ComboBoxFilterSymbol = ui->ComboBoxFilterSymbol;
    EditValue = ui->EditValue;
    ButtonFilterOk = ui->ButtonFilterOk;
    ButtonFilterCancel = ui->ButtonFilterCancel;

    connect(SpeedButtonFiltrar, &QAbstractButton::clicked, this, [this] { SpeedButtonFiltrarClick(SpeedButtonFiltrar); });
    connect(ButtonFilterOk, &QAbstractButton::clicked, this, [this] { ButtonFilterOkClick(ButtonFilterOk); });
    connect(ButtonFilterCancel, &QAbstractButton::clicked, this, [this] { ButtonFilterCancelClick(ButtonFilterCancel); });
    new EventWatcher(EditValue, [this](QEvent *event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        int code = key->key();
        EditValueKeyDown(EditValue, code, key->modifiers());
        // Enter ends here, so that it presses no default button of a window holding the list.
        return code == 0;
    });

    connect(SpeedButtonConfigurar, &QAbstractButton::clicked, this, [this] { SpeedButtonConfigurarClick(SpeedButtonConfigurar); });
    // Only the check box of an entry changes its tick; the chooser's refill is done with the
    // list's signals blocked.
    connect(wwListBoxColumns, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        wwListBoxColumnsItemControlClick(wwListBoxColumns, wwListBoxColumns->row(item),
                                         item->checkState() != Qt::Checked);
    });

    // The menu pops up as the button goes down, whichever mouse button it is.
    new EventWatcher(SpeedButtonExportar, [this](QEvent *event) {
        if (event->type() == QEvent::MouseButtonPress && SpeedButtonExportar->isEnabled()) {
            SpeedButtonExportarMouseUp(SpeedButtonExportar);
            return true;
        }
        return false;
    });
    for (QAction *item : PopupMenuExport->actions())
        connect(item, &QAction::triggered, this, [this, item] { MenuItemHTMLClick(item); });
}

void TKelDBFormList::SpeedButtonFiltrarClick(QObject *)
{
    // The panel's own flag: the list's PanelContainer may live in another window's tab.
    PanelFiltrar->setVisible(PanelFiltrar->isHidden());
    if (PanelFiltrar->isHidden())
        return;

    ComboBoxField->clear();
    EditValue->clear();
    for (const tarvelo::widgets::DataGridColumn *column : wwDataGrid->columns())
        if (!listfilter::isSystemField(column->fieldName()))
            ComboBoxField->addItem(column->fieldName());
    ComboBoxField->setCurrentIndex(ComboBoxField->count() > 0 ? 0 : -1);
    if (const tarvelo::widgets::DataGridColumn *current = wwDataGrid->selectedColumn()) {
        const int at = ComboBoxField->findText(current->fieldName());
        if (at >= 0)
            ComboBoxField->setCurrentIndex(at);
    }
    ComboBoxFilterSymbolText->setCurrentIndex(0);
    ComboBoxFilterSymbol->setCurrentIndex(0);

    const QString filter = QueryMaster->Filter();
    if (filter.isEmpty() || !QueryMaster->Filtered())
        return;
    QStringList fields;
    for (int i = 0; i < ComboBoxField->count(); ++i)
        fields << ComboBoxField->itemText(i);
    QStringList symbols;
    for (int i = 0; i < ComboBoxFilterSymbol->count(); ++i)
        symbols << ComboBoxFilterSymbol->itemText(i);
    const listfilter::ReadBack back =
        listfilter::readBack(filter, fields, symbols, ComboBoxFilterSymbol->currentIndex());
    if (back.field >= 0)
        ComboBoxField->setCurrentIndex(back.field);
    if (back.symbol >= 0) {
        ComboBoxFilterSymbolText->setCurrentIndex(back.symbol);
        ComboBoxFilterSymbol->setCurrentIndex(back.symbol);
    }
    EditValue->setText(back.value);
}

void TKelDBFormList::ButtonFilterOkClick(QObject *)
{
    QString value = EditValue->text();
    const QString fieldName = ComboBoxField->currentText();
    // No field, or one the query lacks, ends here with the previous filter in force.
    const tarvelo::dataset::Field *field = QueryMaster->FieldByName(fieldName);
    if (field->kind() == tarvelo::dataset::FieldKind::Boolean)
        value = listfilter::booleanValue(value);
    ComboBoxFilterSymbol->setCurrentIndex(ComboBoxFilterSymbolText->currentIndex());
    const QString symbol = ComboBoxFilterSymbol->currentText();

    QueryMaster->setFiltered(false);
    QueryMaster->setFilter(listfilter::filterText(fieldName, symbol, value, field->kind()));
    QueryMaster->setFiltered(true);
}

void TKelDBFormList::EditValueKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        Key = 0;
        ButtonFilterOkClick(Sender);
    }
}

void TKelDBFormList::ButtonFilterCancelClick(QObject *)
{
    PanelFiltrar->setVisible(false);
    QueryMaster->setFiltered(false);
    QueryMaster->setFilter(QString());
}

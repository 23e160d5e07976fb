/*
 * Sets up the activities list in the order the base class asks for, then has FormCreate complete
 * it. The grid's draw hook is routed to an override that first calls the base drawing (the sort
 * arrow). It then paints the key column as a colour bar and the Imagen column as an icon from the
 * data module's image lists. Every post or delete on QueryMaster goes through
 * QueryMasterAfterPost, which re-reads the data module's copy of the table and asks the main
 * window to rebuild its toolbar.
 */
#include "TKelDBFormListActividades.h"

#include "TColorComboBox.h"
#include "TKelDBFormActividades.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Tags.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridCell.h"
#include "platform/widgets/FormRoles.h"

#include <QMetaObject>
#include <QPainter>

using tarvelo::widgets::CellAttributes;
using tarvelo::widgets::CellType;
using tarvelo::widgets::DataGrid;

TKelDBFormListActividades::TKelDBFormListActividades(QObject *owner) : TKelDBFormList(owner)
{
    setWindowTitle(QStringLiteral("Actividades"));
    sTabla = QStringLiteral("ACTIVIDADES");
    sClave = QStringLiteral("ID_ACTIVIDADES");
    sSQL = QStringLiteral("SELECT * FROM Actividades\r\nORDER BY Nombre");
    pDataSetToUpdate = DataModuleMain->Actividades;
    sFirstID = QStringLiteral("255");
    // The key is the colour: two activities may share one.
    bClaveUnica = false;
    // Parented to this list form, which therefore owns and frees it.
    FormActividades = new TKelDBFormActividades(this);
    tarvelo::component::setTagString(FormActividades, QStringLiteral("FormActividades"));
    pFormEdit = FormActividades;
    // Needs pFormEdit already set, since it ties the record form's bind sources to the list's.
    SetDataSources();
    wwDataGrid->addColumn(QStringLiteral("ID_ACTIVIDADES"), QStringLiteral("Color"), 100);
    wwDataGrid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 200);
    wwDataGrid->addColumn(QStringLiteral("Mostrar"), QStringLiteral("Mostrar"), 90)
        ->setControlType(tarvelo::widgets::ColumnControl::CheckBox);
    wwDataGrid->addColumn(QStringLiteral("Imagen"), QStringLiteral("Imagen"), 100);
    wwDataGrid->setOnCustomAfterDrawCell(
        [this](DataGrid *grid, CellAttributes &cell) { wwDataGridCustomAfterDrawCell(grid, cell); });
    // Post and delete share one handler, so either change triggers the same re-read and rebuild.
    const auto changed = [this](tarvelo::dataset::DataSet *set) { QueryMasterAfterPost(set); };
    connect(QueryMaster, &tarvelo::dataset::DataSet::afterPost, this, changed);
    connect(QueryMaster, &tarvelo::dataset::DataSet::afterDelete, this, changed);
    // Must come last; a designed column whose field the table lacks makes it throw DataSetError.
    FormCreate(this);
}

void TKelDBFormListActividades::wwDataGridCustomAfterDrawCell(QObject *Sender, CellAttributes &cell)
{
    TKelDBFormList::wwDataGridCustomAfterDrawCell(Sender, cell);
    // Titles, cells without a column and calls without a painter keep the base drawing only.
    if (cell.type != CellType::Data || !cell.column || !cell.painter)
        return;
    QPainter &painter = *cell.painter;
    const QString field = cell.column->fieldName();
    if (field.compare(QLatin1String("ID_ACTIVIDADES"), Qt::CaseInsensitive) == 0) {
        // The colour is the key: a bar of it in place of the number.
        painter.save();
        painter.fillRect(cell.rect, cell.background);
        // The bar is half the cell high, inset by a quarter of the height on every side: a 100×20
        // cell gives h = 10 and a 90×10 bar at (left+5, top+5).
        const qreal h = cell.rect.height() / 2.0;
        const QRectF bar(cell.rect.left() + h / 2, cell.rect.top() + h / 2, cell.rect.width() - h, h);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(TColorComboBox::colorOfValue(cell.value)));
        painter.drawRoundedRect(bar, 1, 1);
        painter.restore();
    } else if (field.compare(QLatin1String("Imagen"), Qt::CaseInsensitive) == 0) {
        TDataModuleMain *dm = DataModuleMain;
        // At a screen scale of 1 or less, the 32 list is drawn at 16 px; above it, the 64 list is
        // drawn at 32 px.
        const bool small = dm->GetScreenScale() <= 1;
        tarvelo::ui::ImageList *images = small ? dm->ImageListActividades32 : dm->ImageListActividades64;
        const int size = small ? 16 : 32;
        // The background is painted before the checks, so a missing list or a non-numeric value
        // leaves a blank cell rather than the number.
        painter.fillRect(cell.rect, cell.background);
        bool ok = false;
        // The value is read as a double and truncated, so "3.7" draws icon 3.
        const int index = int(cell.value.toDouble(&ok));
        if (!images || !ok)
            return;
        // Centred with a one-pixel nudge: a 16 px icon in a cell centred at (50,10) goes to
        // (43,3).
        const QRect target(cell.rect.center().x() - size / 2 + 1, cell.rect.center().y() - size / 2 + 1, size, size);
        images->draw(painter, target, index, size);
    }
}

void TKelDBFormListActividades::QueryMasterAfterPost(QObject *)
{
    // The shortcuts are built from the data module's own copy of the table, which does not see
    // what this list wrote until it reads the table again.
    if (pDataSetToUpdate && pDataSetToUpdate->Active())
        pDataSetToUpdate->Refresh();
    // Called by name; without a main form nothing is asked.
    if (QWidget *main = tarvelo::widgets::mainForm())
        QMetaObject::invokeMethod(main, "BuildToolbar");
}

// The grid layout file "layout.ini": each data grid's columns (field, width, visibility) and its
// data set's filter, per form, kept on this machine.

#include "TDataModuleMain.h"

#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/SqlText.h"
#include "platform/util/FailureCause.h"
#include "platform/util/IniFile.h"
#include "platform/widgets/DataGrid.h"

#include <QDir>
#include <QSet>

#include <stdexcept>

using tarvelo::util::IniFile;
using tarvelo::widgets::DataGrid;
using tarvelo::widgets::DataGridColumn;

namespace {

const QString kWidth = QStringLiteral("Width");
const QString kFieldName = QStringLiteral("FieldName");
const QString kVisible = QStringLiteral("Visible");
const QString kFilterStr = QStringLiteral("FilterStr");
// The column's title: tells apart two columns over one field ("Fecha" and "Inicio" of Comienzo).
const QString kTitle = QStringLiteral("Title");
constexpr int kDefaultWidth = 100;

QString sectionName(const QString &formName, const DataGrid *grid, int position)
{
    return formName + QLatin1Char('.') + grid->objectName() + QLatin1Char('.') + QString::number(position);
}

QList<DataGrid *> gridsOf(QObject *parent)
{
    QList<DataGrid *> grids;
    for (QObject *component : tarvelo::component::components(parent)) {
        if (!tarvelo::component::isKind(component, tarvelo::component::Kind::DataGrid))
            continue;
        auto *grid = qobject_cast<DataGrid *>(component);
        if (grid && grid->dataSource())
            grids.append(grid);
    }
    return grids;
}

void saveGrid(const QString &fileName, const QString &formName, const DataGrid *grid)
{
    IniFile ini(fileName);
    if (!ini.readOk())
        tarvelo::util::throwFileFailure(QStringLiteral("No se puede leer el archivo de diseño de las rejillas %1.")
                                            .arg(QDir::toNativeSeparators(fileName)),
                                        ini.errorString());
    const tarvelo::dataset::DataSet *dataSet = grid->dataSet();
    const QString filter = dataSet ? dataSet->Filter() : QString();
    for (int i = 0; i < grid->columnCount(); ++i) {
        const DataGridColumn *column = grid->column(i);
        const QString section = sectionName(formName, grid, i);
        ini.removeSection(section);
        ini.setValue(section, kWidth, QString::number(column->width()));
        ini.setValue(section, kFieldName, column->fieldName());
        ini.setValue(section, kVisible, column->isVisible() ? QStringLiteral("1") : QStringLiteral("0"));
        // A prefix test, as written: "Nom" also keeps a filter on "Nombre". A name that is not a
        // plain one starts the filter quoted.
        if (!column->fieldName().isEmpty()
            && (filter.startsWith(column->fieldName())
                || filter.startsWith(tarvelo::dataset::sqltext::nameInSql(column->fieldName()))))
            ini.setValue(section, kFilterStr, filter);
        if (!column->title().isEmpty())
            ini.setValue(section, kTitle, column->title());
    }
    if (!ini.save(IniFile::Encoding::Utf16LE))
        tarvelo::util::throwFileFailure(QStringLiteral("No se puede guardar el archivo de diseño de las rejillas %1.")
                                            .arg(QDir::toNativeSeparators(fileName)),
                                        ini.errorString());
}

// The column a section places: one not placed yet by an earlier section that shows the field,
// the one with the section's title when it names one and such a column has it. A section
// without a title (an older file) takes the first of them. Looking only at the columns not yet
// placed keeps two columns over one field ("Fecha" and "Inicio" of Comienzo) apart.
DataGridColumn *columnForSection(const IniFile &ini, const QString &section, const DataGrid *grid,
                                 const QSet<const DataGridColumn *> &placed)
{
    const QString fieldName = ini.value(section, kFieldName);
    if (fieldName.isEmpty())
        return nullptr;
    const QString title = ini.value(section, kTitle);
    DataGridColumn *first = nullptr;
    for (DataGridColumn *column = grid->findColumn(fieldName); column;
         column = grid->findColumn(fieldName, column->index() + 1)) {
        if (placed.contains(column))
            continue;
        if (title.isEmpty() || column->title() == title)
            return column;
        if (!first)
            first = column;
    }
    return first;
}

// Moving each saved column to its position while the position runs upwards rebuilds the saved
// order for the columns that still exist; the others keep the places left to them.
void restoreGrid(const IniFile &ini, const QString &formName, DataGrid *grid)
{
    tarvelo::dataset::DataSet *dataSet = grid->dataSet();
    QSet<const DataGridColumn *> placed;
    grid->beginUpdate();
    for (int i = 0; i < grid->columnCount(); ++i) {
        const QString section = sectionName(formName, grid, i);
        DataGridColumn *column = columnForSection(ini, section, grid, placed);
        if (!column)
            continue;
        placed.insert(column);
        grid->moveColumn(column->index(), i);
        bool ok = false;
        const int width = ini.value(section, kWidth).trimmed().toInt(&ok);
        column->setWidth(ok ? width : kDefaultWidth);
        column->setVisible(ini.value(section, kVisible) == QLatin1String("1"));
        const QString filter = ini.value(section, kFilterStr);
        if (!filter.isEmpty() && dataSet)
            dataSet->setFilter(filter);
    }
    grid->endUpdate();
    grid->refreshDisplay();
}

} // namespace

void TDataModuleMain::SetGridLayout(QObject *ParentControl, const QString &sFormName, bool bSave)
{
    if (!ParentControl)
        return;
    const QString fileName = sPath + QStringLiteral("layout.ini");
    for (DataGrid *grid : gridsOf(ParentControl)) {
        if (bSave) {
            saveGrid(fileName, sFormName, grid);
            continue;
        }
        // A file that cannot be read, or whose bytes are no text in the encoding it claims (cut
        // short, written in another encoding), restores nothing: the grid stays as designed.
        const IniFile ini(fileName);
        if (ini.readOk() && ini.wellFormed())
            restoreGrid(ini, sFormName, grid);
    }
}

/*
 * Sets up the documents list from its FormCreate override rather than from its constructor; that
 * override then calls the base completion. Rows inserted through the edit buffer get their link
 * fields (ID_TABLA, ID_CLAVE) from the last table and key passed to ShowDocumentsOf. That method
 * also filters QueryMaster to those documents, so call it before inserting; until then new rows
 * get empty links.
 */
#include "TKelDBFormListBinarios.h"

#include "TKelDBFormBinarios.h"

#include "FormActionList.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Tags.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

TKelDBFormListBinarios::TKelDBFormListBinarios(QObject *owner) : TKelDBFormList(owner)
{
    setObjectName(QStringLiteral("KelDBFormListBinarios"));
    setWindowTitle(QStringLiteral("Documentos"));
    FormCreate(this);
}

TKelDBFormBinarios *TKelDBFormListBinarios::formBinarios() const
{
    // Null when no record form exists or it is of another type.
    return qobject_cast<TKelDBFormBinarios *>(pFormEdit);
}

void TKelDBFormListBinarios::FormCreate(QObject *Sender)
{
    sTabla = QStringLiteral("BINARIOS");
    sClave = QStringLiteral("ID_BINARIOS");
    sSQL = QStringLiteral("SELECT * FROM Binarios\nORDER BY ID_BINARIOS DESC");
    // Tolerates a missing data module by leaving no table object to update.
    pDataSetToUpdate = DataModuleMain ? DataModuleMain->Binarios : nullptr;
    sFirstID = QStringLiteral("000001");
    auto *record = new TKelDBFormBinarios(this);
    tarvelo::component::setTagString(record, QStringLiteral("FormBinarios"));
    pFormEdit = record;
    SetDataSources();

    wwDataGrid->addColumn(QStringLiteral("ID_BINARIOS"), QStringLiteral("Id."), 80);
    wwDataGrid->addColumn(QStringLiteral("Fecha"), QStringLiteral("Fecha"), 100);
    wwDataGrid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 300);
    wwDataGrid->addColumn(QStringLiteral("Clase"), QStringLiteral("Tipo"), 120);
    wwDataGrid->addColumn(QStringLiteral("ID_TABLA"), QStringLiteral("Vinculado"), 120);
    wwDataGrid->addColumn(QStringLiteral("ID_CLAVE"), QStringLiteral("Clave"), 120);
    wwDataGrid->addColumn(QStringLiteral("Documento"), QStringLiteral("Documento"))->setVisible(false);

    // No copies of a document: its blob would be shared by two rows.
    DataSetCopy->setVisible(false);
    // Names not found among the children are skipped.
    for (const char *name : {"SpeedButton9", "Image1"})
        if (auto *widget = findChild<QWidget *>(QString::fromLatin1(name)))
            widget->hide();

    // A direct connection, so the link fields are written within the insert call itself.
    connect(ClientDataSetMaster, &tarvelo::dataset::DataSet::afterInsert, this,
            [this](tarvelo::dataset::DataSet *set) { ClientDataSetMasterAfterInsert(set); }, Qt::DirectConnection);

    // Runs after the columns and the record form exist, as the base's completion requires.
    TKelDBFormList::FormCreate(Sender);
}

void TKelDBFormListBinarios::ClientDataSetMasterAfterInsert(tarvelo::dataset::DataSet *DataSet)
{
    DataSet->FieldByName(QStringLiteral("ID_TABLA"))->setAsString(sTablaRef);
    DataSet->FieldByName(QStringLiteral("ID_CLAVE"))->setAsString(sClaveRef);
}

void TKelDBFormListBinarios::ShowDocumentsOf(const QString &sTabla, const QString &sClave)
{
    // Closed first so the new filter takes effect on the reopen's read.
    QueryMaster->Close();
    // Both values pass through ParseQuery before being placed inside the quotes.
    QueryMaster->setFilter(QStringLiteral("ID_TABLA = '%1' AND ID_CLAVE = '%2'")
                               .arg(DataModuleMain->ParseQuery(sTabla), DataModuleMain->ParseQuery(sClave)));
    QueryMaster->setFiltered(true);
    QueryMaster->Open();
    // Kept for ClientDataSetMasterAfterInsert, which stamps them on later new rows.
    sTablaRef = sTabla;
    sClaveRef = sClave;
}

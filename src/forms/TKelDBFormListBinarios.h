#pragma once

#include "TKelDBFormList.h"

class TKelDBFormBinarios;

// The documents list ("Documentos"): the rows of BINARIOS, newest key first. The main window shows
// all documents; the event and contact record forms embed one, filtered to their record, and set
// sTablaRef and sClaveRef so that a new document is linked to that record.
class TKelDBFormListBinarios : public TKelDBFormList {
    Q_OBJECT
    Q_PROPERTY(QString sTablaRef MEMBER sTablaRef)
    Q_PROPERTY(QString sClaveRef MEMBER sClaveRef)

public:
    Q_INVOKABLE explicit TKelDBFormListBinarios(QObject *owner = nullptr);

    // Written into ID_TABLA and ID_CLAVE of every new document; empty unless an embedding record
    // form sets them.
    QString sTablaRef;
    QString sClaveRef;

    // Shows only the documents of record sClave of table sTabla and links new ones to it.
    void ShowDocumentsOf(const QString &sTabla, const QString &sClave);

    TKelDBFormBinarios *formBinarios() const;

    void FormCreate(QObject *Sender);
    // The edit buffer's new row: the link of a new document.
    void ClientDataSetMasterAfterInsert(tarvelo::dataset::DataSet *DataSet);
};

#pragma once

#include "TKelDBFormList.h"

class TKelDBFormActividades;

// The list of the account's activities (table ACTIVIDADES). The grid paints each activity's
// colour as a bar and its icon in place of the numbers. Every post or delete of a row asks the
// main window to rebuild its activity shortcuts.
class TKelDBFormListActividades : public TKelDBFormList {
    Q_OBJECT

public:
    Q_INVOKABLE explicit TKelDBFormListActividades(QObject *owner = nullptr);

    TKelDBFormActividades *FormActividades = nullptr;

    // The base drawing (the sort arrow), then the colour bar and the icon cells.
    void wwDataGridCustomAfterDrawCell(QObject *Sender, tarvelo::widgets::CellAttributes &CellAttributes);
    // After a post or a delete of QueryMaster: the data module's activities read again and the
    // main window's shortcuts rebuilt.
    void QueryMasterAfterPost(QObject *DataSet);
};

// The filter panel of the list forms.

#include "TKelDBFormList.h"

void TKelDBFormList::SpeedButtonFiltrarClick(QObject *)
{
    PanelFiltrar->setVisible(!PanelFiltrar->isVisibleTo(this));
}

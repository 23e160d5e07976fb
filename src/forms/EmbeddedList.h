#pragma once

class QWidget;
class TKelDBFormList;

namespace tarvelo::forms {

// Puts a list form that a record form owns into one of that form's tabs: its query closed until
// the record form filters it, its panel in the tab with a normal window style and without its
// header, the grid filling the panel with a margin of 10 around it and the search box inset by 10
// at left, top and right.
void embedListInTab(TKelDBFormList *list, QWidget *tab);

} // namespace tarvelo::forms

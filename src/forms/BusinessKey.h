#pragma once

#include <QString>

class TKelDBFormList;

namespace tarvelo::forms {

// Whether the list's record form has a control, bound to the business key (sClave), in which
// the user can type: one that is neither read-only nor marked "Deshabilitado". Controls of other
// windows hanging from the record form (an embedded list's record form) do not count.
bool keyTypedByUser(const TKelDBFormList &list);

// A copy starts from every field of the source row. When the user cannot type the business key,
// the copy's key is emptied here, so that the copy shows none of the source's linked rows and
// the save step gives it the next identifier, as it gives a new row.
void dropCopiedKeyNobodyCanType(TKelDBFormList &list);

// Settles the business key of the edit buffer (in edit state) before an insert or copy goes to
// the cloud. The table is pulled first; then:
// - a key the user typed that another row already holds is refused;
// - a key the user could not type that another row holds, and an empty key, get the next
//   identifier (the list's first identifier when there is none);
// - when the pull did not complete, nothing is guessed from the stale table: refused.
// Empty text when the buffer may be sent; else the Spanish message for the user, the buffer
// left as the user had it. A list whose rows may share a key (bClaveUnica false) with a key
// already set is neither pulled nor checked.
QString settleBusinessKey(TKelDBFormList &list);

} // namespace tarvelo::forms

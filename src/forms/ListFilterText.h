#pragma once

#include "platform/dataset/FieldKind.h"

#include <QString>
#include <QStringList>

// The filter texts of the list forms' filter panel: one condition on one field, written as the
// field name, the operator's symbol and the typed value (Nombre LIKE '%O''Neil%', Imagen>=5,
// Mostrar=1), and read back into the panel's controls from a filter text kept with the layout.
namespace tarvelo::forms::listfilter {

// Fields the user neither filters on nor chooses: the cloud's keys and time stamp.
bool isSystemField(const QString &name);

// True for the kinds whose values are written between single quotes: text, memo, date, date-time.
bool isQuotedKind(tarvelo::dataset::FieldKind kind);

// A value typed for a Boolean field: anything within "sisísÍ" (after lower-casing A to Z) is 1,
// anything within "no" is 0; an empty value stays empty and any other one stays as typed.
QString booleanValue(const QString &typed);

// The filter text for `field`, `symbol` and the typed `value` on a field of `kind`. A symbol with
// " LIKE" wraps the value in "%". The field stays one name: a plain name is written as it stands,
// any other between double quotes ("Nombre y apellidos" LIKE '%a%'). The value always stays one
// literal: single quotes are doubled inside quotes, and on a field written without quotes a value
// that is not a plain number (or true / false) is quoted as text, so that typed text can never
// add to the condition.
QString filterText(const QString &field, const QString &symbol, const QString &value,
                   tarvelo::dataset::FieldKind kind);

// What a filter text puts back into the panel. `field` is the last of `fields` that occurs
// anywhere in the text and `symbol` the last of `symbols` that does (-1: none occurs, keep the
// selection); a text that starts with a quoted name names its field exactly, and only what
// follows that name is searched for the symbol and the value. `value` is what follows the first
// occurrence of the symbol in force (the one found, else `currentSymbol`): the quoted text with
// doubled quotes made single when it starts with a quote, without any "%" when the text holds
// " LIKE".
struct ReadBack {
    int field = -1;
    int symbol = -1;
    QString value;
};
ReadBack readBack(const QString &filter, const QStringList &fields, const QStringList &symbols,
                  int currentSymbol);

} // namespace tarvelo::forms::listfilter

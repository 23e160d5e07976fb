#pragma once

#include "TKelDBFormList.h"

class TKelDBFormContactos;

// The contacts list ("Contactos", table CONTACTOS), newest code first. The main window opens it in
// a tab and reads the name of its current row for the activity shortcuts.
class TKelDBFormListContactos : public TKelDBFormList {
    Q_OBJECT

public:
    Q_INVOKABLE explicit TKelDBFormListContactos(QObject *owner = nullptr);

    TKelDBFormContactos *formContactos() const;
};

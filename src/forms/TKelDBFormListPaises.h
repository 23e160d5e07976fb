#pragma once

#include "TKelDBFormList.h"

class TKelDBFormPaises;

// The list of the account's countries (table PAISES).
class TKelDBFormListPaises : public TKelDBFormList {
    Q_OBJECT

public:
    Q_INVOKABLE explicit TKelDBFormListPaises(QObject *owner = nullptr);

    TKelDBFormPaises *FormPaises = nullptr;
};

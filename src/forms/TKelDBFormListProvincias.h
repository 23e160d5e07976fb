#pragma once

#include "TKelDBFormList.h"

class TKelDBFormProvincias;

// The list of the account's provinces (table PROVINCIAS).
class TKelDBFormListProvincias : public TKelDBFormList {
    Q_OBJECT

public:
    Q_INVOKABLE explicit TKelDBFormListProvincias(QObject *owner = nullptr);

    TKelDBFormProvincias *FormProvincias = nullptr;
};

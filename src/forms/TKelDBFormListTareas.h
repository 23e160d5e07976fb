#pragma once

#include "TKelDBFormListEventos.h"

// The events in the grid alone, without the planner; it runs the events list's script.
class TKelDBFormListTareas : public TKelDBFormListEventos {
    Q_OBJECT

public:
    Q_INVOKABLE explicit TKelDBFormListTareas(QObject *owner = nullptr);
};

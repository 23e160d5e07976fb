#pragma once

#include "Tags.h"

#include <QObject>

namespace tarvelo::component {

// Base of our non-visual components (data sets, image lists, ...): a QObject with the Tag
// slots that is owned by `owner` (see Ownership.h) and, for thread affinity and lookups, also
// its Qt child. The owner frees it.
class Component : public QObject {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS

public:
    explicit Component(QObject *owner = nullptr);
};

} // namespace tarvelo::component

/*
 * Constructs a component as both the Qt child and an owned component of owner.
 */
#include "Component.h"

#include "Ownership.h"

namespace tarvelo::component {

Component::Component(QObject *owner) : QObject(owner)
{
    if (owner)
        addComponent(owner, this);
}

} // namespace tarvelo::component

/*
 * Keeps one process-wide table from event type name to adapter factory, together with the enable
 * switch, in a static created on first use.
 */
#include "platform/script/EventBroker.h"

#include "platform/script/EventDispatcher.h"

#include <QHash>

namespace tarvelo::script {

namespace {

struct Broker {
    QHash<QString, EventBroker::Factory> adapters;
    bool enabled = true;
};

Broker &broker()
{
    static Broker instance;
    return instance;
}

} // namespace

void EventBroker::registerAdapter(const QString &eventType, Factory factory)
{
    broker().adapters.insert(eventType, std::move(factory));
}

bool EventBroker::hasAdapter(const QString &eventType)
{
    return broker().adapters.contains(eventType);
}

std::unique_ptr<EventDispatcher> EventBroker::createDispatcher(const QString &eventType)
{
    const auto found = broker().adapters.constFind(eventType);
    // An unknown type and an empty factory both give nullptr. A registered factory is called anew
    // each time, so each caller owns a fresh adapter.
    return found != broker().adapters.cend() && *found ? (*found)() : nullptr;
}

bool EventBroker::enabled()
{
    return broker().enabled;
}

void EventBroker::setEnabled(bool enabled)
{
    broker().enabled = enabled;
}

} // namespace tarvelo::script

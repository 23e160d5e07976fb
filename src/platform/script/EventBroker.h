#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace tarvelo::script {

class EventDispatcher;

// The event adapters of the whole process, one per event type (named as its type, e.g.
// "TCloseQueryEvent"), and the switch that lets events reach scripts. Registering a type again
// replaces its adapter: script hosts register theirs every time they are created. While the
// broker is disabled, adapters run no routines and leave the events' arguments as they were.
// Main thread only.
class EventBroker {
public:
    using Factory = std::function<std::unique_ptr<EventDispatcher>()>;

    static void registerAdapter(const QString &eventType, Factory factory);
    static bool hasAdapter(const QString &eventType);
    // A new adapter for the event type; nullptr when none is registered.
    static std::unique_ptr<EventDispatcher> createDispatcher(const QString &eventType);

    static bool enabled();
    static void setEnabled(bool enabled);
};

} // namespace tarvelo::script

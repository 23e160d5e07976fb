#include "Tags.h"

#include <QMetaObject>
#include <QVariant>

namespace tarvelo::component {

namespace {

bool hasDeclaredProperty(const QObject *object, const char *name)
{
    return object->metaObject()->indexOfProperty(name) >= 0;
}

// A dynamic TagObject is a plain pointer inside a QVariant. This hidden child clears it when
// the referenced object dies; it keeps one connection only, however often TagObject is set
// (the type-ahead timer sets it on every keystroke).
class TagObjectGuard : public QObject {
public:
    explicit TagObjectGuard(QObject *owner) : QObject(owner) { setObjectName(kName); }

    static constexpr char kName[] = "_tarvelo_TagObjectGuard";

    void watch(QObject *target)
    {
        disconnect(m_connection);
        if (!target)
            return;
        QObject *owner = parent();
        m_connection = connect(target, &QObject::destroyed, this, [owner, target] {
            if (owner->property(kTagObjectProperty).value<QObject *>() == target)
                owner->setProperty(kTagObjectProperty, QVariant::fromValue<QObject *>(nullptr));
        });
    }

private:
    QMetaObject::Connection m_connection;
};

TagObjectGuard *guardOf(QObject *component)
{
    // Only this file creates children of that name, so the cast is safe.
    auto *found = component->findChild<QObject *>(TagObjectGuard::kName, Qt::FindDirectChildrenOnly);
    return found ? static_cast<TagObjectGuard *>(found) : new TagObjectGuard(component);
}

} // namespace

int tag(const QObject *component)
{
    return component->property(kTagProperty).toInt();
}

void setTag(QObject *component, int value)
{
    component->setProperty(kTagProperty, value);
}

QString tagString(const QObject *component)
{
    return component->property(kTagStringProperty).toString();
}

void setTagString(QObject *component, const QString &value)
{
    component->setProperty(kTagStringProperty, value);
}

QObject *tagObject(const QObject *component)
{
    return component->property(kTagObjectProperty).value<QObject *>();
}

void setTagObject(QObject *component, QObject *value)
{
    component->setProperty(kTagObjectProperty, QVariant::fromValue<QObject *>(value));
    if (!hasDeclaredProperty(component, kTagObjectProperty))
        guardOf(component)->watch(value);
}

} // namespace tarvelo::component

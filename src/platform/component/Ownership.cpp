#include "Ownership.h"

#include <QPointer>
#include <QThread>
#include <QVariant>

#include <vector>

namespace tarvelo::component {

namespace {

constexpr char kListName[] = "_tarvelo_ComponentList";
constexpr char kOwnerProperty[] = "_tarvelo_owner";

bool isInternalName(const QString &name)
{
    return name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1String("_q_"))
        || name.startsWith(QLatin1String("_tarvelo_"));
}

// Qt widgets whose children are all Qt's own, some with plain names (a tab bar's
// "ScrollLeftButton").
bool hasOnlyInternalChildren(const QObject *object)
{
    return object->inherits("QTabBar");
}

// The ordered list of one owner. A child of the owner, so Qt destroys it with the owner
// whatever the owner is; destroying it frees the components.
class ComponentList : public QObject {
public:
    explicit ComponentList(QObject *owner) : QObject(owner) { setObjectName(kListName); }

    ~ComponentList() override { destroyAll(); }

    void append(QObject *component)
    {
        Entry entry;
        entry.object = component;
        // Context `this`: the connection ends with the list, so a list that is already gone
        // is never called back.
        entry.connection = connect(component, &QObject::destroyed, this, [this] { purgeDead(); });
        m_entries.push_back(std::move(entry));
    }

    bool remove(QObject *component)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->object == component) {
                disconnect(it->connection);
                m_entries.erase(it);
                return true;
            }
        }
        return false;
    }

    QList<QObject *> live() const
    {
        QList<QObject *> result;
        result.reserve(qsizetype(m_entries.size()));
        for (const Entry &entry : m_entries) {
            if (entry.object)
                result.append(entry.object.data());
        }
        return result;
    }

    // Last first, as the components were created first to last. Each component is taken out
    // of the list before it is deleted; deleting it may delete others (its Qt children), which
    // then leave the list through their destroyed signal.
    void destroyAll()
    {
        while (!m_entries.empty()) {
            Entry entry = std::move(m_entries.back());
            m_entries.pop_back();
            disconnect(entry.connection);
            if (QObject *object = entry.object.data()) {
                object->setProperty(kOwnerProperty, QVariant());
                delete object;
            }
        }
    }

private:
    struct Entry {
        QPointer<QObject> object;
        QMetaObject::Connection connection;
    };

    // A QPointer is already null when `destroyed` is emitted, so dead entries are the null ones.
    void purgeDead()
    {
        std::erase_if(m_entries, [](const Entry &entry) { return entry.object.isNull(); });
    }

    std::vector<Entry> m_entries;
};

ComponentList *listOf(const QObject *owner)
{
    // Only this file creates children of that name, so the cast is safe.
    QObject *found = owner->findChild<QObject *>(kListName, Qt::FindDirectChildrenOnly);
    return static_cast<ComponentList *>(found);
}

ComponentList *ensureListOf(QObject *owner)
{
    ComponentList *list = listOf(owner);
    return list ? list : new ComponentList(owner);
}

void collectDesigned(QObject *owner, QObject *parent)
{
    // A copy: the first addComponent on a fresh owner adds the owner's hidden list as a child
    // of that same object while we walk its children.
    const QObjectList children = parent->children();
    for (QObject *child : children) {
        const QString name = child->objectName();
        if (!name.isEmpty() && !isInternalName(name) && !ownerOf(child) && child != owner)
            addComponent(owner, child);
        // An object that owns components (an embedded form or frame) keeps what lies under it.
        if (!listOf(child) && !hasOnlyInternalChildren(child))
            collectDesigned(owner, child);
    }
}

} // namespace

void addComponent(QObject *owner, QObject *component)
{
    Q_ASSERT(component);
    Q_ASSERT(owner != component);
    QObject *previous = ownerOf(component);
    if (previous == owner)
        return;
    if (previous)
        removeComponent(previous, component);
    if (!owner)
        return;
    Q_ASSERT(owner->thread() == QThread::currentThread());
    ensureListOf(owner)->append(component);
    component->setProperty(kOwnerProperty, QVariant::fromValue(owner));
}

void removeComponent(QObject *owner, QObject *component)
{
    if (!owner || !component)
        return;
    ComponentList *list = listOf(owner);
    if (list && list->remove(component))
        component->setProperty(kOwnerProperty, QVariant());
}

QObject *ownerOf(const QObject *component)
{
    // The property never dangles: an owner takes it away before it frees or releases a
    // component, and an owner cannot die while it still owns something.
    return component->property(kOwnerProperty).value<QObject *>();
}

QList<QObject *> components(const QObject *owner)
{
    const ComponentList *list = listOf(owner);
    return list ? list->live() : QList<QObject *>();
}

int componentCount(const QObject *owner)
{
    return int(components(owner).size());
}

QObject *findComponent(const QObject *owner, QStringView name)
{
    if (name.isEmpty())
        return nullptr;
    const QList<QObject *> owned = components(owner);
    for (QObject *component : owned) {
        if (QStringView(component->objectName()).compare(name, Qt::CaseInsensitive) == 0)
            return component;
    }
    return nullptr;
}

void destroyComponents(QObject *owner)
{
    if (ComponentList *list = listOf(owner))
        list->destroyAll();
}

void ownDesignedChildren(QObject *owner, QObject *root)
{
    collectDesigned(owner, root ? root : owner);
}

} // namespace tarvelo::component

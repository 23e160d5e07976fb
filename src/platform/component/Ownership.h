#pragma once

#include <QList>
#include <QObject>
#include <QStringView>

// Ownership of components, apart from Qt's parent/child tree.
//
// A form or the data module owns an ordered list of components ("the components a form owns,
// in order"). Ownership is not the visual parent: a list form's PanelContainer may live in a
// tab of the main window while the list form still owns it and frees it.
//
// Rules:
//  - An owner frees what it owns when it is destroyed, last component first. A component that
//    was destroyed earlier (by its Qt parent, by `delete`, by deleteLater) has already left the
//    list, so nothing is freed twice.
//  - A component has at most one owner; adding it to another owner moves it.
//  - The list lives in a hidden child of the owner (object name "_tarvelo_ComponentList"), so
//    it dies with the owner whatever the owner's class is. Owner and component must live in
//    the same thread; all calls are made from that thread.
//  - Ownership cycles (A owns B owns A) are programming errors.
//
// The moment of freeing is the destruction of the owner's QObject part, after the derived
// class's destructor body. A derived destructor that needs its components gone earlier calls
// destroyComponents(this) itself.
namespace tarvelo::component {

// Appends `component` to the components of `owner`. Already owned by `owner`: keeps its place.
// Owned by another owner: leaves that one first. A null owner just releases the component.
void addComponent(QObject *owner, QObject *component);

// `component` is no longer owned by `owner` (it is not deleted). Does nothing when `owner`
// does not own it.
void removeComponent(QObject *owner, QObject *component);

// The owner of `component`, or null.
QObject *ownerOf(const QObject *component);

// The live components of `owner` in ownership order.
QList<QObject *> components(const QObject *owner);
int componentCount(const QObject *owner);

// The first component of `owner` whose object name equals `name` without regard to case;
// null when there is none or `name` is empty.
QObject *findComponent(const QObject *owner, QStringView name);

template <typename T>
T *findComponent(const QObject *owner, QStringView name)
{
    return qobject_cast<T *>(findComponent(owner, name));
}

// Frees every component of `owner` now, last first.
void destroyComponents(QObject *owner);

// Makes `owner` own the designed objects under `root` (default: `owner` itself): every
// descendant, in depth-first creation order, whose object name is set and is not one of Qt's
// internal names ("qt_...", "_q_...", the insides of a tab bar). Objects already owned by
// someone keep their owner, and the descendants of an object that owns components itself (an
// embedded form) are left to it. This is how a form built from a .ui file gets its component
// list.
void ownDesignedChildren(QObject *owner, QObject *root = nullptr);

} // namespace tarvelo::component

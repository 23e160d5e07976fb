#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// Every component carries three free slots that forms and scripts use for small state:
// `Tag` (int), `TagString` (text) and `TagObject` (an object, not owned).
//
// Two ways to have them:
//  - Our own classes put TARVELO_COMPONENT_TAGS right after Q_OBJECT. That declares real
//    Q_PROPERTYs, which the script engine sees (it does not see dynamic properties), and
//    keeps TagObject in a QPointer so it reads as null once the object is gone.
//  - Any other QObject (a plain Qt widget, say) gets them as dynamic properties of the same
//    names through the functions below.
// The functions below work for both, so code outside a class always goes through them.
//
// The macro leaves the access level at `private:`; write `public:` after it. Use it once per
// class hierarchy (tarvelo::component::Component already has it).
#define TARVELO_COMPONENT_TAGS                                                                    \
    Q_PROPERTY(int Tag READ componentTag WRITE setComponentTag)                                   \
    Q_PROPERTY(QString TagString READ componentTagString WRITE setComponentTagString)             \
    Q_PROPERTY(QObject *TagObject READ componentTagObject WRITE setComponentTagObject)            \
public:                                                                                           \
    int componentTag() const { return m_componentTag; }                                           \
    void setComponentTag(int value) { m_componentTag = value; }                                   \
    QString componentTagString() const { return m_componentTagString; }                           \
    void setComponentTagString(const QString &value) { m_componentTagString = value; }            \
    QObject *componentTagObject() const { return m_componentTagObject.data(); }                   \
    void setComponentTagObject(QObject *value) { m_componentTagObject = value; }                  \
                                                                                                  \
private:                                                                                          \
    int m_componentTag = 0;                                                                       \
    QString m_componentTagString;                                                                 \
    QPointer<QObject> m_componentTagObject;

namespace tarvelo::component {

inline constexpr char kTagProperty[] = "Tag";
inline constexpr char kTagStringProperty[] = "TagString";
inline constexpr char kTagObjectProperty[] = "TagObject";

// 0 when never set.
int tag(const QObject *component);
void setTag(QObject *component, int value);

// Empty when never set.
QString tagString(const QObject *component);
void setTagString(QObject *component, const QString &value);

// Null when never set or when the object it referred to has been destroyed.
QObject *tagObject(const QObject *component);
void setTagObject(QObject *component, QObject *value);

} // namespace tarvelo::component

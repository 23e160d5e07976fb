#pragma once

#include <QObject>
#include <QString>

// The object a lookup combo's item carries: the row's business key and the text shown. The
// record forms read Key of the chosen item.
class TComboBoxObjectStrings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Key MEMBER Key)
    Q_PROPERTY(QString Value MEMBER Value)

public:
    TComboBoxObjectStrings(const QString &sKey, const QString &sValue, QObject *parent = nullptr)
        : QObject(parent), Key(sKey), Value(sValue)
    {
    }

    QString Key;
    QString Value;
};

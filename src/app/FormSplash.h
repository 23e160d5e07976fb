#pragma once

#include <QWidget>

// The start-up picture: a borderless 440 × 248 window centred on the screen, transparent outside
// its picture, shown while the data module is created. It has no behaviour of its own.
class FormSplash : public QWidget {
    Q_OBJECT
public:
    explicit FormSplash(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

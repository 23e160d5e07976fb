#pragma once

#include "platform/component/Tags.h"

#include <QLabel>

namespace tarvelo::widgets {

// A text label ("TLabel").
class Label : public QLabel {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TLabel")
    TARVELO_COMPONENT_TAGS

public:
    explicit Label(QWidget *parent = nullptr);
    explicit Label(const QString &text, QWidget *parent = nullptr);
};

// An image control ("TImage"): shows one picture, stretched to its size when `stretch` is on.
// The data module loads pictures from blob fields into it (kelBlob2Canvas).
class Image : public QLabel {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TImage")
    TARVELO_COMPONENT_TAGS

public:
    explicit Image(QWidget *parent = nullptr);
    void setStretch(bool stretch) { setScaledContents(stretch); }
};

} // namespace tarvelo::widgets

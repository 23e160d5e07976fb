/*
 * Constructors only; Image centres its picture in the label.
 */
#include "Label.h"

namespace tarvelo::widgets {

Label::Label(QWidget *parent) : QLabel(parent) {}

Label::Label(const QString &text, QWidget *parent) : QLabel(text, parent) {}

Image::Image(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

} // namespace tarvelo::widgets

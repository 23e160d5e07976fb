#pragma once

#include <QMap>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QString>

class QLabel;
class QTabWidget;

namespace tarvelo::forms {

// The caption of the tab that receives the definitions that name no tab.
inline const QString kDefaultFieldsTab = QStringLiteral("Campos adicionales");

// A tab page made for generated fields: the controls are placed on its area (widget()), which
// grows with the page and scrolls once the controls reach beyond it.
class FieldsPage : public QScrollArea {
    Q_OBJECT
public:
    explicit FieldsPage(QWidget *parent = nullptr);
    // Makes the area at least as large as the controls on it, so that the page scrolls to the
    // last of them instead of cutting it off.
    void fitArea();
};

// The widget that receives the controls of a tab page: the area of a page made for generated
// fields, the page itself otherwise (a designed tab).
QWidget *placementArea(QWidget *page);

// Where a definition without `Top` goes: below every generated control already placed in the
// same parent, one control's height (and a small gap) under the lowest of them.
class FieldFlow {
public:
    // The y for the next control placed in `area`: 0 when nothing was placed there yet.
    int nextTop(const QWidget *area) const;
    // Records a placed control (with its label) in its parent.
    void occupy(const QWidget *area, const QRect &box);

private:
    QMap<const QWidget *, int> m_bottoms;
};

// Fits a label's text into `room` pixels: a longer text is cut with "…" and shown whole as the
// label's tooltip, so that the label never runs under the control beside it.
void fitLabel(QLabel *label, int room);

} // namespace tarvelo::forms

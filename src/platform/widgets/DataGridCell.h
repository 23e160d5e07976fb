#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QVariant>

class QPainter;

namespace tarvelo::widgets {

class DataGridColumn;

enum class CellType { Title, Data, Footer };

// What the custom cell-drawing handlers of a data grid see and may change. The handler that
// runs before drawing may change `value` (an invalid value draws nothing), `text`, `background`,
// `textColor` and `font`; the one that runs after drawing paints over the cell with `painter`.
struct CellAttributes {
    CellType type = CellType::Data;
    DataGridColumn *column = nullptr; // null for a cell outside the columns
    int row = -1;                     // data rows only
    QVariant value;                   // the field's value (data cells)
    QString text;                     // the text drawn
    QRect rect;                       // in the painter's coordinates
    QColor background;
    QColor textColor;
    QFont font;
    bool selected = false;
    QPainter *painter = nullptr;      // after drawing only
};

} // namespace tarvelo::widgets

/*
 * Writes a data grid's visible rows as HTML, SYLK, tab-separated text or XML. Each writer first
 * takes the visible columns once through visibleColumns(), then walks every model row and each of
 * those columns. It gets text through cellText(), which turns check-box columns into Sí or No and
 * leaves the other columns to the model. Per-format helpers clean the text for the target encoding
 * or syntax. save() writes the bytes through QSaveFile, so the file is replaced only when the
 * whole write succeeds.
 */
#include "GridExport.h"

#include "DataGrid.h"
#include "DataGridModel.h"

#include "platform/util/FailureCause.h"
#include "platform/util/WholeFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace tarvelo::widgets::gridexport {

namespace {

// The exported columns; the four lists run in parallel, with entry i describing the i-th visible
// column.
struct Table {
    QStringList titles;
    QStringList fieldNames;
    QList<int> columns;          // model columns, in order
    QList<bool> numeric;         // per exported column
};

Table visibleColumns(const DataGrid &grid)
{
    Table table;
    const DataGridModel *model = grid.gridModel();
    for (int i = 0; i < grid.columnCount(); ++i) {
        const DataGridColumn *column = grid.column(i);
        if (!column->isVisible())
            continue;
        table.columns.append(i);
        table.titles.append(model->headerData(i, Qt::Horizontal).toString());
        table.fieldNames.append(column->fieldName());
        // The model decides this per column; it right-aligns HTML cells and makes SYLK write the
        // cell as a number.
        table.numeric.append(model->showsNumber(i));
    }
    return table;
}

QString cellText(const DataGrid &grid, int row, int column)
{
    const DataGridModel *model = grid.gridModel();
    if (grid.column(column)->controlType() == ColumnControl::CheckBox) {
        const QVariant value = model->cellValue(row, column);
        // An invalid value gives an empty cell rather than No.
        return value.isValid() ? (value.toBool() ? QStringLiteral("Sí") : QStringLiteral("No")) : QString();
    }
    return model->cellText(row, column);
}

void save(const QString &fileName, const QByteArray &bytes)
{
    QSaveFile file(fileName);
    // Any failure, whether opening, a short write or the commit, throws with the file name and the
    // device's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !util::commitWhole(file))
        util::throwFileFailure(QStringLiteral("No se puede guardar el archivo %1.").arg(fileName), file.errorString());
}

bool isControl(char32_t c)
{
    // Covers code points 0 to 31 and 127 to 159.
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Text the Windows-1252 code page holds: line ends become blanks, other control characters go,
// and what the code page lacks becomes "?" (its encoder would write the SUB control character).
QString windows1252Text(const QString &text)
{
    static QStringEncoder probe("windows-1252", QStringConverter::Flag::Stateless);
    QString out;
    out.reserve(text.size());
    // Code points 0x20 to 0x7E and 0xA0 to 0xFF are the same in Windows-1252 and Unicode, so they
    // go straight through; the remaining characters are probed one at a time.
    for (const char32_t c : QStringView(text).toUcs4()) {
        if (c == u'\r' || c == u'\n' || c == u'\t')
            out.append(QLatin1Char(' '));
        else if (isControl(c))
            continue;
        else if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            out.append(QChar(c));
        else if (const QString one = QString::fromUcs4(&c, 1); probe.isValid() && probe.encode(one) != QByteArray("\x1A"))
            out.append(one);
        else
            out.append(QLatin1Char('?'));
    }
    return out;
}

QString sylkText(const QString &text)
{
    QString cleaned = windows1252Text(text);
    // SYLK escapes a semicolon inside a value by doubling it, so a;b is written as "a;;b" with the
    // quotes.
    cleaned.replace(QLatin1Char(';'), QLatin1String(";;"));
    return QLatin1Char('"') + cleaned + QLatin1Char('"');
}

// XML 1.0 carries no control characters but tab and line ends.
QString xmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // This works on UTF-16 units, so surrogate halves pass through and characters outside the
    // basic plane are kept.
    for (const QChar c : text)
        if (!isControl(c.unicode()) || c == u'\t' || c == u'\n' || c == u'\r')
            out.append(c);
    return out;
}

QString xmlName(const QString &name)
{
    QString out;
    for (const QChar c : name)
        out.append(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.' ? c : QChar(u'_'));
    // Example: 2nd name becomes 2nd_name, then _2nd_name, since a name cannot start with a digit;
    // an empty field name becomes _.
    if (out.isEmpty() || !(out[0].isLetter() || out[0] == u'_'))
        out.prepend(u'_');
    return out;
}

} // namespace

void writeHtml(const DataGrid &grid, const QString &fileName, const QString &title)
{
    const Table table = visibleColumns(grid);
    // The heading is escaped once and used for both the title element and the h1.
    const QString heading = (title.isEmpty() ? QFileInfo(fileName).completeBaseName() : title).toHtmlEscaped();
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"es\"><head><meta charset=\"utf-8\">\n<title>")
        + heading + QStringLiteral("</title></head><body>\n<h1>") + heading + QStringLiteral("</h1>\n")
        + QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<tr>");
    for (const QString &columnTitle : table.titles)
        html += QStringLiteral("<th>") + columnTitle.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    const int rows = grid.gridModel()->rowCount();
    for (int row = 0; row < rows; ++row) {
        html += QStringLiteral("<tr>");
        for (int i = 0; i < table.columns.size(); ++i) {
            html += table.numeric[i] ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
            html += cellText(grid, row, table.columns[i]).toHtmlEscaped() + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body></html>\n");
    save(fileName, html.toUtf8());
}

void writeSylk(const DataGrid &grid, const QString &fileName)
{
    const Table table = visibleColumns(grid);
    const DataGridModel *model = grid.gridModel();
    QString sylk = QStringLiteral("ID;PWXL;N;E\r\n");
    for (int i = 0; i < table.columns.size(); ++i)
        sylk += QStringLiteral("C;Y1;X%1;K%2\r\n").arg(i + 1).arg(sylkText(table.titles[i]));
    const int rows = model->rowCount();
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < table.columns.size(); ++i) {
            const QVariant value = model->cellValue(row, table.columns[i]);
            // An invalid value leaves the cell out of the sheet altogether, even in a check-box
            // column.
            if (!value.isValid())
                continue;
            // Numbers keep fifteen significant digits; a text cell is quoted and escaped by
            // sylkText().
            const QString content = table.numeric[i] ? QString::number(value.toDouble(), 'g', 15)
                                                     : sylkText(cellText(grid, row, table.columns[i]));
            sylk += QStringLiteral("C;Y%1;X%2;K%3\r\n").arg(row + 2).arg(i + 1).arg(content);
        }
    }
    sylk += QStringLiteral("E\r\n");
    QStringEncoder encoder("windows-1252");
    // Where no Windows-1252 codec exists, the probe in windows1252Text() is invalid too. Only
    // Latin-1 characters then remain, and Latin-1 encodes them unchanged.
    if (!encoder.isValid())
        encoder = QStringEncoder(QStringConverter::Latin1);
    save(fileName, encoder.encode(sylk));
}

void writeText(const DataGrid &grid, const QString &fileName)
{
    const Table table = visibleColumns(grid);
    // Tabs and line ends inside a value would split the cell or the row, so they become blanks.
    auto clean = [](QString text) {
        return text.replace(QLatin1Char('\t'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
    };
    QStringList lines;
    QStringList titles;
    for (const QString &title : table.titles)
        titles.append(clean(title));
    lines.append(titles.join(QLatin1Char('\t')));
    const int rows = grid.gridModel()->rowCount();
    for (int row = 0; row < rows; ++row) {
        QStringList cells;
        for (const int column : table.columns)
            cells.append(clean(cellText(grid, row, column)));
        lines.append(cells.join(QLatin1Char('\t')));
    }
    save(fileName, QByteArray("\xEF\xBB\xBF") + (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8());
}

void writeXml(const DataGrid &grid, const QString &fileName)
{
    const Table table = visibleColumns(grid);
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("rows"));
    const int rows = grid.gridModel()->rowCount();
    for (int row = 0; row < rows; ++row) {
        xml.writeStartElement(QStringLiteral("row"));
        for (int i = 0; i < table.columns.size(); ++i)
            xml.writeTextElement(xmlName(table.fieldNames[i]), xmlText(cellText(grid, row, table.columns[i])));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    save(fileName, bytes);
}

} // namespace tarvelo::widgets::gridexport

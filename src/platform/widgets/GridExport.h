#pragma once

#include <QString>

namespace tarvelo::widgets {
class DataGrid;
}

// The four renderings of a data grid that the list forms export: the visible columns in their
// order, titled as shown, and every row as the grid shows it (check boxes as "Sí" / "No", a blob
// as the name of what it holds, never its bytes). Each
// writes the whole file atomically and throws std::runtime_error with a Spanish message naming
// the file when it cannot be written.
namespace tarvelo::widgets::gridexport {

// An HTML page with one table (UTF-8, declared), titled `title` (the file's name when empty).
void writeHtml(const DataGrid &grid, const QString &fileName, const QString &title = {});
// A SYLK sheet ("ID;P" records, Windows-1252): numbers as numbers, the rest as text; a character
// the code page cannot hold is written as "?", and control characters are left out.
void writeSylk(const DataGrid &grid, const QString &fileName);
// Tab-separated text, a title line first, CR LF line ends, UTF-8 with a byte-order mark.
void writeText(const DataGrid &grid, const QString &fileName);
// XML: <rows><row><Field>text</Field>...</row>...</rows>, one element per visible column named
// after its field (characters not allowed in a name become "_"); characters XML cannot carry
// (control characters but tab and line ends) are left out.
void writeXml(const DataGrid &grid, const QString &fileName);

} // namespace tarvelo::widgets::gridexport

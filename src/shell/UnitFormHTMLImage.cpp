// The composer's image dialog.

#include "UnitFormHTML.h"

#include "data/TDataModuleMain.h"
#include "platform/cloud/Transport.h"
#include "platform/mail/ChosenImages.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureMessage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

using tarvelo::ui::dialogs;

namespace {

// Shows the dialog's own check failures (nothing chosen, a missing or unreadable file) as an error
// box with only an OK button.
void showImageError(const QString &text)
{
    dialogs().message(tarvelo::ui::MessageKind::Error, text, tarvelo::ui::Button::Ok);
}

// Reports exceptions from downloading or keeping a copy, with a lead line that names the image.
void showImageError(const std::exception &error, const QString &lead)
{
    tarvelo::ui::showFailure(error, lead);
}

// A link to a local file, which the editor shows; a mail carries no such link (the sender
// leaves out every local image that was not kept as a chosen copy).
QString localFileLink(const QString &path)
{
    // Forward slashes and a leading slash give one form on every system: "/home/a/x.png" becomes
    // "file:/home/a/x.png", and "C:/x.png" becomes "file:/C:/x.png".
    QString absolute = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (!absolute.startsWith(QLatin1Char('/')))
        absolute.prepend(QLatin1Char('/'));
    return QStringLiteral("file:") + absolute;
}

bool isWebAddress(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The bytes of a web image; throws with the reason.
QByteArray download(const QString &address)
{
    tarvelo::cloud::HttpRequest request;
    request.method = "GET";
    request.url = QUrl(address).toEncoded();
    const tarvelo::cloud::HttpResponse response = tarvelo::cloud::defaultTransport()->send(request);
    // Only status 200 is accepted; any other status, including other 2xx codes, throws with
    // "respuesta" and the code.
    if (response.status != 200)
        throw std::runtime_error(QStringLiteral("respuesta %1").arg(response.status).toStdString());
    return response.body;
}

// An image chosen to travel inline is kept among the mail images the program embeds (see
// ChosenImages.h), where a signature finds it again after a restart. Throws with the reason.
QString keepChosenCopy(const QByteArray &bytes, const QString &name)
{
    // Falls back to a default-constructed ChosenImages when there is no data module; keep() may
    // still throw, and the caller reports that.
    const tarvelo::mail::ChosenImages chosen = DataModuleMain ? DataModuleMain->ChosenMailImages()
                                                              : tarvelo::mail::ChosenImages();
    return chosen.keep(bytes, name);
}

QString dataUrl(const QByteArray &bytes, const QString &name)
{
    QMimeDatabase types;
    // The type is read from the content first; when that is not an image type, the name's
    // extension decides, so bytes that are not recognised but are named "logo.png" give
    // "data:image/png;base64,...".
    QMimeType type = types.mimeTypeForData(bytes);
    if (!type.name().startsWith(QLatin1String("image/")))
        type = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return QStringLiteral("data:%1;base64,%2").arg(type.name(), QString::fromLatin1(bytes.toBase64()));
}

void showCellBackground(QTextDocument *document, QTextTableCell cell)
{
    // The address is kept as a format property, and the cell shows it only when the document can
    // load it as a non-null pixmap; otherwise the cell keeps the address with no visible
    // background.
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    const QString source = format.stringProperty(QTextFormat::BackgroundImageUrl);
    if (source.isEmpty())
        return;
    const QVariant image = document->resource(QTextDocument::ImageResource, QUrl(source));
    if (!image.canConvert<QPixmap>() || image.value<QPixmap>().isNull())
        return;
    format.setBackground(QBrush(image.value<QPixmap>()));
    cell.setFormat(format);
}

// The address is stored before it is shown, so the cell still names it even when the image cannot
// be loaded.
void setCellBackground(QTextDocument *document, QTextTableCell cell, const QString &source)
{
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    format.setProperty(QTextFormat::BackgroundImageUrl, source);
    cell.setFormat(format);
    showCellBackground(document, cell);
}

// Walks the frame tree recursively, because tables are frames and a table nested in a cell is a
// child frame of the outer one.
void showCellBackgroundsIn(QTextDocument *document, QTextFrame *frame)
{
    if (auto *table = qobject_cast<QTextTable *>(frame)) {
        for (int row = 0; row < table->rows(); ++row)
            for (int column = 0; column < table->columns(); ++column)
                showCellBackground(document, table->cellAt(row, column));
    }
    for (QTextFrame *child : frame->childFrames())
        showCellBackgroundsIn(document, child);
}

// The editor's document holds a background image only on table cells; any other block element
// is moved into a borderless one-cell table whose cell carries it.
void wrapInBackgroundCell(QTextDocument *document, int from, int to, const QString &source)
{
    // Takes a copy of the selected content as a fragment before removing it, so it can be put back
    // inside the new cell.
    QTextCursor range(document);
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    const QTextDocumentFragment content = range.selection();
    // Removing, wrapping and joining form one edit block, so a single undo reverts the whole
    // change.
    range.beginEditBlock();
    range.removeSelectedText();
    // No border, padding or spacing, at full width, so the wrapper adds only the background and
    // leaves the layout as it was.
    QTextTableFormat table;
    table.setBorder(0);
    table.setCellPadding(0);
    table.setCellSpacing(0);
    table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextTable *wrapper = range.insertTable(1, 1, table);
    setCellBackground(document, wrapper->cellAt(0, 0), source);
    QTextCursor inside = wrapper->cellAt(0, 0).firstCursorPosition();
    inside.insertFragment(content);
    // The table splits the emptied block; the half left before it would add an empty paragraph
    // (the document keeps one only where the table opens it).
    QTextCursor before(document);
    // The block just before the table is joined to the one before it only when it is empty and is
    // not the document's first block, which has no previous block to join.
    before.setPosition(wrapper->firstPosition() - 1);
    if (before.block().text().isEmpty() && before.block().position() > 0) {
        QTextCursor join(before.block());
        join.deletePreviousChar();
    }
    range.endEditBlock();
}

} // namespace

TFormInsertImage::TFormInsertImage(QWidget *parent, QTextEdit *editor) : QDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("FormInsertImage"));
    setWindowTitle(QStringLiteral("Insertar imagen"));
    // The dialog frees itself when closed; m_editor is a QPointer, so insertImage notices when the
    // editor is gone.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(420); // room for a whole path

    EditFile = new QLineEdit(this);
    EditFile->setObjectName(QStringLiteral("EditFile"));
    auto *browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("ButtonFile"));
    browse->setFixedWidth(30);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(EditFile);
    fileRow->addWidget(browse);
    EditURL = new QLineEdit(this);
    EditURL->setObjectName(QStringLiteral("EditURL"));
    ComboAlign = new QComboBox(this);
    ComboAlign->setObjectName(QStringLiteral("ComboAlign"));
    ComboAlign->addItems({QStringLiteral("Al cursor"), QStringLiteral("Izquierda"), QStringLiteral("Derecha"),
                          QStringLiteral("Fondo")});
    ComboElement = new QComboBox(this);
    ComboElement->setObjectName(QStringLiteral("ComboElement"));
    CheckEmbed = new QCheckBox(QStringLiteral("Incrustar imagen en el documento"), this);
    CheckEmbed->setObjectName(QStringLiteral("CheckEmbed"));
    // Embedding starts on, so a chosen image travels with the mail unless the user turns it off.
    CheckEmbed->setChecked(true);
    SpinWidth = new QSpinBox(this);
    SpinWidth->setObjectName(QStringLiteral("SpinWidth"));
    // Zero shows "Original" and leaves that dimension unset, since insertAtCaret applies only
    // values above zero.
    SpinWidth->setRange(0, 10000);
    SpinWidth->setSpecialValueText(QStringLiteral("Original"));
    SpinHeight = new QSpinBox(this);
    SpinHeight->setObjectName(QStringLiteral("SpinHeight"));
    SpinHeight->setRange(0, 10000);
    SpinHeight->setSpecialValueText(QStringLiteral("Original"));
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Ancho:"), this));
    sizeRow->addWidget(SpinWidth);
    sizeRow->addWidget(new QLabel(QStringLiteral("Alto:"), this));
    sizeRow->addWidget(SpinHeight);

    auto *buttons = new QDialogButtonBox(this);
    ButtonOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("ButtonCancel"));

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Archivo:"), fileRow);
    form->addRow(QStringLiteral("URL:"), EditURL);
    form->addRow(QStringLiteral("Alineación:"), ComboAlign);
    form->addRow(QStringLiteral("Elemento:"), ComboElement);
    form->addRow(CheckEmbed);
    form->addRow(sizeRow);
    form->addRow(buttons);

    connect(browse, &QPushButton::clicked, this, [this] {
        const QString fileName = dialogs().openFileName(
            QStringLiteral("Abrir"), QString(),
            QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.gif *.bmp *.svg);;Todos los archivos (*.*)"));
        if (!fileName.isEmpty())
            EditFile->setText(fileName);
    });
    connect(ComboAlign, &QComboBox::currentIndexChanged, this, [this] { updateControls(); });
    // The dialog closes only after a successful insert; on failure it stays open with its fields,
    // so the user can correct them.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (insertImage())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Sets the initial state for "Al cursor", the combo's first item.
    updateControls();
}

void TFormInsertImage::showCellBackgrounds(QTextDocument *document)
{
    showCellBackgroundsIn(document, document->rootFrame());
}

// The element matters only for a background, the size only for an image tag.
void TFormInsertImage::updateControls()
{
    // The combo's items are in the same order as Alignment, so index 3, "Fondo", is Background.
    const bool background = ComboAlign->currentIndex() == Background;
    ComboElement->setEnabled(background);
    SpinWidth->setEnabled(!background);
    SpinHeight->setEnabled(!background);
}

void TFormInsertImage::setElements(const QStringList &elements)
{
    ComboElement->clear();
    ComboElement->addItems(elements);
    // An empty list leaves no item selected; currentText is then "", and setElementBackground
    // wraps only the caret's block.
    ComboElement->setCurrentIndex(elements.isEmpty() ? -1 : 0);
}

bool TFormInsertImage::insertImage()
{
    // The editor is gone: nothing is inserted and the dialog stays open.
    if (!m_editor)
        return false;
    const bool background = ComboAlign->currentIndex() == Background;
    const std::optional<QString> source = imageSource(background);
    if (!source)
        return false;
    // "body" goes to the composer through the signal, because the mail's background lies outside
    // the editor's document.
    if (!background)
        insertAtCaret(*source);
    else if (ComboElement->currentText() == QLatin1String("body"))
        emit bodyBackgroundChosen(*source);
    else
        setElementBackground(ComboElement->currentText(), *source);
    return true;
}

// What the document names: see the class comment. Shows why and gives nothing when the image
// cannot be had.
std::optional<QString> TFormInsertImage::imageSource(bool background)
{
    // The file field takes precedence over the address whenever both are filled in.
    QString file = EditFile->text().trimmed();
    const QString address = EditURL->text().trimmed();
    if (file.isEmpty() && address.isEmpty()) {
        showImageError(QStringLiteral("Elija un archivo de imagen o escriba su dirección."));
        return std::nullopt;
    }
    const bool embed = CheckEmbed->isChecked();
    // A local file written as the address is a file the user chose all the same.
    if (file.isEmpty() && embed && QUrl(address).isLocalFile())
        file = QUrl(address).toLocalFile();
    // A local file becomes a file: link when not embedded; when embedded, it is read whole and
    // goes through embedded().
    if (!file.isEmpty()) {
        if (!QFileInfo(file).isFile()) {
            showImageError(QStringLiteral("No existe el archivo %1.").arg(file));
            return std::nullopt;
        }
        if (!embed)
            return localFileLink(file);
        QFile image(file);
        if (!image.open(QIODevice::ReadOnly)) {
            showImageError(QStringLiteral("No se puede leer el archivo %1.").arg(file));
            return std::nullopt;
        }
        return embedded(image.readAll(), file, background);
    }
    // An address that is not embedded, or that is not http(s), is returned verbatim for the
    // document to name.
    if (!embed || !isWebAddress(address))
        return address;
    QByteArray bytes;
    try {
        bytes = download(address);
    } catch (const std::exception &error) {
        showImageError(error, QStringLiteral("No se puede descargar la imagen %1.").arg(address));
        return std::nullopt;
    }
    return embedded(bytes, QUrl(address).path(), background);
}

// A background carries the image's data; an image tag names the copy kept for the mail.
std::optional<QString> TFormInsertImage::embedded(const QByteArray &bytes, const QString &name, bool background)
{
    // A background gets a data URL inline in the document; an image tag gets the name of the kept
    // copy, which the sender attaches.
    if (background)
        return dataUrl(bytes, name);
    try {
        return keepChosenCopy(bytes, name);
    } catch (const std::exception &error) {
        showImageError(error, QStringLiteral("No se puede guardar la imagen %1.").arg(name));
        return std::nullopt;
    }
}

void TFormInsertImage::insertAtCaret(const QString &source)
{
    QTextImageFormat image;
    image.setName(source);
    // Width and height are set only when above zero; otherwise the image keeps its own size.
    if (SpinWidth->value() > 0)
        image.setWidth(SpinWidth->value());
    if (SpinHeight->value() > 0)
        image.setHeight(SpinHeight->value());
    QTextCursor cursor = m_editor->textCursor();
    // Left and Right insert a floating image; AtCaret and anything else insert it inline.
    switch (ComboAlign->currentIndex()) {
    case Left:
        cursor.insertImage(image, QTextFrameFormat::FloatLeft);
        break;
    case Right:
        cursor.insertImage(image, QTextFrameFormat::FloatRight);
        break;
    default:
        cursor.insertImage(image);
        break;
    }
    // Gives the editor back the cursor, which now sits after the image.
    m_editor->setTextCursor(cursor);
}

void TFormInsertImage::setElementBackground(const QString &element, const QString &source)
{
    const QTextCursor cursor = m_editor->textCursor();
    QTextTable *table = cursor.currentTable();
    // Table elements colour cells directly: "td" the caret's cell, "tr" its row, "table" every
    // cell; with the caret at row 1, column 2 of a 2×3 table, "tr" sets cells (1,0), (1,1) and
    // (1,2).
    if (table && (element == QLatin1String("td") || element == QLatin1String("tr") || element == QLatin1String("table"))) {
        const QTextTableCell at = table->cellAt(cursor);
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                const bool chosen = element == QLatin1String("table")
                                    || (row == at.row() && (element == QLatin1String("tr") || column == at.column()));
                if (chosen)
                    setCellBackground(m_editor->document(), table->cellAt(row, column), source);
            }
        }
        return;
    }
    // Any other element wraps the caret's block; "ul" or "ol" inside a list wraps everything from
    // its first item to its last.
    QTextBlock first = cursor.block();
    QTextBlock last = first;
    const QTextList *list = cursor.currentList();
    if (list && list->count() > 0 && (element == QLatin1String("ul") || element == QLatin1String("ol"))) {
        first = list->item(0);
        last = list->item(list->count() - 1);
    }
    // The end stops before the last block's separator, so the wrapped range ends at that block's
    // last character.
    wrapInBackgroundCell(m_editor->document(), first.position(), last.position() + last.length() - 1, source);
}

/*
 * The e-mail composer: a rich-text editor (HtmlEditor) and a plain-text memo (MemoHTML), the
 * To/CC/BCC/subject fields, an attachment list and a send button, with formatting tools on tabbed
 * ribbons. The constructor builds the image lists, the actions and the connections in order, and
 * FormCreate finishes it. Moving between the editor tab and the "Sólo texto" tab copies the body
 * through GetHTML and SetHTML, which also carry the body background the editor's document does not
 * keep. The first show as a window snapshots what is written, so closeEvent can ask before a
 * changed, unsent mail is lost. ButtonEnviarClick checks for pictures that would not travel, sends
 * through the data module and closes.
 */
#include "UnitFormHTML.h"

#include "ui_UnitFormHTML.h"

#include "data/TDataModuleMain.h"
#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureMessage.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/KeepOnScreen.h"
#include "platform/util/WholeFile.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/widgets/TabControl.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextStream>
#include <QTextTable>
#include <QUrl>
#include <QToolButton>

#include <cmath>
#include <vector>

// Resources of a static library are registered by hand; outside any namespace, as the macro needs.
static void initComposerResources()
{
    Q_INIT_RESOURCE(composer_resources);
}

// A guarded pointer: it reads null once the composer it points to is destroyed, which closing does
// because of WA_DeleteOnClose.
QPointer<TFormHTML> FormHTML;

using tarvelo::ui::dialogs;
using tarvelo::widgets::SpeedButton;

namespace {

// A single paragraph with a non-breaking space; the editor starts with it and "Nuevo" resets to
// it.
const QString kEmptyDocument = QStringLiteral("<p>&nbsp;</p>");
const QString kTextFilter = QStringLiteral("Archivos de texto (*.txt)");
const QString kHtmlFilter = QStringLiteral("Archivos HTML (*.htm *.html);;Todos los archivos (*.*)");
// In pixels; set again after every setHtml, here and in SetHTML.
constexpr int kDocumentMargin = 8;

// Point sizes offered by FontSizeCombo; HtmlEditorCaretMoved appends any other size it meets at
// the caret to the end of the list.
const int kFontSizes[] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 24, 26, 28, 32, 36, 42, 48};

// Images of the composer's own lists; each small list has a twin at twice the size.
const char *const kLargeImages[] = {"clipboard", "paperclip", "image", "link-45deg",
                                    "exclamation-circle", "arrow-down-circle", "envelope-check",
                                    "input-cursor-text"};
// The position of a name here is the index kButtonImages gives for it, so reordering either list
// changes the images of the buttons.
const char *const kSmallImages[] = {"file-earmark", "folder2-open", "save", "files", "scissors",
                                    "arrow-counterclockwise", "type-bold", "type-italic", "type-underline",
                                    "type-strikethrough", "text-left", "text-center", "text-right",
                                    "list-ol", "list-ul", "text-indent-right", "text-indent-left"};

// One button's image: its object name, whether it takes the large list or the small one, and the
// index within that list.
struct ButtonImage {
    const char *button;
    bool large;
    int index;
};
// The memo's tools reuse the editor tools' images: "SpeedButtonNuevoTexto" takes small index 0
// like "SpeedButtonNuevo". A name with no matching child is skipped.
const ButtonImage kButtonImages[] = {
    {"SpeedButtonPegar", true, 0},          {"SpeedButtonAdjuntar", true, 1},
    {"SpeedButtonImagen", true, 2},         {"SpeedButtonEnlace", true, 3},
    {"dxBarButtonImportanciaAlta", true, 4}, {"SpeedButtonImportanciaBaja", true, 5},
    {"dxBarButtonConfirmar", true, 6},      {"SpeedButtonPegarTexto", true, 0},
    {"SpeedButtonAdjuntarTexto", true, 1},  {"SpeedButtonNuevo", false, 0},
    {"SpeedButtonAbrir", false, 1},         {"SpeedButtonGuardarComo", false, 2},
    {"SpeedButtonCopiar", false, 3},        {"SpeedButtonCortar", false, 4},
    {"SpeedButtonDeshacer", false, 5},      {"SpeedButtonNegrita", false, 6},
    {"SpeedButtonCursiva", false, 7},       {"SpeedButtonSubrayado", false, 8},
    {"SpeedButtonTachado", false, 9},       {"SpeedButtonIzquierda", false, 10},
    {"SpeedButtonCentro", false, 11},       {"SpeedButtonDerecha", false, 12},
    {"SpeedButtonNumeracion", false, 13},   {"SpeedButtonVinetas", false, 14},
    {"SpeedButtonMenosSangria", false, 15}, {"SpeedButtonMasSangria", false, 16},
    {"SpeedButtonNuevoTexto", false, 0},    {"SpeedButtonAbrirTexto", false, 1},
    {"SpeedButtonGuardarTexto", false, 2},  {"SpeedButtonCopiarTexto", false, 3},
    {"SpeedButtonCortarTexto", false, 4},   {"SpeedButtonDeshacerTexto", false, 5},
};

struct NamedColor {
    const char *name;
    QRgb rgb;
};
// Offered in both colour combos after the "Automático" item, in this order.
const NamedColor kColors[] = {
    {"Negro", 0x000000},   {"Blanco", 0xffffff},      {"Rojo", 0xff0000},     {"Verde", 0x008000},
    {"Azul", 0x0000ff},    {"Amarillo", 0xffff00},    {"Naranja", 0xffa500},  {"Morado", 0x800080},
    {"Gris", 0x808080},    {"Gris claro", 0xd3d3d3},  {"Azul marino", 0x000080}, {"Granate", 0x800000},
    {"Verde oscuro", 0x006400}, {"Turquesa", 0x40e0d0}, {"Rosa", 0xffc0cb},   {"Marrón", 0xa52a2a},
};

// A 14x14 icon with a gray frame, filled with the colour; an invalid colour gives an empty frame,
// which is what "Automático" shows.
QIcon swatch(const QColor &color)
{
    // Transparent first, so the pixels outside the frame stay see-through.
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.setBrush(color.isValid() ? QBrush(color) : QBrush(Qt::NoBrush));
    painter.drawRect(0, 0, 13, 13);
    return QIcon(pixmap);
}

// The first item stands for "no colour of its own" (the property is cleared).
void fillColorCombo(QComboBox *combo)
{
    // Filling emits currentIndexChanged; without the blocker the editor would get these colours
    // applied while the combo is built.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(swatch(QColor()), QStringLiteral("Automático"), QVariant::fromValue(QColor()));
    for (const NamedColor &entry : kColors) {
        const QColor color = QColor::fromRgb(entry.rgb);
        combo->addItem(swatch(color), QString::fromUtf8(entry.name), QVariant::fromValue(color));
    }
    // Index 0 is "Automático", the invalid colour.
    combo->setCurrentIndex(0);
}

QColor comboColor(const QComboBox *combo)
{
    // "Automático" yields an invalid QColor, which the colour handlers take as "clear the
    // property".
    return combo->currentData().value<QColor>();
}

// Selects the item of that colour, appending one when the list has none.
void selectColor(QComboBox *combo, const QColor &color)
{
    // Two invalid colours match each other (the "Automático" item); valid ones match only by their
    // exact rgba value.
    for (int i = 0; i < combo->count(); ++i) {
        const QColor item = combo->itemData(i).value<QColor>();
        if (item.isValid() == color.isValid() && (!item.isValid() || item.rgba() == color.rgba())) {
            // Setting the same index again is skipped; the caller blocks signals in any case.
            if (combo->currentIndex() != i)
                combo->setCurrentIndex(i);
            return;
        }
    }
    // A colour absent from the list, such as #123456, is appended under its "#rrggbb" name and
    // selected; such items stay in the combo afterwards.
    combo->addItem(swatch(color), color.name(), QVariant::fromValue(color));
    combo->setCurrentIndex(combo->count() - 1);
}

// The size of text in this format in pixels, at the 96 pixels per inch the editor's sizes use.
double pixelSizeOf(const QTextCharFormat &format, const QFont &documentFont)
{
    // The size combo writes pixel sizes, so a pixel size is looked at first. A point size converts
    // at 96/72: 12 pt gives 16 px. Without either, the document font is used the same way.
    if (format.hasProperty(QTextFormat::FontPixelSize))
        return format.intProperty(QTextFormat::FontPixelSize);
    if (format.hasProperty(QTextFormat::FontPointSize))
        return format.doubleProperty(QTextFormat::FontPointSize) * 96.0 / 72.0;
    if (documentFont.pixelSize() > 0)
        return documentFont.pixelSize();
    return documentFont.pointSizeF() * 96.0 / 72.0;
}

QString firstFamily(const QTextCharFormat &format)
{
    // No families property means the text inherits its font; the empty string tells the caller so.
    if (!format.hasProperty(QTextFormat::FontFamilies))
        return {};
    return format.fontFamilies().toStringList().value(0);
}

// The background attribute of the body tag of an HTML text, "" when it has none.
QString bodyBackgroundOf(const QString &html)
{
    // Only a quoted value is found, in double or single quotes; an unquoted background attribute
    // is not matched, and the result is "".
    static const QRegularExpression attribute(
        QStringLiteral("<body[^>]*\\sbackground\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = attribute.match(html);
    if (!match.hasMatch())
        return {};
    // Group 1 is null when the single-quoted branch matched. The value is then turned back from
    // HTML text, so "a&amp;b.png" gives "a&b.png", undoing the escaping GetHTML applies.
    const QString value = match.captured(1).isNull() ? match.captured(2) : match.captured(1);
    return QTextDocumentFragment::fromHtml(value).toPlainText();
}

// Windows paths keep their backslashes when a mail comes from a stored setting.
QString fileNamePart(const QString &path)
{
    // The part after the last slash or backslash: "C:\\mail\\a.pdf" gives "a.pdf", and a name
    // without separators comes back whole.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return path.section(separators, -1);
}

bool writeTextFile(const QString &fileName, const QString &text)
{
    // QSaveFile writes to a temporary file and leaves any existing file as it was until committed;
    // the result is that of tarvelo::util::commitWhole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return tarvelo::util::commitWhole(file);
}

void showError(const QString &text)
{
    // A modal error message with an OK button.
    dialogs().message(tarvelo::ui::MessageKind::Error, text, tarvelo::ui::Button::Ok);
}

} // namespace

// The widget has no parent, so it is a top-level window until something reparents it; an owner
// only receives it as a component. The combos are filled with their signals blocked, and the image
// lists exist before FormCreate, which may swap them for larger ones.
TFormHTML::TFormHTML(QObject *owner) : QWidget(nullptr), ui(std::make_unique<Ui::FormHTML>())
{
    initComposerResources();
    ui->setupUi(this);
    // Closing deletes the window, unless closeEvent ignores the close.
    setAttribute(Qt::WA_DeleteOnClose);
    if (owner)
        tarvelo::component::addComponent(owner, this);

    PanelContainer = ui->PanelContainer;
    TabControlRibbon = ui->TabControlRibbon;
    dxRibbonEditor = ui->dxRibbonEditor;
    dxRibbon1TabHTML = ui->dxRibbon1TabHTML;
    TabItemPreview = ui->TabItemPreview;
    PanelEmail = ui->PanelEmail;
    PanelButtonSend = ui->PanelButtonSend;
    PanelFields = ui->PanelFields;
    PanelCamp = ui->PanelCamp;
    PanelBody = ui->PanelBody;
    PanelPreview = ui->PanelPreview;
    ButtonEnviar = ui->ButtonEnviar;
    EditPara = ui->EditPara;
    EditCC = ui->EditCC;
    EditBCC = ui->EditBCC;
    EditAsunto = ui->EditAsunto;
    EditAdjunto = ui->EditAdjunto;
    LabelAdjuntos = ui->LabelAdjuntos;
    HtmlEditor = ui->HtmlEditor;
    MemoHTML = ui->MemoHTML;
    FontCombo = ui->FontCombo;
    FontSizeCombo = ui->FontSizeCombo;
    ColorCombo = ui->ColorCombo;
    BGColorCombo = ui->BGColorCombo;
    SpeedButtonAdjuntar = ui->SpeedButtonAdjuntar;
    dxBarButtonImportanciaAlta = ui->dxBarButtonImportanciaAlta;
    SpeedButtonImportanciaBaja = ui->SpeedButtonImportanciaBaja;
    dxBarButtonConfirmar = ui->dxBarButtonConfirmar;
    dxBarSubItemFields = ui->dxBarSubItemFields;

    ButtonEnviar->setIcon(QIcon(QStringLiteral(":/tarvelo/composer/send.svg")));
    ButtonEnviar->setIconSize(QSize(24, 24));
    // Both importance buttons get the same group name, "Importancia".
    dxBarButtonImportanciaAlta->setGroupName(QStringLiteral("Importancia"));
    SpeedButtonImportanciaBaja->setGroupName(QStringLiteral("Importancia"));

    // The margin is applied after setHtml, as SetHTML does as well.
    HtmlEditor->setHtml(kEmptyDocument);
    HtmlEditor->document()->setDocumentMargin(kDocumentMargin);
    HtmlEditor->setCursorWidth(1);

    {
        // Filling the sizes and clearing the selection must not reach FontSizeComboChange. Index
        // -1 leaves the combo blank until the caret first moves.
        const QSignalBlocker blocker(FontSizeCombo);
        for (int size : kFontSizes)
            FontSizeCombo->addItem(QString::number(size));
        FontSizeCombo->setCurrentIndex(-1);
    }
    fillColorCombo(ColorCombo);
    fillColorCombo(BGColorCombo);

    // The image lists come before the actions, and the connections come after ownDesignedChildren
    // and before FormCreate.
    createImageLists();
    createActions();
    createPreviewControls();
    tarvelo::component::ownDesignedChildren(this);
    connectTools();
    FormCreate();
}

// Destroying the child widgets moves the focus, and the connection would otherwise live until
// QObject's destructor, calling into a composer that is no longer one.
TFormHTML::~TFormHTML()
{
    disconnect(m_focusTracking);
}

void TFormHTML::createImageLists()
{
    using tarvelo::ui::ImageList;
    // Each kind of image has a normal list and a double-size one; FormCreate moves the buttons to
    // the double-size ones on scaled screens.
    ImageListLarge32x32 = new ImageList(this, QStringLiteral("ImageListLarge32x32"), 32);
    ImageListLarge64x64 = new ImageList(this, QStringLiteral("ImageListLarge64x64"), 64);
    ImageListSmall16x16 = new ImageList(this, QStringLiteral("ImageListSmall16x16"), 16);
    ImageListSmall32x32 = new ImageList(this, QStringLiteral("ImageListSmall32x32"), 32);
    // "scissors" gives ":/tarvelo/composer/scissors.svg".
    auto path = [](const char *name) { return QStringLiteral(":/tarvelo/composer/%1.svg").arg(QLatin1String(name)); };
    for (const char *name : kLargeImages) {
        ImageListLarge32x32->addFile(path(name));
        ImageListLarge64x64->addFile(path(name));
    }
    for (const char *name : kSmallImages) {
        ImageListSmall16x16->addFile(path(name));
        ImageListSmall32x32->addFile(path(name));
    }
    // findChild looks through every descendant by object name. Large entries start on the 32-pixel
    // list and small ones on the 16-pixel list.
    for (const ButtonImage &entry : kButtonImages) {
        auto *button = findChild<SpeedButton *>(QLatin1String(entry.button));
        if (!button)
            continue;
        button->setImages(entry.large ? ImageListLarge32x32 : ImageListSmall16x16);
        button->setImageIndex(entry.index);
    }
}

void TFormHTML::createActions()
{
    // The actions are children of the window and are freed with it.
    ActionAdjunto = new QAction(QStringLiteral("Adjuntar archivo"), this);
    ActionAdjunto->setObjectName(QStringLiteral("ActionAdjunto"));
    ActionImagen = new QAction(QStringLiteral("Insertar imagen"), this);
    ActionImagen->setObjectName(QStringLiteral("ActionImagen"));
    ActionSeleccionar = new QAction(QStringLiteral("Seleccionar"), this);
    ActionSeleccionar->setObjectName(QStringLiteral("ActionSeleccionar"));
    connect(ActionAdjunto, &QAction::triggered, this, [this] { ActionAdjuntoExecute(); });
    connect(ActionImagen, &QAction::triggered, this, [this] { ActionImagenExecute(); });
    connect(ActionSeleccionar, &QAction::triggered, this, [this] { ActionSeleccionarExecute(); });

    // The action's visibility is that of both of its buttons; it stays hidden.
    SpeedButton *attachButtons[] = {ui->SpeedButtonAdjuntar, ui->SpeedButtonAdjuntarTexto};
    // Each attach button fires the action, and each change of the action is copied onto both
    // buttons' visibility and enabled state.
    for (SpeedButton *button : attachButtons) {
        connect(button, &QToolButton::clicked, ActionAdjunto, &QAction::trigger);
        connect(ActionAdjunto, &QAction::changed, button, [this, button] {
            button->setVisible(ActionAdjunto->isVisible());
            button->setEnabled(ActionAdjunto->isEnabled());
        });
    }
    // This comes after the connections, so the change it emits hides both attach buttons as well.
    ActionAdjunto->setVisible(false);
    // ActionSeleccionar gets no button here; it is reached only through the action itself.
    connect(ui->SpeedButtonImagen, &QToolButton::clicked, ActionImagen, &QAction::trigger);

    // The formatting shortcuts work wherever the composer's panel is (also inside the settings
    // dialog); Ctrl+S is strikeout's.
    struct Shortcut {
        QKeySequence keys;
        QAbstractButton *button;
    };
    // Each shortcut clicks its button rather than running the tool directly. click() flips a
    // checkable button first, so the handler receives the new state, just as with the mouse.
    const Shortcut shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), ui->SpeedButtonAbrir},
        {QKeySequence(Qt::CTRL | Qt::Key_B), ui->SpeedButtonNegrita},
        {QKeySequence(Qt::CTRL | Qt::Key_I), ui->SpeedButtonCursiva},
        {QKeySequence(Qt::CTRL | Qt::Key_U), ui->SpeedButtonSubrayado},
        {QKeySequence(Qt::CTRL | Qt::Key_S), ui->SpeedButtonTachado},
        {QKeySequence(Qt::CTRL | Qt::Key_L), ui->SpeedButtonIzquierda},
        {QKeySequence(Qt::CTRL | Qt::Key_E), ui->SpeedButtonCentro},
        {QKeySequence(Qt::CTRL | Qt::Key_R), ui->SpeedButtonDerecha},
        {QKeySequence(Qt::CTRL | Qt::Key_M), ui->SpeedButtonMasSangria},
        {QKeySequence(Qt::CTRL | Qt::Key_K), ui->SpeedButtonEnlace},
    };
    for (const Shortcut &entry : shortcuts) {
        auto *action = new QAction(this);
        action->setShortcut(entry.keys);
        // The shortcut works while the focus is anywhere inside PanelContainer, including when
        // that panel sits inside another window.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QAbstractButton *button = entry.button;
        connect(action, &QAction::triggered, button, &QAbstractButton::click);
        PanelContainer->addAction(action);
        // Kept so eventFilter can recognise these keys and SetEditorMode can turn them off in
        // plain-text mode.
        m_editorShortcuts.append(action);
    }
    // The editor would otherwise claim some of these combinations through ShortcutOverride before
    // the actions saw them.
    HtmlEditor->installEventFilter(this);
}

// The text editor claims some of these keys for itself (Ctrl+K deletes to the end of the line);
// the composer's tools win.
bool TFormHTML::eventFilter(QObject *watched, QEvent *event)
{
    // Ignoring the override while consuming the event keeps the editor from treating the key as
    // its own, so the key is delivered as a shortcut to the action. Disabled actions, as in
    // plain-text mode, leave the key to the editor.
    if (watched == HtmlEditor && event->type() == QEvent::ShortcutOverride) {
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        for (const QAction *action : std::as_const(m_editorShortcuts)) {
            if (action->isEnabled() && action->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormHTML::connectTools()
{
    // Combo index changes arrive both from the user and from code; HtmlEditorCaretMoved blocks
    // them while it syncs the combos, so only the user's picks apply formats.
    connect(TabControlRibbon, &QTabWidget::currentChanged, this, [this] { TabControlRibbonChange(); });
    connect(ButtonEnviar, &QPushButton::clicked, this, [this] { sendClicked(); });
    connect(FontCombo, &QComboBox::currentIndexChanged, this, [this] { FontComboChange(); });
    connect(FontSizeCombo, &QComboBox::currentIndexChanged, this, [this] { FontSizeComboChange(); });
    connect(ColorCombo, &QComboBox::currentIndexChanged, this, [this] { ColorComboChange(); });
    connect(BGColorCombo, &QComboBox::currentIndexChanged, this, [this] { BGColorComboChange(); });
    connect(HtmlEditor, &QTextEdit::cursorPositionChanged, this, [this] { HtmlEditorCaretMoved(); });
    connect(EditAdjunto, &QListWidget::itemDoubleClicked, this, [this] { EditAdjuntoDblClick(); });

    // The HTML editor's own tools.
    connect(ui->SpeedButtonPegar, &QToolButton::clicked, HtmlEditor, &QTextEdit::paste);
    // Through SetHTML, so the undo history and the body background are cleared together with the
    // text.
    connect(ui->SpeedButtonNuevo, &QToolButton::clicked, this, [this] { SetHTML(kEmptyDocument); });
    connect(ui->SpeedButtonAbrir, &QToolButton::clicked, this, [this] { openHtmlFile(); });
    connect(ui->SpeedButtonGuardarComo, &QToolButton::clicked, this, [this] { saveHtmlFile(); });
    connect(ui->SpeedButtonCopiar, &QToolButton::clicked, HtmlEditor, &QTextEdit::copy);
    connect(ui->SpeedButtonCortar, &QToolButton::clicked, HtmlEditor, &QTextEdit::cut);
    connect(ui->SpeedButtonDeshacer, &QToolButton::clicked, HtmlEditor, &QTextEdit::undo);
    // `on` is the button's checked state after the click, so the same button sets and unsets bold.
    connect(ui->SpeedButtonNegrita, &QToolButton::clicked, this, [this](bool on) {
        applyCharFormat([on](QTextCharFormat &f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    });
    connect(ui->SpeedButtonCursiva, &QToolButton::clicked, this,
            [this](bool on) { applyCharFormat([on](QTextCharFormat &f) { f.setFontItalic(on); }); });
    connect(ui->SpeedButtonSubrayado, &QToolButton::clicked, this,
            [this](bool on) { applyCharFormat([on](QTextCharFormat &f) { f.setFontUnderline(on); }); });
    connect(ui->SpeedButtonTachado, &QToolButton::clicked, this,
            [this](bool on) { applyCharFormat([on](QTextCharFormat &f) { f.setFontStrikeOut(on); }); });
    // setAlignment does not move the caret, so no cursorPositionChanged follows; the buttons are
    // synced here. This also re-checks a left button that a second click had just unchecked.
    auto align = [this](Qt::Alignment alignment) {
        HtmlEditor->setAlignment(alignment);
        updateFormatButtons();
    };
    connect(ui->SpeedButtonIzquierda, &QToolButton::clicked, this, [align] { align(Qt::AlignLeft); });
    connect(ui->SpeedButtonCentro, &QToolButton::clicked, this, [align] { align(Qt::AlignHCenter); });
    connect(ui->SpeedButtonDerecha, &QToolButton::clicked, this, [align] { align(Qt::AlignRight); });
    // `on` is false when the click unchecks the button, which takes the caret's list apart.
    connect(ui->SpeedButtonNumeracion, &QToolButton::clicked, this,
            [this](bool on) { toggleList(on, QTextListFormat::ListDecimal); });
    connect(ui->SpeedButtonVinetas, &QToolButton::clicked, this,
            [this](bool on) { toggleList(on, QTextListFormat::ListDisc); });
    // One indent level per click, never below zero (changeIndent).
    connect(ui->SpeedButtonMenosSangria, &QToolButton::clicked, this, [this] { changeIndent(-1); });
    connect(ui->SpeedButtonMasSangria, &QToolButton::clicked, this, [this] { changeIndent(1); });
    connect(ui->SpeedButtonEnlace, &QToolButton::clicked, this, [this] { insertLink(); });

    // The memo's tools.
    connect(ui->SpeedButtonPegarTexto, &QToolButton::clicked, MemoHTML, &QPlainTextEdit::paste);
    // The memo's "Nuevo" only empties the memo; it does not touch the HTML editor.
    connect(ui->SpeedButtonNuevoTexto, &QToolButton::clicked, MemoHTML, &QPlainTextEdit::clear);
    connect(ui->SpeedButtonAbrirTexto, &QToolButton::clicked, this, [this] { openTextFile(); });
    connect(ui->SpeedButtonGuardarTexto, &QToolButton::clicked, this, [this] { saveTextFile(); });
    connect(ui->SpeedButtonCopiarTexto, &QToolButton::clicked, MemoHTML, &QPlainTextEdit::copy);
    connect(ui->SpeedButtonCortarTexto, &QToolButton::clicked, MemoHTML, &QPlainTextEdit::cut);
    connect(ui->SpeedButtonDeshacerTexto, &QToolButton::clicked, MemoHTML, &QPlainTextEdit::undo);
}

void TFormHTML::FormCreate()
{
    // The preview tab appears only through TabControlRibbonChange's massive mode.
    TabControlRibbon->setTabVisible(TabControlRibbon->indexOf(TabItemPreview), false);

    // These buttons show the caret's state through updateFormatButtons and pass their checked
    // state to their handlers.
    QAbstractButton *toggles[] = {ui->SpeedButtonNegrita, ui->SpeedButtonCursiva, ui->SpeedButtonSubrayado,
                                  ui->SpeedButtonTachado, ui->SpeedButtonIzquierda, ui->SpeedButtonCentro,
                                  ui->SpeedButtonDerecha, ui->SpeedButtonNumeracion, ui->SpeedButtonVinetas};
    for (QAbstractButton *button : toggles)
        button->setCheckable(true);

    // The installed families, sorted; the combo stays blank (index -1) until the caret moves.
    FontNames = QFontDatabase::families();
    FontNames.sort();
    {
        const QSignalBlocker blocker(FontCombo);
        FontCombo->clear();
        FontCombo->addItems(FontNames);
        FontCombo->setCurrentIndex(-1);
    }

    // Without the data module the screen counts as unscaled. Above 1, every SpeedButton component
    // on exactly a normal list moves to that list's double-size twin.
    const double scale = DataModuleMain ? DataModuleMain->GetScreenScale() : 1.0;
    if (scale > 1) {
        for (QObject *component : tarvelo::component::components(this)) {
            if (!tarvelo::component::isKind(component, tarvelo::component::Kind::SpeedButton))
                continue;
            // The kind check alone does not guarantee the class; a failed cast is skipped.
            auto *button = qobject_cast<SpeedButton *>(component);
            if (!button)
                continue;
            if (button->images() == ImageListLarge32x32)
                button->setImages(ImageListLarge64x64);
            else if (button->images() == ImageListSmall16x16)
                button->setImages(ImageListSmall32x32);
        }
    }
}

void TFormHTML::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; FormShow runs only for a show() from code.
    if (!event->spontaneous())
        FormShow();
}

void TFormHTML::FormShow()
{
    // Only as a top-level window: it is centred on its screen and then kept inside the screen.
    // When embedded in another window, position is left to the parent.
    if (isWindow()) {
        if (QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        tarvelo::ui::keepOnScreen(this);
    }
    // A To field holding exactly one space is emptied.
    if (EditPara->text() == QLatin1String(" "))
        EditPara->clear();
    // The snapshot is taken once, on the first show as a window, and closeEvent compares what is
    // written against it.
    if (isWindow() && !m_openedWith)
        m_openedWith = writtenMail();
}

// What the user may have written: the addresses, the subject and the body (with the source
// view's edits, which reach the editor only through "Inicio").
QStringList TFormHTML::writtenMail() const
{
    // The same order each time, so two snapshots compare entry by entry.
    QStringList written{EditPara->text(), EditCC->text(), EditBCC->text(), EditAsunto->text()};
    if (bPlainText) {
        written << MemoHTML->toPlainText();
    } else {
        written << GetHTML();
        // In the source view the memo may hold edits that GetHTML does not see yet. They are
        // appended, so that snapshot has six entries against five and compares unequal.
        if (m_sourceView && MemoHTML->toPlainText() != written.last())
            written << MemoHTML->toPlainText();
    }
    return written;
}

// A mail written and not sent is thrown away only when the user says so; "No" (Escape) keeps
// the window open with the mail.
void TFormHTML::closeEvent(QCloseEvent *event)
{
    // A close is stopped only for a window that was not sent, has a snapshot, holds something
    // different from it, and whose user does not answer Yes. Ignoring the event also keeps
    // WA_DeleteOnClose from freeing the window.
    if (isWindow() && !m_sent && m_openedWith && writtenMail() != *m_openedWith
        && dialogs().confirm(QStringLiteral("¿Desea descartar el mensaje?")) != tarvelo::ui::ModalResult::Yes) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TFormHTML::SetEditorMode(bool bHTML)
{
    // Set first: the tab changes below must not move text in plain-text mode.
    bPlainText = !bHTML;
    // After a mode change the memo either holds the plain-text body or is hidden; it is no longer
    // a source view.
    m_sourceView = false;
    // The editor tab exists only in HTML mode. In plain-text mode the text tab becomes "Inicio"
    // and is selected, and TabControlRibbonChange moves nothing because bPlainText is already set.
    TabControlRibbon->setTabVisible(TabControlRibbon->indexOf(dxRibbonEditor), bHTML);
    const int textTab = TabControlRibbon->indexOf(dxRibbon1TabHTML);
    if (bPlainText) {
        TabControlRibbon->setTabText(textTab, QStringLiteral("Inicio"));
        TabControlRibbon->setCurrentWidget(dxRibbon1TabHTML);
    } else {
        TabControlRibbon->setTabText(textTab, QStringLiteral("Sólo texto"));
    }
    MemoHTML->setVisible(bPlainText);
    HtmlEditor->setVisible(!bPlainText);
    // Off in plain-text mode, so the formatting keys neither click hidden tools nor get taken from
    // the editor by eventFilter.
    for (QAction *action : std::as_const(m_editorShortcuts))
        action->setEnabled(bHTML);
}

QString TFormHTML::GetHTML() const
{
    // toHtml gives a whole document with an html element. The kept background is inserted just
    // before the body tag's ">", escaped, so a path with a quote or an ampersand survives
    // bodyBackgroundOf.
    QString html = HtmlEditor->toHtml();
    if (!m_bodyBackground.isEmpty()) {
        static const QRegularExpression bodyTag(QStringLiteral("<body[^>]*>"), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch body = bodyTag.match(html);
        if (body.hasMatch())
            html.insert(body.capturedEnd() - 1,
                        QStringLiteral(" background=\"") + m_bodyBackground.toHtmlEscaped() + QLatin1Char('"'));
    }
    // Only what lies between the html start tag and the last "</html>" is returned, the head and
    // body without the html wrapper. Without such a pair, in that order, the whole text is
    // returned.
    static const QRegularExpression openTag(QStringLiteral("<html[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch open = openTag.match(html);
    const qsizetype close = html.lastIndexOf(QLatin1String("</html>"), -1, Qt::CaseInsensitive);
    if (!open.hasMatch() || close < open.capturedEnd())
        return html;
    return html.mid(open.capturedEnd(), close - open.capturedEnd());
}

// Always returns an empty string.
QString TFormHTML::SetHTML(const QString &sText)
{
    HtmlEditor->setHtml(sText);
    HtmlEditor->document()->setDocumentMargin(kDocumentMargin);
    // Table cell backgrounds are made visible in the new document by
    // TFormInsertImage::showCellBackgrounds.
    TFormInsertImage::showCellBackgrounds(HtmlEditor->document());
    // Undo cannot step back into the document that was replaced.
    HtmlEditor->document()->clearUndoRedoStacks();
    // A text whose body has no background attribute gives "", which clears the background of the
    // previous document.
    setBodyBackground(bodyBackgroundOf(sText));
    return {};
}

// The editor's document keeps no background of its own: the composer shows it behind the text
// and writes it into the HTML it hands out.
void TFormHTML::setBodyBackground(const QString &source)
{
    // The background is kept even when no image loads, so GetHTML still writes it into the HTML.
    m_bodyBackground = source;
    QPalette palette = HtmlEditor->palette();
    // Reset to the application's base first, so an earlier background image does not stay behind
    // when the new one is empty or cannot be loaded.
    palette.setBrush(QPalette::Base, QApplication::palette(HtmlEditor).base());
    if (!source.isEmpty()) {
        // Looked up in the document's resources under that URL; a null pixmap leaves the plain
        // base.
        const QVariant image = HtmlEditor->document()->resource(QTextDocument::ImageResource, QUrl(source));
        if (image.canConvert<QPixmap>() && !image.value<QPixmap>().isNull())
            palette.setBrush(QPalette::Base, QBrush(image.value<QPixmap>()));
    }
    HtmlEditor->setPalette(palette);
}

void TFormHTML::AddAttachment(const QString &sFile, bool bStream)
{
    // The list shows only the file name and keeps the full path in the tooltip. The stored value
    // carries a "Stream" prefix when bStream: ("C:\\x\\a.pdf", true) shows "a.pdf" and stores
    // "StreamC:\\x\\a.pdf".
    auto *item = new QListWidgetItem(fileNamePart(sFile));
    item->setData(Qt::UserRole, bStream ? QStringLiteral("Stream") + sFile : sFile);
    item->setToolTip(sFile);
    EditAdjunto->addItem(item);
}

// The stored values in list order, "Stream" prefixes included.
QStringList TFormHTML::attachmentValues() const
{
    QStringList values;
    for (int i = 0; i < EditAdjunto->count(); ++i)
        values << EditAdjunto->item(i)->data(Qt::UserRole).toString();
    return values;
}

void TFormHTML::TabControlRibbonChange()
{
    // In massive mode, leaving the preview tab closes the preview. When opening it fails, the
    // editing tab is selected again with the tab signals blocked, so the switch does not come back
    // here.
    if (bMassiveMode) {
        if (TabControlRibbon->currentWidget() != TabItemPreview) {
            ClosePreview();
        } else if (!OpenPreview()) {
            const QSignalBlocker blocker(TabControlRibbon);
            TabControlRibbon->setCurrentWidget(editingTab());
        }
        return;
    }
    // Outside massive mode the preview panel is always hidden and the body and fields are always
    // shown.
    PanelPreview->hide();
    PanelBody->show();
    PanelFields->show();
    // In plain-text mode the memo is the body, and no text moves between tabs.
    if (bPlainText)
        return;
    QWidget *current = TabControlRibbon->currentWidget();
    // To the source view: the memo receives GetHTML's text. Back to the editor: the memo is parsed
    // with SetHTML, which also clears undo and reads the background again. Any other tab leaves
    // both as they are.
    if (current == dxRibbon1TabHTML) {
        MemoHTML->setPlainText(GetHTML());
        MemoHTML->show();
        HtmlEditor->hide();
        m_sourceView = true;
    } else if (current == dxRibbonEditor) {
        SetHTML(MemoHTML->toPlainText());
        HtmlEditor->show();
        MemoHTML->hide();
        m_sourceView = false;
    }
}

void TFormHTML::ButtonEnviarClick()
{
    // Without the data module nothing is sent and the window stays open.
    if (!DataModuleMain)
        return;
    // The source view's edits reach the editor only when "Inicio" is selected again.
    const QString body = bPlainText ? MemoHTML->toPlainText() : GetHTML();
    // Declining the warning leaves the window open with the mail unchanged.
    if (!sendWithoutPicturesLeftOut(body))
        return;
    DataModuleMain->kelLoadMask(QStringLiteral("Enviando"), true);
    // The stored values joined in list order, for example "a.pdf;StreamC:\\x\\b.png", are also
    // shown in LabelAdjuntos.
    const QString attachments = attachmentValues().join(QLatin1Char(';'));
    LabelAdjuntos->setText(attachments);
    // The arguments are To, subject, body, attachments, CC, BCC.
    DataModuleMain->SendEmailIndy(EditPara->text(), EditAsunto->text(), body, attachments, EditCC->text(),
                                  EditBCC->text());
    // Set before close(), so closeEvent lets a sent mail go without asking. An exception in the
    // send skips both lines and the window stays open.
    m_sent = true;
    close();
}

// A picture the editor shows from a file of this machine travels only when it was inserted
// with "Insertar imagen" (a copy kept for mails): the user hears of any other before it is
// left out, and may go back to insert it. True to send.
bool TFormHTML::sendWithoutPicturesLeftOut(const QString &body)
{
    // An empty list means every picture travels, and the mail is sent without a question.
    const QStringList leftOut = DataModuleMain->MailImagesLeftOut(body);
    if (leftOut.isEmpty())
        return true;
    const QString text =
        QStringLiteral("Estas imágenes se ven en el mensaje, pero no se enviarán con él:\n\n%1\n\n"
                       "Solo viajan las imágenes insertadas con «Insertar imagen» con «Incrustar imagen en el "
                       "documento» marcado. Para incluirlas, bórrelas del mensaje y vuelva a insertarlas así.\n\n"
                       "¿Desea enviar el mensaje sin ellas?")
            .arg(leftOut.join(QLatin1Char('\n')));
    // Sending goes ahead only on Yes; No keeps the window open.
    return dialogs().message(tarvelo::ui::MessageKind::Warning, text,
                             tarvelo::ui::Buttons(tarvelo::ui::Button::Yes) | tarvelo::ui::Button::No)
           == tarvelo::ui::ModalResult::Yes;
}

// The window stays open with the mail as it was, and the error is shown as any unhandled error.
void TFormHTML::sendClicked()
{
    // Only std::exception is caught here; anything else passes to the caller.
    try {
        ButtonEnviarClick();
    } catch (const std::exception &error) {
        tarvelo::ui::showFailure(error);
    }
}

int TFormHTML::pointsToPixels(int points)
{
    // 12 pt gives 16 px, and 11 pt gives 14.67, which rounds to 15 px.
    return int(std::nearbyint(points * 96.0 / 72.0));
}

int TFormHTML::pixelsToPoints(double pixels)
{
    // The reverse: 15 px gives 11.25, which rounds to 11 pt, so the listed sizes come back as
    // themselves.
    return int(std::nearbyint(pixels * 72.0 / 96.0));
}

// With a selection every piece of it changes, keeping its other properties; without one the
// change applies to what is typed next.
void TFormHTML::applyCharFormat(const std::function<void(QTextCharFormat &)> &change)
{
    // Without a selection the change goes into the format for what is typed next and nothing
    // already written changes.
    QTextCursor cursor = HtmlEditor->textCursor();
    if (!cursor.hasSelection()) {
        QTextCharFormat format = HtmlEditor->currentCharFormat();
        change(format);
        HtmlEditor->setCurrentCharFormat(format);
        return;
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QTextDocument *document = HtmlEditor->document();
    struct Piece {
        int from;
        int to;
        QTextCharFormat format;
    };
    // Every fragment is clipped to the selection and copied before anything changes, since setting
    // formats splits and merges fragments under the iterator. With the selection 3..10 over bold
    // 0..5 and italic 5..12, the pieces are [3,5) bold and [5,10) italic.
    std::vector<Piece> pieces;
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(fragment.position(), start);
            const int to = std::min(fragment.position() + fragment.length(), end);
            if (from < to)
                pieces.push_back({from, to, fragment.charFormat()});
        }
    }
    // One edit block, so a single undo reverts every piece.
    cursor.beginEditBlock();
    for (Piece &piece : pieces) {
        QTextCursor range(document);
        range.setPosition(piece.from);
        range.setPosition(piece.to, QTextCursor::KeepAnchor);
        change(piece.format);
        // The whole format is replaced rather than merged, so a cleared property (a point size, an
        // "Automático" colour) really goes away while the piece's other properties stay.
        range.setCharFormat(piece.format);
    }
    cursor.endEditBlock();
}

void TFormHTML::FontComboChange()
{
    // The blank combo (index -1) applies nothing.
    const QString name = FontCombo->currentText();
    if (name.isEmpty())
        return;
    applyCharFormat([&name](QTextCharFormat &f) { f.setFontFamilies(QStringList{name}); });
}

void TFormHTML::FontSizeComboChange()
{
    bool ok = false;
    // Text that is not a whole number applies nothing; "12" is written as 16 px.
    const int points = FontSizeCombo->currentText().toInt(&ok);
    if (!ok)
        return;
    const int pixels = pointsToPixels(points);
    applyCharFormat([pixels](QTextCharFormat &f) {
        // A point size would win over the pixel size.
        f.clearProperty(QTextFormat::FontPointSize);
        f.setProperty(QTextFormat::FontPixelSize, pixels);
    });
    // The focus goes back to the editor after a size is picked.
    HtmlEditor->setFocus();
}

void TFormHTML::ColorComboChange()
{
    const QColor color = comboColor(ColorCombo);
    applyCharFormat([&color](QTextCharFormat &f) {
        // An invalid colour ("Automático") removes the text's own colour, so it inherits one
        // again.
        if (color.isValid())
            f.setForeground(color);
        else
            f.clearForeground();
    });
}

void TFormHTML::BGColorComboChange()
{
    const QColor color = comboColor(BGColorCombo);
    applyCharFormat([&color](QTextCharFormat &f) {
        if (color.isValid())
            f.setBackground(color);
        else
            f.clearBackground();
    });
}

// Runs on every caret move and brings the four combos and the toggle buttons in line with the
// format at the caret.
void TFormHTML::HtmlEditorCaretMoved()
{
    // The combos follow the caret without applying themselves back.
    const QSignalBlocker fontBlocker(FontCombo);
    const QSignalBlocker sizeBlocker(FontSizeCombo);
    const QSignalBlocker colorBlocker(ColorCombo);
    const QSignalBlocker backgroundBlocker(BGColorCombo);

    const QTextCharFormat format = HtmlEditor->currentCharFormat();
    const QString family = firstFamily(format);
    // The family is compared without regard to case and set only when it differs or nothing is
    // selected; text with no family of its own leaves the combo blank first.
    if (FontCombo->currentIndex() < 0 || FontCombo->currentText().compare(family, Qt::CaseInsensitive) != 0)
        FontCombo->setCurrentIndex(family.isEmpty() ? -1 : FontCombo->findText(family, Qt::MatchFixedString));
    // When the combo is still blank, the block's family is tried, then the document default. A
    // family that is not installed still leaves it blank.
    if (FontCombo->currentIndex() < 0) {
        // The element's own style: its block's font, else the document's.
        QString elementFamily = firstFamily(HtmlEditor->textCursor().blockCharFormat());
        if (elementFamily.isEmpty())
            elementFamily = HtmlEditor->document()->defaultFont().family();
        FontCombo->setCurrentIndex(FontCombo->findText(elementFamily, Qt::MatchFixedString));
    }

    // Text without a colour of its own selects "Automático"; a colour not in the list is appended
    // by selectColor.
    selectColor(ColorCombo, format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor());
    selectColor(BGColorCombo,
                format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color() : QColor());

    // The size is shown in points: a 16 px format shows "12". A size missing from the list, such
    // as 80 px (60 pt), is appended and stays there.
    const QString points =
        QString::number(pixelsToPoints(pixelSizeOf(format, HtmlEditor->document()->defaultFont())));
    int index = FontSizeCombo->findText(points, Qt::MatchExactly);
    if (index < 0) {
        FontSizeCombo->addItem(points);
        index = FontSizeCombo->count() - 1;
    }
    FontSizeCombo->setCurrentIndex(index);

    updateFormatButtons();
}

void TFormHTML::updateFormatButtons()
{
    const QTextCharFormat format = HtmlEditor->currentCharFormat();
    // Any weight from Bold up counts as bold.
    ui->SpeedButtonNegrita->setChecked(format.fontWeight() >= QFont::Bold);
    ui->SpeedButtonCursiva->setChecked(format.fontItalic());
    ui->SpeedButtonSubrayado->setChecked(format.fontUnderline());
    ui->SpeedButtonTachado->setChecked(format.fontStrikeOut());
    const Qt::Alignment alignment = HtmlEditor->alignment() & Qt::AlignHorizontal_Mask;
    ui->SpeedButtonIzquierda->setChecked(alignment == Qt::AlignLeft || alignment == Qt::AlignLeading);
    ui->SpeedButtonCentro->setChecked(alignment == Qt::AlignHCenter);
    ui->SpeedButtonDerecha->setChecked(alignment == Qt::AlignRight || alignment == Qt::AlignTrailing);
    const QTextList *list = HtmlEditor->textCursor().currentList();
    // Without a list the style is 0, the undefined style, so neither button is checked. Every list
    // style other than decimal checks the bullets button.
    const int style = list ? list->format().style() : 0;
    ui->SpeedButtonNumeracion->setChecked(style == QTextListFormat::ListDecimal);
    ui->SpeedButtonVinetas->setChecked(list && style != QTextListFormat::ListDecimal);
}

void TFormHTML::toggleList(bool on, int style)
{
    QTextCursor cursor = HtmlEditor->textCursor();
    cursor.beginEditBlock();
    // Inside a list, `on` restyles the whole list and `off` takes every item out of the list, last
    // first so the remaining indexes stay valid; the blocks themselves stay as paragraphs. Outside
    // a list, `on` makes a new list and `off` does nothing.
    if (QTextList *list = cursor.currentList()) {
        if (on) {
            QTextListFormat format = list->format();
            format.setStyle(QTextListFormat::Style(style));
            list->setFormat(format);
        } else {
            for (int i = list->count() - 1; i >= 0; --i)
                list->removeItem(i);
        }
    } else if (on) {
        QTextListFormat format;
        format.setStyle(QTextListFormat::Style(style));
        cursor.createList(format);
    }
    // The edit block makes the whole change a single undo step.
    cursor.endEditBlock();
    updateFormatButtons();
}

void TFormHTML::changeIndent(int delta)
{
    QTextCursor cursor = HtmlEditor->textCursor();
    QTextBlockFormat format = cursor.blockFormat();
    // The caret block's format with its indent moved by delta, floored at 0, goes onto every block
    // the selection touches.
    format.setIndent(std::max(0, format.indent() + delta));
    cursor.setBlockFormat(format);
}

void TFormHTML::insertLink()
{
    const std::optional<QString> address =
        dialogs().inputQuery(QStringLiteral("Insertar enlace"), QStringLiteral("Dirección:"));
    // Cancelling the dialog or giving only blanks inserts nothing.
    if (!address || address->trimmed().isEmpty())
        return;
    const QString href = address->trimmed();
    QTextCursor cursor = HtmlEditor->textCursor();
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(href);
    link.setForeground(QColor(Qt::blue));
    link.setFontUnderline(true);
    // With a selection, the link properties merge into each piece, which keeps its other
    // formatting. Without one, the address itself is inserted as the link text, and the format
    // from before is set back at the cursor, so the link's format does not carry on.
    if (cursor.hasSelection()) {
        applyCharFormat([&link](QTextCharFormat &f) { f.merge(link); });
    } else {
        const QTextCharFormat before = cursor.charFormat();
        cursor.insertText(href, link);
        cursor.setCharFormat(before);
        HtmlEditor->setTextCursor(cursor);
    }
}

void TFormHTML::openHtmlFile()
{
    // A cancelled dialog gives an empty name and nothing happens. The file is read as UTF-8
    // whatever charset it declares.
    const QString fileName = dialogs().openFileName(QStringLiteral("Abrir"), QString(), kHtmlFilter);
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        showError(QStringLiteral("No se puede abrir el archivo %1").arg(fileName));
        return;
    }
    SetHTML(QString::fromUtf8(file.readAll()));
}

void TFormHTML::saveHtmlFile()
{
    const QString fileName =
        dialogs().saveFileNameWithSuffix(QStringLiteral("Guardar como"), QString(), kHtmlFilter, QStringLiteral("html"));
    if (fileName.isEmpty())
        return;
    // The editor's whole document is written as toHtml gives it, html element included and without
    // the background GetHTML adds.
    if (!writeTextFile(fileName, HtmlEditor->toHtml()))
        showError(QStringLiteral("No se puede guardar el archivo %1").arg(fileName));
}

void TFormHTML::openTextFile()
{
    // The memo's file tools do nothing in HTML mode.
    if (!bPlainText)
        return;
    const QString fileName = dialogs().openFileName(QStringLiteral("Abrir"), QString(), kTextFilter);
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        showError(QStringLiteral("No se puede abrir el archivo %1").arg(fileName));
        return;
    }
    QTextStream stream(&file); // UTF-8 unless the file starts with another signature
    MemoHTML->setPlainText(stream.readAll());
}

void TFormHTML::saveTextFile()
{
    if (!bPlainText)
        return;
    const QString fileName =
        dialogs().saveFileNameWithSuffix(QStringLiteral("Guardar"), QString(), kTextFilter, QStringLiteral("txt"));
    if (fileName.isEmpty())
        return;
    if (!writeTextFile(fileName, MemoHTML->toPlainText()))
        showError(QStringLiteral("No se puede guardar el archivo %1").arg(fileName));
}

void TFormHTML::EditAdjuntoDblClick()
{
    const QListWidgetItem *item = EditAdjunto->currentItem();
    // Only a current item that is also selected is opened; its stored value goes to the data
    // module as it is, "Stream" prefix included.
    if (!item || !item->isSelected() || !DataModuleMain)
        return;
    DataModuleMain->OpenShellFile(item->data(Qt::UserRole).toString());
}

void TFormHTML::ActionAdjuntoExecute()
{
    const QString fileName = dialogs().openFileName(QStringLiteral("Adjuntar archivo"), QString(),
                                                    QStringLiteral("Todos los archivos (*.*)"));
    // A cancelled dialog adds nothing; a chosen file is added as a plain path, without the
    // "Stream" prefix.
    if (!fileName.isEmpty())
        AddAttachment(fileName, false);
}

void TFormHTML::ActionImagenExecute()
{
    if (bPlainText)
        return;
    // The active window when there is one, else this panel's own window, which may be another
    // window that embeds the composer. The dialog becomes a component of the composer.
    QWidget *parent = QApplication::activeWindow();
    if (!parent)
        parent = PanelContainer->window();
    auto *dialog = new TFormInsertImage(parent, HtmlEditor);
    tarvelo::component::addComponent(this, dialog);

    // The caret's block element and its ancestors, nearest first, below "html".
    const QTextCursor cursor = HtmlEditor->textCursor();
    QStringList elements;
    // The list styles from ListUpperRoman up to ListDecimal are the numbered ones and give "ol";
    // disc, circle and square give "ul". A numbered list inside a table gives li, ol, td, tr,
    // table, body.
    if (const QTextList *list = cursor.currentList()) {
        elements << QStringLiteral("li")
                 << (list->format().style() <= QTextListFormat::ListDecimal
                             && list->format().style() >= QTextListFormat::ListUpperRoman
                         ? QStringLiteral("ol")
                         : QStringLiteral("ul"));
    } else {
        elements << QStringLiteral("p");
    }
    if (cursor.currentTable())
        elements << QStringLiteral("td") << QStringLiteral("tr") << QStringLiteral("table");
    elements << QStringLiteral("body");
    dialog->setElements(elements);
    // A background chosen for the body is not written into the editor's document; it goes to
    // setBodyBackground, which GetHTML later reads.
    connect(dialog, &TFormInsertImage::bodyBackgroundChosen, this,
            [this](const QString &source) { setBodyBackground(source); });
    // Shown without waiting, so the composer stays usable while the dialog is open.
    dialog->show();
    dialog->activateWindow();
}

void TFormHTML::ActionSeleccionarExecute()
{
    QTextCursor cursor = HtmlEditor->textCursor();
    // Selects the whole word under the caret and makes it the editor's selection.
    cursor.select(QTextCursor::WordUnderCursor);
    HtmlEditor->setTextCursor(cursor);
}

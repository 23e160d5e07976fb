/*
 * Builds and runs a parameter dialog for one report. ShowNew creates the window and calls
 * BuildForm, which reads the report's parameter lines from the INFORMES table. For each line
 * BuildForm defines a value field and a LABEL field in an in-memory data set and records an item;
 * buildEditors then puts a label and a data-bound editor for each visible item into a scroll area.
 * On "Ver", ButtonOkClick fills each LABEL field from the value or the editor, posts the row and
 * passes the data set to the data module's preview. layOut places the children from fixed designed
 * margins on every resize.
 */
#include "UnitFormInforme.h"


#include "data/NameValueList.h"
#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureMessage.h"
#include "platform/ui/KeepOnScreen.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataCheckBox.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/KeyHandling.h"
#include "platform/widgets/LookupComboEdit.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>

#include <exception>
#include <stdexcept>

using tarvelo::dataset::ClientDataSet;
using tarvelo::dataset::DataSet;
using tarvelo::dataset::DataSource;
using tarvelo::dataset::Field;
using tarvelo::dataset::FieldKind;
using tarvelo::dataset::Query;
using Kind = ReportParamItem::Kind;

namespace {

// This is the designed client width. The designed height, 413, appears in the constructor's resize
// and in the margin arithmetic below.
constexpr int kClientWidth = 400;
constexpr int kPanelLeft = 16;
constexpr int kPanelTop = 16;
constexpr int kPanelRightMargin = 15;  // 400 - 16 - 369
constexpr int kPanelBottomMargin = 52; // 413 - 16 - 345
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 22;
constexpr int kButtonBottomMargin = 15; // 413 - 376 - 22
constexpr int kOkRightMargin = 120;     // 400 - 184 - 96
constexpr int kCancelRightMargin = 16;  // 400 - 288 - 96
constexpr int kEditWidth = 200;         // every edit box of the panel has this width

// One parameter line of a report definition. Each member holds the value of one key of that line:
// Tipo, Nombre, Etiqueta, Valores or Valor.
struct ParamLine {
    QString tipo;
    QString nombre;
    QString etiqueta;
    QString valores;
    QString valor;
};

// Splits the definition on '\n' and drops a trailing '\r', so CRLF text parses too. Blank lines
// are skipped and the others are parsed with NameValueList. Lines keep their order, which becomes
// the order of items and editors.
QList<ParamLine> paramLines(const QString &text)
{
    QList<ParamLine> lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const NameValueList items(line);
        lines.append({items.value(QStringLiteral("Tipo")), items.value(QStringLiteral("Nombre")),
                      items.value(QStringLiteral("Etiqueta")), items.value(QStringLiteral("Valores")),
                      items.value(QStringLiteral("Valor"))});
    }
    return lines;
}

// "dd/mm": that day of the current year.
QDate dayOfThisYear(const QString &valor)
{
    // "05/03" gives 5 March of the current year. "5/3" fails the size check, and "31/02" fails
    // isValid; "29/02" passes only in leap years. The QDate is built before the checks, but an
    // invalid one only leads to the throw.
    bool dayOk = false;
    bool monthOk = false;
    const int day = valor.mid(0, 2).toInt(&dayOk);
    const int month = valor.mid(3, 2).toInt(&monthOk);
    const QDate date(QDate::currentDate().year(), month, day);
    if (valor.size() != 5 || valor.at(2) != QLatin1Char('/') || !dayOk || !monthOk || !date.isValid())
        throw std::runtime_error(QStringLiteral("'%1' no es una fecha válida").arg(valor).toStdString());
    return date;
}

// Size is given only for string fields; other kinds keep the default 0.
tarvelo::dataset::FieldDef fieldDef(const QString &name, FieldKind kind, int size = 0)
{
    tarvelo::dataset::FieldDef def;
    def.name = name;
    def.kind = kind;
    def.size = size;
    return def;
}

} // namespace

// Creates the scroll area, the two buttons, the Escape action and the parameter data set, which is
// wired to both a DataSource and a BindSourceDB. The editors are not built here but by BuildForm.
TKelFormInforme::TKelFormInforme(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("KelFormInforme"));
    // Closing by Cancel, Escape or the window frame destroys the form, so a pointer returned by
    // ShowNew must not be used after the form closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Informe"));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("wwRecordViewPanel"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is kept as a QWidget member; buildEditors casts it back to QScrollArea.
    wwRecordViewPanel = scroll;

    ButtonOk = new QPushButton(QStringLiteral("Ver"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    Button1 = new QPushButton(QStringLiteral("Cancelar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    ActionClose = new QAction(this);
    ActionClose->setObjectName(QStringLiteral("ActionClose"));
    ActionClose->setShortcut(QKeySequence(Qt::Key_Escape));
    // With a window-wide context, Escape closes the form whichever child has focus.
    ActionClose->setShortcutContext(Qt::WindowShortcut);
    addAction(ActionClose);
    tarvelo::component::ownDesignedChildren(this);

    ClientDataSetParams = new ClientDataSet(this);
    ClientDataSetParams->setObjectName(QStringLiteral("ClientDataSetParams"));
    DataSourceParams = new DataSource(this);
    DataSourceParams->setObjectName(QStringLiteral("DataSourceParams"));
    DataSourceParams->setDataSet(ClientDataSetParams);
    BindSourceDB = new tarvelo::widgets::BindSourceDB(this);
    BindSourceDB->setObjectName(QStringLiteral("BindSourceDB"));
    BindSourceDB->setDataSet(ClientDataSetParams);
    for (QObject *component : {static_cast<QObject *>(ClientDataSetParams), static_cast<QObject *>(DataSourceParams),
                               static_cast<QObject *>(BindSourceDB)})
        tarvelo::component::addComponent(this, component);

    // Exceptions from ButtonOkClick are caught and shown here, so none leave the slot.
    connect(ButtonOk, &QPushButton::clicked, this, [this] {
        try {
            ButtonOkClick();
        } catch (const std::exception &e) {
            tarvelo::ui::showFailure(e);
        }
    });
    connect(Button1, &QPushButton::clicked, this, &TKelFormInforme::Button1Click);
    connect(ActionClose, &QAction::triggered, this, &TKelFormInforme::ActionCloseExecute);

    // This is the designed size. BuildForm later sets the height to fit the number of items.
    resize(kClientWidth, 413);
}

TKelFormInforme::~TKelFormInforme()
{
    // The editors let go of the data set before it goes.
    BindSourceDB->setDataSet(nullptr);
}

// Creates, builds and shows a report form. If building fails it deletes the form, shows the error
// and returns nullptr.
TKelFormInforme *TKelFormInforme::ShowNew(QWidget *mainWindow, const QString &caption, const QString &sReport,
                                          const QString &sDefaultValues)
{
    auto *form = new TKelFormInforme(mainWindow);
    form->setWindowTitle(caption);
    try {
        form->BuildForm(sReport, sDefaultValues);
    } catch (const std::exception &e) {
        // The form has not been shown yet, so it is deleted directly instead of closed.
        delete form;
        tarvelo::ui::showFailure(e);
        return nullptr;
    }
    // Centred on the screen, as designed.
    if (QScreen *screen = form->screen())
        form->move(screen->availableGeometry().center() - form->rect().center());
    // The centred position is adjusted to stay within the screen before the form is shown.
    tarvelo::ui::keepOnScreen(form);
    form->show();
    return form;
}

// Writes a parameter field from text, first putting the data set into edit mode if it is only
// browsing.
void TKelFormInforme::setField(const QString &name, const QString &text)
{
    if (ClientDataSetParams->State() == DataSet::DataSetState::Browse)
        ClientDataSetParams->Edit();
    ClientDataSetParams->FieldByName(name)->setAsString(text);
}

// The order of the steps matters: the fields created in step 3 must exist before step 4's defaults
// and step 5's given values are written through setField. A failing query, lookup or date throws
// out of here to ShowNew.
void TKelFormInforme::BuildForm(const QString &sReport, const QString &sDefaultValues)
{
    // 1-2. The parameter lines. The report number is a value, never SQL text.
    Query *query = DataModuleMain->Query;
    // The shared DataModuleMain->Query is reused, with the report name bound as a parameter.
    DataModuleMain->SetQuery(query, QStringLiteral("SELECT * FROM INFORMES WHERE Nombre = :Nombre "), DataModuleMain,
                             nullptr, false);
    DataModuleMain->Query = query;
    query->Close(); // the same text with another value must be read again
    // The parameter is the report name plus ".txt". Report "Ventas" looks up "Ventas.txt", while
    // the file previewed is "Ventas.html".
    query->setParam(QStringLiteral("Nombre"), sReport + QStringLiteral(".txt"));
    try {
        query->Open();
    } catch (...) {
        query->clearParams();
        throw;
    }
    query->clearParams();
    sFilter = sReport;
    sFile = sReport + QStringLiteral(".html");
    // A report without a row in INFORMES gets no parameter lines, and the form then shows only its
    // buttons.
    const QList<ParamLine> lines =
        query->IsEmpty() ? QList<ParamLine>() : paramLines(query->FieldByName(QStringLiteral("Informe"))->AsString());

    // 3. Fields: the value of each known kind, and its LABEL.
    ClientDataSetParams->Close();
    tarvelo::dataset::FieldDefs defs;
    for (const ParamLine &line : lines) {
        // A line with any other Tipo gets only its LABEL field.
        if (line.tipo == QStringLiteral("Texto"))
            defs.append(fieldDef(line.nombre, FieldKind::String, 255));
        else if (line.tipo == QStringLiteral("Fecha"))
            defs.append(fieldDef(line.nombre, FieldKind::Date));
        else if (line.tipo == QStringLiteral("Sí/No"))
            defs.append(fieldDef(line.nombre, FieldKind::Boolean));
        defs.append(fieldDef(line.nombre + QStringLiteral("LABEL"), FieldKind::String, 255));
    }
    if (defs.isEmpty()) // a data set needs a field; this one is never shown
        defs.append(fieldDef(QStringLiteral("_"), FieldKind::String, 1));
    ClientDataSetParams->setFieldDefinitions(defs);
    ClientDataSetParams->CreateDataSet();

    // 4. Items, after the design's invisible first one.
    m_items.clear();
    // The invisible first item has an empty field name, so buildEditors skips it and ButtonOkClick
    // finds no field for it.
    ReportParamItem designed;
    designed.visible = false;
    m_items.append(designed);
    for (const ParamLine &line : lines) {
        ReportParamItem item;
        item.field = line.nombre;
        item.title = line.etiqueta;
        if (line.tipo == QStringLiteral("Texto")) {
            // Only values containing "SELECT " (upper case, with a trailing space) become lookups.
            // Any other non-empty value is a ';'-separated pick list.
            if (line.valores.contains(QStringLiteral("SELECT "))) {
                QString sql = line.valores;
                sql.replace(QStringLiteral("{sID_IDIOMAS}"), QStringLiteral("ES"));
                Query *lookup = nullptr;
                // Each lookup gets its own query, owned by the form. It is kept open in the item
                // for buildEditors to list from.
                DataModuleMain->SetQuery(lookup, sql, this, nullptr, false);
                // The definition is account data: its SQL is a user's, read-only and limited.
                lookup->setUserSqlGuard(DataModuleMain->newUserSqlGuard());
                lookup->Open();
                item.kind = Kind::Lookup;
                item.lookup = lookup;
            } else if (!line.valores.isEmpty()) {
                item.kind = Kind::PickList;
                item.pickItems = line.valores.split(QLatin1Char(';'));
                // A pick list starts at its first choice, so "A;B;C" sets the field to "A". A
                // Valor or a given default can then override it.
                setField(line.nombre, item.pickItems.first());
            } else {
                item.kind = Kind::Text;
            }
        } else if (line.tipo == QStringLiteral("Fecha")) {
            item.kind = Kind::Date;
        } else if (line.tipo == QStringLiteral("Sí/No")) {
            item.kind = Kind::Check;
        }
        // For a Fecha line, Valor is "dd/mm" of this year; other kinds take the text as it is. A
        // bad date throws, failing the whole build.
        if (!line.valor.isEmpty()) {
            if (line.tipo == QStringLiteral("Fecha")) {
                const QDate date = dayOfThisYear(line.valor);
                if (ClientDataSetParams->State() == DataSet::DataSetState::Browse)
                    ClientDataSetParams->Edit();
                ClientDataSetParams->FieldByName(line.nombre)->setValue(date);
            } else {
                setField(line.nombre, line.valor);
            }
        }
        m_items.append(item);
    }

    // 5. Given values over the defaults.
    if (!sDefaultValues.isEmpty()) {
        const NameValueList given(sDefaultValues);
        // Any field can be given a value, LABEL fields included. Empty given values are skipped,
        // so they never clear a default.
        for (const Field *field : ClientDataSetParams->fields()) {
            const QString value = given.value(field->FieldName());
            if (!value.isEmpty())
                setField(field->FieldName(), value);
        }
    }

    // 6.
    resize(width(), 25 * int(m_items.size()) + 90);
    buildEditors();
}

// Fills the scroll area with a new content widget holding one grid row per visible item: the label
// in column 0 and an editor bound to BindSourceDB's data source in column 1.
void TKelFormInforme::buildEditors()
{
    auto *scroll = static_cast<QScrollArea *>(wwRecordViewPanel);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("wwRecordViewPanelContent"));
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 8, 0, 0);
    grid->setVerticalSpacing(3);
    auto *source = BindSourceDB->dataSource();
    // Every editor gets this handler, which turns Enter into Tab.
    const auto keyDown = [this](QObject *sender, int &key, QChar &keyChar, Qt::KeyboardModifiers shift) {
        FormKeyDown(sender, key, keyChar, shift);
    };

    int row = 0;
    for (ReportParamItem &item : m_items) {
        if (!item.visible)
            continue;
        item.label = new QLabel(item.title, content);
        QWidget *editor = nullptr;
        switch (item.kind) {
        case Kind::Text: {
            auto *edit = new tarvelo::widgets::DataEdit(content);
            edit->setDataSource(source);
            edit->setDataField(item.field);
            editor = edit;
            break;
        }
        case Kind::PickList: {
            auto *combo = new tarvelo::widgets::ComboEdit(content);
            combo->addItems(item.pickItems);
            combo->setDataSource(source);
            combo->setDataField(item.field);
            editor = combo;
            break;
        }
        case Kind::Lookup: {
            auto *combo = new tarvelo::widgets::LookupComboEdit(content);
            // The list's DataSource is owned by the form, not by the content widget.
            auto *listSource = new DataSource(this);
            listSource->setDataSet(item.lookup);
            const QString key = item.lookup->Fields(0)->FieldName();
            // The key is the lookup's first column, and the shown column is its second, or the key
            // again when there is only one. "SELECT Codigo, Nombre" looks up Codigo and displays
            // Nombre.
            const QString shown = item.lookup->FieldCount() > 1 ? item.lookup->Fields(1)->FieldName() : key;
            combo->setLookupSource(listSource);
            combo->setLookupField(key);
            combo->addDisplayColumn(shown, shown, wwRecordViewPanel->width());
            combo->setDataSource(source);
            combo->setDataField(item.field);
            editor = combo;
            break;
        }
        case Kind::Date: {
            auto *edit = new tarvelo::widgets::DateEdit(content);
            edit->setCalendarPopup(true);
            edit->setDataSource(source);
            edit->setDataField(item.field);
            editor = edit;
            break;
        }
        case Kind::Check: {
            auto *check = new tarvelo::widgets::DataCheckBox(content);
            check->setDataSource(source);
            check->setDataField(item.field);
            editor = check;
            break;
        }
        // An item of unknown kind gets its label but no editor, and its editor member is null.
        case Kind::None:
            break;
        }
        grid->addWidget(item.label, row, 0);
        if (editor) {
            editor->setObjectName(item.field);
            // Check boxes keep their natural width; every other editor is kEditWidth wide.
            if (item.kind != Kind::Check)
                editor->setFixedWidth(kEditWidth);
            tarvelo::widgets::setKeyDownHandlerOf(editor, keyDown);
            grid->addWidget(editor, row, 1, Qt::AlignLeft);
            // As the label's buddy, the editor receives focus when the label's mnemonic is used.
            item.label->setBuddy(editor);
        }
        item.editor = editor;
        ++row;
    }
    // The stretch row keeps the rows packed at the top, and column 1 takes any spare width.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    scroll->setWidget(content);
}

// Fills each item's LABEL field, then posts the row and previews sFile with the data set. For a
// lookup, LABEL gets the editor's text. For a pick list it gets the index of the chosen value: "B"
// in "A;B;C" gives "1", and a value not in the list gives "-1". Otherwise it gets the value as
// text.
void TKelFormInforme::ButtonOkClick()
{
    DataModuleMain->kelLoadMask(QStringLiteral("Procesando..."), true);
    if (ClientDataSetParams->State() == DataSet::DataSetState::Browse)
        ClientDataSetParams->Edit();
    for (const ReportParamItem &item : m_items) {
        // An item is skipped when it has no field name, as the designed first one does, or when
        // its value or LABEL field is missing.
        const Field *field = item.field.isEmpty() ? nullptr : ClientDataSetParams->FindField(item.field);
        Field *label = field ? ClientDataSetParams->FindField(item.field + QStringLiteral("LABEL")) : nullptr;
        if (!label)
            continue;
        switch (item.kind) {
        case Kind::Lookup:
            label->setAsString(static_cast<QLineEdit *>(item.editor)->text());
            break;
        case Kind::PickList:
            label->setAsString(QString::number(item.pickItems.indexOf(field->AsString())));
            break;
        default:
            label->setAsString(field->AsString());
            break;
        }
    }
    // The edited row is posted before the data set is handed to kelPreview.
    ClientDataSetParams->Post();
    DataModuleMain->kelPreview(sFile, false, QString(), QString(), true, 1, {ClientDataSetParams}, false);
}

void TKelFormInforme::Button1Click()
{
    close();
}

void TKelFormInforme::ActionCloseExecute()
{
    close();
}

// Turns Enter or Return in an editor into Tab with no character, so Enter moves to the next
// editor.
void TKelFormInforme::FormKeyDown(QObject *, int &Key, QChar &KeyChar, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        Key = Qt::Key_Tab;
        KeyChar = QChar();
    }
}

void TKelFormInforme::keyPressEvent(QKeyEvent *event)
{
    // Enter reaching the form itself also moves the focus to the next child.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TKelFormInforme::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Pending events run once the window is shown, before this handler returns.
    QCoreApplication::processEvents();
}

void TKelFormInforme::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

// The designed anchors: the panel follows all four sides, the buttons the right and bottom.
void TKelFormInforme::layOut()
{
    // At 400 by 413, the panel is 369 by 345 at (16, 16), and the buttons sit at x 184 and 288, y
    // 376. qMax keeps the panel's size non-negative when the window is smaller than its margins.
    const int w = width();
    const int h = height();
    wwRecordViewPanel->setGeometry(kPanelLeft, kPanelTop, qMax(0, w - kPanelLeft - kPanelRightMargin),
                                   qMax(0, h - kPanelTop - kPanelBottomMargin));
    const int buttonTop = h - kButtonBottomMargin - kButtonHeight;
    ButtonOk->setGeometry(w - kOkRightMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    Button1->setGeometry(w - kCancelRightMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
}

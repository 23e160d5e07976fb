// The fields that the account adds to each table (CAMPOS rows), built as controls on the record
// forms: tabs, labels, edits, combos, lookups, nested tables, image links and signatures.

#include "GeneratedFields.h"

#include "GeneratedPlacement.h"
#include "TKelDBForm.h"
#include "TKelFormHelpers.h"

#include "data/FieldDefinitions.h"
#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/UserSqlGuard.h"
#include "platform/ui/Dialogs.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/CalendarEdit.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataChangeHandler.h"
#include "platform/widgets/DataCheckBox.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/EditButton.h"
#include "platform/widgets/FieldDataLink.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/LookupComboEdit.h"
#include "platform/widgets/IntegerColor.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/SignaturePad.h"
#include "platform/widgets/WebBrowser.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using tarvelo::component::addComponent;
using tarvelo::component::findComponent;
using tarvelo::component::setTagObject;
using tarvelo::component::tagObject;
using tarvelo::dataset::ClientDataSet;
using tarvelo::dataset::DataSource;
using tarvelo::dataset::Field;
using tarvelo::dataset::Query;

namespace tarvelo::forms {

Layout::Layout(QWidget *parent) : QWidget(parent) {}

// ---------------------------------------------------------------------------------------------
// Layout keys

QString propertiesAsCommaText(const QString &text, bool crlfOnly)
{
    QString flat = text;
    if (flat.contains(QLatin1String("\r\n")))
        flat.replace(QLatin1String("\r\n"), QLatin1String(","));
    else if (!crlfOnly)
        flat.replace(QLatin1Char('\n'), QLatin1Char(','));
    return flat;
}

FieldProperties::FieldProperties(const QString &text, bool crlfOnly)
{
    const QString flat = propertiesAsCommaText(text, crlfOnly);

    const qsizetype size = flat.size();
    qsizetype at = 0;
    while (at < size) {
        QString item;
        if (flat.at(at) == QLatin1Char('"')) {
            // Quoted: runs to the closing quote, "" standing for one quote.
            ++at;
            while (at < size) {
                if (flat.at(at) == QLatin1Char('"')) {
                    if (at + 1 < size && flat.at(at + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                item += flat.at(at++);
            }
        } else {
            const qsizetype comma = flat.indexOf(QLatin1Char(','), at);
            const qsizetype end = comma < 0 ? size : comma;
            item = flat.mid(at, end - at);
            at = end;
        }
        m_items.append(item);
        if (at < size && flat.at(at) == QLatin1Char(',')) {
            ++at;
            if (at == size)
                m_items.append(QString());
        }
    }
}

QString FieldProperties::value(const QString &name) const
{
    for (const QString &item : m_items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(item).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return {};
}

int FieldProperties::integer(const QString &name) const
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = value(name);
    if (!whole.match(text).hasMatch())
        return 0;
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number : 0;
}

namespace {

constexpr int kLabelOffset = 115;
// The room a label leaves before its control.
constexpr int kLabelGap = 5;
// Sizes of the fields that show more than a line, when the definition gives none: a memo of a
// few lines, a picture that can be made out under its link, a nested table with a few rows.
constexpr QSize kMemoSize(200, 80);
constexpr QSize kImageSize(200, 180);
constexpr QSize kNestedTableSize(480, 200);

// One CAMPOS row as the generator reads it.
struct Definition {
    QString tabla;
    QString campo;
    QString tipo;
    QString etiqueta;
    QString valores;
    bool deshabilitado = false;
    QString propiedades;

    QString name() const { return tabla + campo; }
};

// The CAMPOS rows of a table, in their one order, open; owned by the form. The table name comes
// from the program's own list forms, not from the user; its quotes are doubled all the same.
Query *openDefinitions(TKelDBForm *form, const QString &sTableName)
{
    Query *query = nullptr;
    DataModuleMain->SetQuery(query, tarvelo::data::fieldDefinitionsSql(sTableName), form, nullptr, false);
    query->Open();
    return query;
}

Definition readDefinition(const Query *query)
{
    Definition def;
    def.tabla = query->FieldByName(QStringLiteral("Tabla"))->AsString();
    def.campo = query->FieldByName(QStringLiteral("Campo"))->AsString();
    def.tipo = query->FieldByName(QStringLiteral("Tipo"))->AsString();
    def.etiqueta = query->FieldByName(QStringLiteral("Etiqueta"))->AsString();
    def.valores = query->FieldByName(QStringLiteral("Valores"))->AsString();
    def.deshabilitado = query->FieldByName(QStringLiteral("Deshabilitado"))->AsBoolean();
    def.propiedades = query->FieldByName(QStringLiteral("Propiedades"))->AsString();
    return def;
}

// The first and last control that Tab reaches inside `widget` (the widget itself when it takes
// the focus; a composite field's parts otherwise); null when nothing in it does.
std::pair<QWidget *, QWidget *> focusEnds(QWidget *widget)
{
    if (widget->focusPolicy() & Qt::TabFocus)
        return {widget, widget};
    QWidget *first = nullptr;
    QWidget *last = nullptr;
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        if (!(child->focusPolicy() & Qt::TabFocus) || child->isWindow())
            continue;
        if (!first)
            first = child;
        last = child;
    }
    return {first, last};
}

// TabOrder n puts a control at place n (from 0) of its parent's Tab sequence, the others keeping
// their order around it; definitions are applied in their order, so a later one can move an
// earlier one on. Enter follows the same sequence (it moves as Tab does).
void applyTabOrders(const std::vector<std::pair<QWidget *, int>> &ordered)
{
    std::map<QWidget *, QList<QWidget *>> sequences;
    for (const auto &[control, order] : ordered) {
        QWidget *parent = control->parentWidget();
        auto found = sequences.find(parent);
        if (found == sequences.end()) {
            QList<QWidget *> siblings;
            for (QObject *child : parent->children())
                if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow() && focusEnds(widget).first)
                    siblings.append(widget);
            found = sequences.emplace(parent, siblings).first;
        }
        QList<QWidget *> &sequence = found->second;
        sequence.removeOne(control);
        sequence.insert(std::clamp<qsizetype>(order, 0, sequence.size()), control);
    }
    for (const auto &[parent, sequence] : sequences)
        for (qsizetype at = 1; at < sequence.size(); ++at)
            QWidget::setTabOrder(focusEnds(sequence.at(at - 1)).second, focusEnds(sequence.at(at)).first);
}

// Keeps a control's distances to the anchored edges of its parent as the parent is resized.
class AnchorKeeper : public QObject {
public:
    AnchorKeeper(QWidget *control, Qt::Edges edges) : QObject(control), m_control(control), m_edges(edges)
    {
        // A page not shown yet gets its real size only when it first shows: the distances are
        // taken from that size, as the control was placed for it.
        if (control->parentWidget()->isVisible())
            remember();
        control->parentWidget()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == m_control->parentWidget()) {
            if (m_remembered)
                follow();
            else
                remember();
        }
        return false;
    }

private:
    void remember()
    {
        const QRect box = m_control->geometry();
        const QSize area = m_control->parentWidget()->size();
        m_right = area.width() - box.right();
        m_bottom = area.height() - box.bottom();
        m_remembered = true;
    }

    void follow()
    {
        QRect box = m_control->geometry();
        const QSize area = m_control->parentWidget()->size();
        if (m_edges & Qt::RightEdge) {
            const int right = area.width() - m_right;
            if (m_edges & Qt::LeftEdge)
                box.setRight(right);
            else
                box.moveRight(right);
        }
        if (m_edges & Qt::BottomEdge) {
            const int bottom = area.height() - m_bottom;
            if (m_edges & Qt::TopEdge)
                box.setBottom(bottom);
            else
                box.moveBottom(bottom);
        }
        m_control->setGeometry(box);
    }

    QWidget *m_control;
    Qt::Edges m_edges;
    int m_right = 0;
    int m_bottom = 0;
    bool m_remembered = false;
};

// Every generated component belongs to the record form and is found by its name there, so a
// name may be given only once.
void claimName(TKelDBForm *form, QObject *component, const QString &name)
{
    if (findComponent(form, name))
        throw GeneratedFieldError("Ya existe un componente llamado " + name.toStdString());
    component->setObjectName(name);
    addComponent(form, component);
}

// The lines of a text, as a text list reads them (a last line break adds no empty item).
QStringList textLines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

DataSource *masterSource(TKelDBForm *form)
{
    return form->BindSourceDBMaster->dataSource();
}

template <typename Control>
Control *boundControl(TKelDBForm *form, const Definition &def, QWidget *parent)
{
    auto *control = new Control(parent);
    claimName(form, control, def.name());
    control->setDataSource(masterSource(form));
    control->setDataField(def.campo);
    return control;
}

// The area that receives a definition's control: on the last tab with exactly that caption, or
// on a new one. A definition that names no tab goes to "Campos adicionales", so that no tab is
// left without a caption.
QWidget *tabPage(QTabWidget *tabs, const QString &tab)
{
    const QString caption = tab.isEmpty() ? kDefaultFieldsTab : tab;
    QWidget *page = nullptr;
    for (int index = tabs->count() - 1; index >= 0 && !page; --index)
        if (tabs->tabText(index) == caption)
            page = tabs->widget(index);
    if (!page) {
        page = new FieldsPage;
        tabs->addTab(page, caption);
    }
    tabs->setCurrentIndex(0);
    return placementArea(page);
}

// The width of a lookup's one list column: `Width`, or 400 when it is 0 or missing.
int lookupListWidth(const FieldProperties &props)
{
    const int width = props.integer(QStringLiteral("Width"));
    return width != 0 ? width : 400;
}

// Marks a lookup query whose SELECT the guard refused or stopped, so that nothing runs it again.
constexpr char kRefusedLookup[] = "RefusedLookup";
// Rows a lookup list may have; far more than anyone picks from, and a bound on the memory of a
// SELECT that never ends.
constexpr int kLookupRows = 100000;

void tellListNotLoaded(const Definition &def, const QString &why)
{
    const QString field = def.etiqueta.isEmpty() ? def.campo : def.etiqueta;
    ui::dialogs().message(ui::MessageKind::Warning,
                          QStringLiteral("No se ha cargado la lista del campo «%1». %2").arg(field, why),
                          ui::Button::Ok);
}

// Opens a lookup's query as SQL a user wrote (UserSqlGuard.h): the definitions come with the
// account from the cloud, so their SELECT may only read, within the time limit of queries, and
// each read (an XML list's at every drop-down too) copies the database as it is then. When the
// guard refuses or stops it, or it gives more rows than a list may have, the user is told once,
// the query stays closed and marked, and false comes back: the form is built without that list.
bool openLookup(Query *query, const Definition &def)
{
    if (query->property(kRefusedLookup).toBool())
        return false;
    dataset::UserSqlLimits limits = DataModuleMain->userSqlLimits();
    limits.maxRows = kLookupRows;
    auto guard = std::make_shared<dataset::UserSqlGuard>(*DataModuleMain->FDConnectionLocal, limits);
    guard->setCopyPerRead(true);
    query->setUserSqlGuard(guard);
    QString why;
    try {
        query->Open();
        if (!query->truncated())
            return true;
        query->Close();
        why = QStringLiteral("La consulta devuelve más de %1 filas.").arg(QLocale().toString(kLookupRows));
    } catch (const dataset::UserSqlError &error) {
        why = error.message();
    }
    query->setProperty(kRefusedLookup, true);
    tellListNotLoaded(def, why);
    return false;
}

// "Texto" whose values select rows: a lookup combo over a query of the local database; without
// its list when the SELECT was refused or stopped.
QWidget *lookupCombo(TKelDBForm *form, const Definition &def, const FieldProperties &props, QWidget *page)
{
    auto *combo = boundControl<widgets::LookupComboEdit>(form, def, page);
    Query *query = nullptr;
    DataModuleMain->SetQuery(query, def.valores, form, nullptr, false);
    claimName(form, query, def.name() + QStringLiteral("Q"));
    if (!openLookup(query, def))
        return combo;

    auto columnName = [query](int index, const QString &fallback) {
        const Field *field = query->Fields(index);
        return field ? field->FieldName() : fallback;
    };
    const bool xml = def.valores.contains(QLatin1String(" AS XML"));
    const int keyColumn = xml ? 1 : 0;
    const QString key = columnName(keyColumn, def.campo);
    const QString shown = columnName(keyColumn + 1, key);

    auto *source = new DataSource(form);
    if (xml) {
        // The list is itself a data packet, read again each time the list opens.
        setTagObject(combo, query);
        auto *list = new ClientDataSet(form);
        claimName(form, list, query->objectName() + QStringLiteral("CDS"));
        source->setDataSet(list);
        combo->setOnBeforeDropDown([form](QObject *sender) { form->kelLookupInitPopup(sender); });
    } else {
        source->setDataSet(query);
    }
    combo->setLookupSource(source);
    combo->setLookupField(key);
    combo->addDisplayColumn(shown, QString(), lookupListWidth(props));
    return combo;
}

// The width of a nested table's column: its display width in characters of the grid's font (a
// text's size, up to kSensibleChars, when the packet gives none), and never narrower than its
// title, which is then read whole.
int nestedColumnWidth(const widgets::DataGrid *grid, const Field &field, bool widthGiven)
{
    constexpr int kSensibleChars = 30;
    // Far wider than any screen; keeps a stray number from overflowing the pixel width.
    constexpr int kMostChars = 1000;
    constexpr int kCellPadding = 10;
    const int chars = std::clamp(field.DisplayWidth(), 0, widthGiven ? kMostChars : kSensibleChars);
    // A lower-case n is as wide as a typical letter or digit; the font's average is narrower.
    const int content = chars * QFontMetrics(grid->font()).horizontalAdvance(u'n') + kCellPadding;
    QFont titleFont = grid->horizontalHeader()->font();
    titleFont.setBold(true);
    const int title = QFontMetrics(titleFont).horizontalAdvance(field.DisplayLabel()) + kCellPadding;
    return std::max(content, title);
}

// "Memo" whose values are a data packet: a nested table kept in the record field as packet text.
QWidget *nestedTable(TKelDBForm *form, const Definition &def, DataSource *pDSM, QWidget *page)
{
    auto *layout = new Layout(page);
    layout->resize(kNestedTableSize);
    auto *box = new QVBoxLayout(layout);
    box->setContentsMargins(0, 0, 0, 0);

    auto *table = new ClientDataSet(form);
    claimName(form, table, def.name() + QStringLiteral("CDS"));
    table->setMasterSource(pDSM);
    table->setXMLData(def.valores);

    auto *source = new DataSource(form);
    source->setDataSet(table);
    widgets::setDataChangeHandler(source, widgets::dataChangeHandler(masterSource(form)));

    auto *grid = new widgets::DataGrid(layout);
    claimName(form, grid, def.name());
    grid->setEditable(true);
    grid->setShowTitles(true);
    grid->setColumnsResizable(true);
    grid->setColumnsMovable(true);
    grid->setAlwaysShowSelection(true);
    grid->setTitleLines(2);

    auto *helpers = new TKelFormHelpers(form);
    helpers->ToolBarNav->setParent(layout);
    box->addWidget(helpers->ToolBarNav);
    box->addWidget(grid, 1);
    helpers->BindSourceDBNav->setDataSet(table);

    const QString prefix = QStringLiteral("obrenta");
    grid->beginColumnsUpdate();
    try {
        for (Field *field : table->fields()) {
            const QString name = field->FieldName();
            const QString visible = table->GetOptionalParam(prefix + name + QStringLiteral("Visible"));
            if (!visible.isEmpty())
                field->setVisible(visible == QLatin1String("TRUE"));
            const QString label = table->GetOptionalParam(prefix + name + QStringLiteral("Label"));
            if (!label.isEmpty())
                field->setDisplayLabel(label);
            const QString width = table->GetOptionalParam(prefix + name + QStringLiteral("Width"));
            if (!width.isEmpty()) {
                bool ok = false;
                const int number = width.trimmed().toInt(&ok);
                if (!ok)
                    throw GeneratedFieldError("'" + width.toStdString() + "' no es un valor entero válido");
                field->setDisplayWidth(number);
            }
            grid->addColumn(name, field->DisplayLabel(), nestedColumnWidth(grid, *field, !width.isEmpty()));
        }
    } catch (...) {
        grid->endColumnsUpdate();
        throw;
    }
    grid->endColumnsUpdate();

    grid->setDataSource(source);
    grid->setProperty("HelpKeyword", def.campo);
    // The empty template: loaded whenever the record field holds no table.
    const QString bare = TDataModuleMain::RemoveTag(
        def.valores, QStringLiteral("<PARAM Name=\"obrenta[^>]+>"), QString());
    grid->setProperty("Hint", bare);
    table->setXMLData(bare);
    return layout;
}

// "Imagen": a link edit with a "..." button to pick a file, and a web browser under it that
// shows what the link names.
QWidget *imageLink(TKelDBForm *form, const Definition &def, QWidget *page)
{
    auto *layout = new Layout(page);
    layout->resize(kImageSize);
    auto *box = new QVBoxLayout(layout);
    box->setContentsMargins(0, 0, 0, 0);
    auto *edit = boundControl<widgets::DataEdit>(form, def, layout);
    edit->setPlaceholderText(def.etiqueta);
    auto *button = new widgets::EditButton(edit);
    setTagObject(button, edit->dataLink());
    button->setOnClick([form](QObject *sender) { form->ButtonImageChange(sender); });

    auto *browser = new widgets::WebBrowser(layout);
    setTagObject(edit, browser);
    setTagObject(browser, edit);
    // A link counts as changed once it is in place: shown from the record or the "..." button,
    // or typed and confirmed (Enter, leaving the edit); not at every key typed.
    const auto linkChanged = [form, edit] {
        const QVariant shown = edit->property("ShownLink");
        if (shown.isValid() && shown.toString() == edit->text())
            return;
        edit->setProperty("ShownLink", edit->text());
        form->UniDBEditImagenChange(edit);
    };
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, linkChanged] {
        if (!edit->isModified())
            linkChanged();
    });
    QObject::connect(edit, &QLineEdit::editingFinished, edit, linkChanged);
    box->addWidget(edit);
    box->addWidget(browser, 1);
    return layout;
}

// The pen of a signature pad: `Color` an integer colour (0x00BBGGRR) drawn opaque, `Pen` the
// stroke width as a decimal number.
void applyPen(widgets::SignaturePad *capture, const FieldProperties &props)
{
    const QString color = props.value(QStringLiteral("Color")).trimmed();
    if (!color.isEmpty()) {
        bool ok = false;
        const qint64 stored = color.toLongLong(&ok);
        if (!ok)
            throw GeneratedFieldError("'" + color.toStdString() + "' no es un valor entero válido");
        QColor pen = widgets::colorFromIntegerColor(stored);
        pen.setAlpha(255);
        capture->setPenColor(pen);
    }
    // Either decimal separator is taken, as the account's number format may use the other.
    QString pen = props.value(QStringLiteral("Pen")).trimmed();
    pen.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double width = QLocale::c().toDouble(pen, &ok);
    if (ok && width > 0)
        capture->setPenWidth(width);
}

// "Firma": a signature pad while the field is empty, the stored signature as a picture once it
// holds one, and "Eliminar" to clear it.
QWidget *signature(TKelDBForm *form, const Definition &def, const FieldProperties &props, QWidget *page)
{
    auto *layout = new Layout(page);
    auto *capture = new widgets::SignaturePad(layout);
    claimName(form, capture, def.name());
    capture->setCaption(def.etiqueta);
    QObject::connect(capture, &widgets::SignaturePad::left, form, [form, capture] { form->SignatureLeave(capture); });
    auto *image = new widgets::Image(layout);
    claimName(form, image, def.name() + QStringLiteral("Img"));
    image->setStretch(true);
    image->hide();

    auto *link = new widgets::FieldDataLink(capture);
    link->setDataSource(masterSource(form));
    link->setFieldName(def.campo);
    setTagObject(capture, link);
    setTagObject(image, capture);
    QObject::connect(link, &widgets::FieldDataLink::changed, image, [form, image, link] {
        // Bytes that are no picture show as an empty pad.
        QPixmap picture;
        if (const Field *field = link->field(); field && !field->IsNull())
            picture.loadFromData(field->AsBytes());
        image->setPixmap(picture);
        form->SignatureChange(image);
    });
    applyPen(capture, props);

    auto *clear = new QPushButton(QStringLiteral("Eliminar"), layout);
    setTagObject(clear, capture);
    QObject::connect(clear, &QPushButton::clicked, form, [form, clear] { form->ButtonImageClear(clear); });

    capture->setGeometry(0, 0, 300, 100);
    image->setGeometry(0, 0, 300, 100);
    clear->move(capture->width() + 20, 0);
    layout->resize(clear->x() + clear->sizeHint().width(), 100);
    return layout;
}

// The control for a definition's kind; null for a kind that is none of the eight words.
QWidget *makeControl(TKelDBForm *form, const Definition &def, const FieldProperties &props, DataSource *pDSM,
                     QWidget *page)
{
    const QString &tipo = def.tipo;
    const QString &valores = def.valores;
    if (tipo == QStringLiteral("Texto")) {
        if (valores.isEmpty())
            return boundControl<widgets::DataEdit>(form, def, page);
        if (valores.contains(QLatin1String("SELECT ")) && valores.contains(QLatin1String(" FROM ")))
            return lookupCombo(form, def, props, page);
        auto *combo = boundControl<widgets::ComboEdit>(form, def, page);
        combo->addItems(textLines(valores));
        return combo;
    }
    if (tipo == QStringLiteral("Número") || tipo == QStringLiteral("Enlace"))
        return boundControl<widgets::DataEdit>(form, def, page);
    if (tipo == QStringLiteral("Fecha"))
        return boundControl<widgets::CalendarEdit>(form, def, page);
    if (tipo == QStringLiteral("Sí/No")) {
        auto *box = boundControl<widgets::DataCheckBox>(form, def, page);
        box->setText(def.etiqueta);
        // Wide enough for its caption, which is the field's label.
        box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
        return box;
    }
    if (tipo == QStringLiteral("Imagen"))
        return imageLink(form, def, page);
    if (tipo == QStringLiteral("Memo")) {
        if (valores.contains(QLatin1String("<?xml")))
            return nestedTable(form, def, pDSM, page);
        auto *memo = boundControl<widgets::Memo>(form, def, page);
        memo->resize(kMemoSize);
        return memo;
    }
    if (tipo == QStringLiteral("Firma"))
        return signature(form, def, props, page);
    return nullptr;
}

void placeControl(TKelDBForm *form, QWidget *control, const Definition &def, const FieldProperties &props,
                  FieldFlow &flow)
{
    if (QWidget *target = findComponent<QWidget>(form, props.value(QStringLiteral("Parent"))))
        control->setParent(target);
    control->show();
    // The form owns the unnamed layout of a composite field, so that the read-only view reaches
    // the parts inside it (a nested table's navigator, a signature's button).
    if (qobject_cast<Layout *>(control) && !tarvelo::component::ownerOf(control))
        addComponent(form, control);

    if (def.deshabilitado) {
        control->setEnabled(false);
        // The read-only switch of the record form leaves it disabled in every mode.
        control->setProperty("Deshabilitado", true);
        if (QObject *value = findComponent(form, def.name()))
            value->setProperty("Deshabilitado", true);
    }
    if (!props.value(QStringLiteral("Visible")).isEmpty())
        control->hide();

    const int left = props.integer(QStringLiteral("Left"));
    // Without Top, below the generated controls already in the same place.
    const bool flowing = props.value(QStringLiteral("Top")).isEmpty();
    const int top = flowing ? flow.nextTop(control->parentWidget()) : props.integer(QStringLiteral("Top"));
    int offset = 0;
    widgets::Label *label = nullptr;
    if (props.value(QStringLiteral("ShowLabel")).isEmpty()) {
        const QString text = def.tipo == QStringLiteral("Sí/No") ? QString() : def.etiqueta + QStringLiteral(":");
        label = new widgets::Label(text, control->parentWidget());
        addComponent(form, label);
        // The label names the field's value control (the record form names fields by it).
        label->setBuddy(findComponent<QWidget>(form, def.name()));
        label->move(left, top + 5);
        fitLabel(label, kLabelOffset - kLabelGap);
        label->show();
        offset = kLabelOffset;
    }

    control->move(left + offset, top);
    if (const int height = props.integer(QStringLiteral("Height")))
        control->resize(control->width(), height);
    if (const int width = props.integer(QStringLiteral("Width")))
        control->resize(width, control->height());

    if (props.value(QStringLiteral("Align")) == QLatin1String("alClient")) {
        QWidget *parent = control->parentWidget();
        if (!parent->layout()) {
            auto *fill = new QVBoxLayout(parent);
            fill->setContentsMargins(0, 0, 0, 0);
        }
        parent->layout()->addWidget(control);
    }
    const QString anchors = props.value(QStringLiteral("Anchors"));
    if (!anchors.isEmpty()) {
        Qt::Edges edges;
        if (anchors.contains(QLatin1String("Left")))
            edges |= Qt::LeftEdge;
        if (anchors.contains(QLatin1String("Top")))
            edges |= Qt::TopEdge;
        if (anchors.contains(QLatin1String("Right")))
            edges |= Qt::RightEdge;
        if (anchors.contains(QLatin1String("Bottom")))
            edges |= Qt::BottomEdge;
        control->setProperty("Anchors", int(edges));
        new AnchorKeeper(control, edges);
    }

    // A control that fills its parent, or one hidden, takes no room from the ones after it.
    const bool fills = control->parentWidget()->layout() && control->parentWidget()->layout()->indexOf(control) >= 0;
    if (!fills && !control->isHidden())
        flow.occupy(control->parentWidget(), label ? control->geometry() | label->geometry() : control->geometry());
}

} // namespace

void CreateRelatedComponents(TKelDBForm *form, const QString &sTableName, DataSource *pDSM)
{
    auto *tabs = findComponent<QTabWidget>(form, u"TabControl");
    if (!tabs || !DataModuleMain)
        return;

    Query *query = openDefinitions(form, sTableName);
    if (query->IsEmpty()) {
        delete query;
        return;
    }

    std::vector<std::pair<QWidget *, int>> ordered;
    FieldFlow flow;
    for (query->First(); !query->Eof(); query->Next()) {
        const Definition def = readDefinition(query);
        const FieldProperties props(def.propiedades);

        QWidget *page = tabPage(tabs, props.value(QStringLiteral("Tab")));
        QWidget *control = makeControl(form, def, props, pDSM, page);
        if (control) {
            placeControl(form, control, def, props, flow);
            if (const int order = props.integer(QStringLiteral("TabOrder")))
                ordered.emplace_back(control, order);
        }
        if (const int height = props.integer(QStringLiteral("FormHeight")))
            form->resize(form->width(), height);
        if (const int width = props.integer(QStringLiteral("FormWidth")))
            form->resize(width, form->height());
    }
    applyTabOrders(ordered);
    for (int index = 0; index < tabs->count(); ++index)
        if (auto *page = qobject_cast<FieldsPage *>(tabs->widget(index)))
            page->fitArea();
}

namespace {

// The lookup query of a definition, owned by the form: the one already there (the record form's
// own lookup of the same field), else a new one over its SELECT; open, or null when its SELECT
// was refused or stopped.
Query *lookupQuery(TKelDBForm *form, const Definition &def)
{
    const QString name = def.name() + QStringLiteral("Q");
    auto *query = qobject_cast<Query *>(findComponent(form, name));
    if (query && query->Active())
        return query;
    if (!query) {
        DataModuleMain->SetQuery(query, def.valores, form, nullptr, false);
        claimName(form, query, name);
    }
    return openLookup(query, def) ? query : nullptr;
}

QString columnName(const Query *query, int index, const QString &fallback)
{
    const Field *field = query->Fields(index);
    return field ? field->FieldName() : fallback;
}

// Makes a grid column show and edit a generated field as its kind asks.
void shapeColumn(TKelDBForm *form, widgets::DataGridColumn *column, const Definition &def,
                 const FieldProperties &props)
{
    using widgets::ColumnControl;
    const QString &valores = def.valores;
    if (def.tipo == QStringLiteral("Texto")) {
        if (valores.contains(QLatin1String("SELECT ")) && valores.contains(QLatin1String(" FROM "))) {
            Query *query = lookupQuery(form, def);
            if (!query)
                return; // a plain text column
            auto *source = new DataSource(form);
            const bool xml = valores.contains(QLatin1String(" AS XML"));
            const int keyColumn = xml ? 1 : 0;
            if (xml) {
                // The list is a data packet the query gives, read again before each drop-down.
                const QString listName = query->objectName() + QStringLiteral("CDS");
                auto *list = qobject_cast<ClientDataSet *>(findComponent(form, listName));
                if (!list) {
                    list = new ClientDataSet(form);
                    claimName(form, list, listName);
                }
                source->setDataSet(list);
                setTagObject(column, query);
                // The cell's combo carries the column's Tag, so the reload finds the query from it.
                column->setOnBeforeDropDown([form](QObject *editor) { form->kelLookupInitPopup(editor); });
            } else {
                source->setDataSet(query);
                if (query->FieldCount() >= 2)
                    setTagObject(column, query);
            }
            const QString key = columnName(query, keyColumn, def.campo);
            column->setLookup(source, key, columnName(query, keyColumn + 1, key));
            column->setLookupListWidth(lookupListWidth(props));
            column->setControlType(ColumnControl::LookupCombo);
        } else if (!valores.isEmpty()) {
            column->setControlType(ColumnControl::Combo);
            column->setPickList(textLines(valores));
        }
    } else if (def.tipo == QStringLiteral("Sí/No")) {
        column->setControlType(ColumnControl::CheckBox);
    } else if (def.tipo == QStringLiteral("Fecha")) {
        column->setControlType(ColumnControl::DateTime);
    } else if (def.tipo == QStringLiteral("Número")) {
        // The set-up step turns the keywords into the account's formats.
        if (TDataModuleMain::isFormatKeyword(valores))
            column->setDisplayFormat(valores);
    } else if (def.tipo == QStringLiteral("Memo") && valores != QLatin1String("kelRTF")) {
        column->setControlType(ColumnControl::Memo);
    }
}

} // namespace

void AddFieldsToGrid(TKelDBForm *form, widgets::DataGrid *wwDataGrid, const QString &sT)
{
    if (!DataModuleMain || !wwDataGrid)
        return;
    DataModuleMain->SetGridLayout(form, tarvelo::component::tagString(form), false);
    std::unique_ptr<Query> query(openDefinitions(form, sT));
    // Entering an XML lookup's column reads its list again, so that its cells and its drop-down
    // show the rows of the packet the query gives now.
    wwDataGrid->setOnColEnter([form](QObject *grid) { form->GridColEnter(grid); });
    wwDataGrid->beginColumnsUpdate();
    const auto resume = qScopeGuard([wwDataGrid] { wwDataGrid->endColumnsUpdate(); });
    for (query->First(); !query->Eof(); query->Next()) {
        const Definition def = readDefinition(query.get());
        // Here only CR LF ends a line of the layout keys.
        const FieldProperties props(def.propiedades, true);
        wwDataGrid->addColumn(def.campo, def.etiqueta);
        for (widgets::DataGridColumn *column : wwDataGrid->columns()) {
            if (column->fieldName().compare(def.campo, Qt::CaseInsensitive) != 0)
                continue;
            column->setObjectName(def.name());
            column->setTitle(def.etiqueta);
            shapeColumn(form, column, def, props);
            if (!props.value(QStringLiteral("Width")).isEmpty())
                column->setWidth(props.integer(QStringLiteral("Width")));
            if (!props.value(QStringLiteral("Index")).isEmpty())
                wwDataGrid->moveColumn(wwDataGrid->columnIndex(column),
                                       std::clamp(props.integer(QStringLiteral("Index")), 0,
                                                  wwDataGrid->columnCount() - 1));
        }
    }
}

void registerGeneratedFields()
{
    TKelDBForm::setRelatedComponentsBuilder(&CreateRelatedComponents);
}

} // namespace tarvelo::forms

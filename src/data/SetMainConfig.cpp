// The per-form set-up step: the look of the main window and the list forms from CONFIGURACION,
// display formats, key handlers, lookup combos, search buttons and image-list twins.

#include "TDataModuleMain.h"

#include "ImageLists.h"

#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/CalendarEdit.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/EditButton.h"
#include "platform/widgets/FormRoles.h"
#include "platform/widgets/IntegerColor.h"
#include "platform/widgets/KeyHandling.h"
#include "platform/widgets/LookupComboEdit.h"
#include "platform/widgets/Rectangle.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/widgets/TabControl.h"

#include <QLabel>

using tarvelo::component::Kind;
using tarvelo::component::findComponent;
using tarvelo::component::isKind;
using tarvelo::dataset::Field;
using tarvelo::dataset::FieldKind;
using namespace tarvelo::widgets;

namespace {

// Calendar edits always get this format. Grid date-time columns get it only when their own format
// is not one of the three keywords.
const QString kDateFormat = QStringLiteral("dd/mm/yyyy");

// A numeric CONFIGURACION column read as an integer (a fraction rounds, as AsInteger does); null
// reads as 0.
qint64 integerOf(const Field *field)
{
    if (field->IsNull())
        return 0;
    switch (field->kind()) {
    case FieldKind::Boolean:
        // A true boolean reads as -1 and false as 0. So a FuenteCabeceraBold stored as a boolean
        // still counts as bold through the `bold != 0` test below.
        return field->AsBoolean() ? -1 : 0;
    case FieldKind::Float:
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::AutoInc:
        return field->AsLargeInt();
    default:
        bool ok = false;
        // Any other kind is parsed from its trimmed text. Text that is not a whole number, such as
        // "12.5" or "abc", reads as 0.
        const qint64 value = field->AsString().trimmed().toLongLong(&ok);
        return ok ? value : 0;
    }
}

} // namespace

// Only these three exact, case-sensitive names count as keywords. Any other format text is left as
// the form designer wrote it.
bool TDataModuleMain::isFormatKeyword(const QString &format)
{
    return format == QLatin1String("kelMoney") || format == QLatin1String("kelMoneyTotal")
        || format == QLatin1String("kelPercent2d");
}

// Maps a keyword to the format held in sMoneyFormat, sMoneyTotalFormat or sPercent2d. Any other
// text comes back unchanged, so passing a plain format returns that same format.
QString TDataModuleMain::formatForKeyword(const QString &sFormat) const
{
    if (sFormat == QLatin1String("kelMoney"))
        return sMoneyFormat;
    if (sFormat == QLatin1String("kelMoneyTotal"))
        return sMoneyTotalFormat;
    if (sFormat == QLatin1String("kelPercent2d"))
        return sPercent2d;
    return sFormat;
}

void TDataModuleMain::SetMainConfig(QObject *ParentControl)
{
    if (!ParentControl)
        return;
    // A scale above 1, such as 1.5 or 2, swaps tab and speed-button images for their larger lists.
    // At exactly 1 the designed images stay.
    const bool bScaled = GetScreenScale() > 1;
    auto field = [this](const char *name) { return Configuracion->FieldByName(QString::fromLatin1(name)); };

    // The main window: larger tab images, and the account's background picture.
    if (ParentControl == mainForm()) {
        if (bScaled) {
            if (auto *tabs = findComponent<TabControl>(ParentControl, u"TabControlContainer"))
                tabs->setImages(cxImageListButtons32x32);
        }
        Field *background = field("ImagenFondo");
        // A null ImagenFondo leaves whatever picture the form was designed with.
        if (!background->IsNull()) {
            if (auto *image = findComponent<QLabel>(ParentControl, u"ImagenFondo"))
                kelBlob2Canvas(background, image);
        }
    }

    // A list form (of any list class): its header.
    if (tarvelo::component::inheritsClass(ParentControl, u"TKelDBFormList")) {
        auto *logo = findComponent<QLabel>(ParentControl, u"UniImageLogo");
        Field *picture = field("ImagenCabecera");
        if (logo) {
            // kelBlob2Canvas returns at once on a null picture, so the logo keeps its designed
            // pixmap. The width then follows whatever pixmap the label holds, and it becomes 0 if
            // there is none.
            kelBlob2Canvas(picture, logo);
            logo->setFixedWidth(logo->pixmap().width());
        }
        // Both gradient ends are decoded from integer columns, so a null colour column reads as 0
        // before decoding.
        const QColor first = colorFromIntegerColor(integerOf(field("ColorCabeceraA")));
        const QColor second = colorFromIntegerColor(integerOf(field("ColorCabeceraB")));
        if (auto *fill = findComponent<Rectangle>(ParentControl, u"ImageFondo"))
            fill->setGradient(first, second);
        const qint64 height = integerOf(field("ImagenFondoHeight"));
        if (auto *panel = findComponent<QWidget>(ParentControl, u"UniPanelLogo"))
            panel->setFixedHeight(int(std::clamp<qint64>(height, 0, QWIDGETSIZE_MAX)));

        auto *caption = findComponent<QLabel>(ParentControl, u"LabelInfo");
        const QColor fontColor = colorFromIntegerColor(integerOf(field("FuenteCabeceraColor")));
        const QString family = field("FuenteCabeceraName")->AsString();
        const qint64 size = integerOf(field("FuenteCabeceraSize"));
        const qint64 bold = integerOf(field("FuenteCabeceraBold"));
        const qint64 left = integerOf(field("FuenteCabeceraLeft"));
        const qint64 top = integerOf(field("FuenteCabeceraTop"));
        if (caption) {
            QPalette palette = caption->palette();
            palette.setColor(QPalette::WindowText, fontColor);
            caption->setPalette(palette);
            QFont font = caption->font();
            font.setFamily(family);
            // Qt has no font of size 0 and warns about one: the caption keeps its size then.
            if (size > 0)
                font.setPixelSize(int(size));
            // Bold is only ever switched on. A value of 0 leaves the caption with its designed
            // weight rather than forcing it to normal.
            if (bold != 0)
                font.setBold(true);
            caption->setFont(font);
            caption->adjustSize(); // a caption placed by hand does not grow with its font
            caption->move(int(left), int(top));
        }
    }

    // One handler, taken from the form, is given to every grid, check box, combo, calendar, date,
    // time and custom edit below. Keys therefore behave the same in every control of the form.
    const KeyDownHandler keys = keyDownHandlerOf(ParentControl);
    // A component is matched by at most one kind branch, but it can also pass the CustomEdit step
    // after the chain, so some edits are set up twice over.
    for (QObject *component : tarvelo::component::components(ParentControl)) {
        if (isKind(component, Kind::DataGrid)) {
            if (auto *grid = qobject_cast<DataGrid *>(component)) {
                grid->setOnKeyDown(keys);
                for (DataGridColumn *column : grid->columns()) {
                    // A date-time column that carries a keyword gets the keyword's format, not the
                    // date format, because the keyword test comes first.
                    if (isFormatKeyword(column->displayFormat()))
                        column->setDisplayFormat(formatForKeyword(column->displayFormat()));
                    else if (column->controlType() == ColumnControl::DateTime)
                        column->setDisplayFormat(kDateFormat);
                }
            }
        } else if (isKind(component, Kind::DataCheckBox)) {
            setKeyDownHandlerOf(component, keys);
        } else if (isKind(component, Kind::ComboEdit)) {
            if (auto *combo = qobject_cast<ComboEdit *>(component)) {
                // Each combo starts with no item selected, whatever index it was designed with.
                combo->setItemIndex(-1);
                combo->setOnKeyDown(keys);
                // Only combos with a non-empty tag are wired to wwComboEditTyping,
                // wwComboEditDropDown and wwComboEditClosePopup. Untagged combos keep only the key
                // handler.
                if (!tarvelo::component::tagString(combo).isEmpty()) {
                    combo->setOnTyping([this](QObject *sender) { wwComboEditTyping(sender); });
                    combo->setOnDropDown([this](QObject *sender, bool &doDefault) {
                        wwComboEditDropDown(sender, doDefault);
                    });
                    combo->setOnClosePopup([this](QObject *sender) { wwComboEditClosePopup(sender); });
                }
            }
        } else if (isKind(component, Kind::LookupComboEdit)) {
            if (auto *lookup = qobject_cast<LookupComboEdit *>(component)) {
                lookup->setOnKeyDown(keys);
                lookup->dropDown();
                lookup->closeUp();
            }
        } else if (isKind(component, Kind::CalendarEdit)) {
            if (auto *calendar = qobject_cast<CalendarEdit *>(component)) {
                calendar->setDisplayFormat(kDateFormat);
                calendar->setOnKeyDown(keys);
            }
        } else if (isKind(component, Kind::DateEdit) || isKind(component, Kind::TimeEdit)) {
            setKeyDownHandlerOf(component, keys);
        } else if (isKind(component, Kind::SpeedButton)) {
            auto *button = qobject_cast<SpeedButton *>(component);
            // The swap needs scaling and an image list on the button. The twin is named by
            // largerTwinOf and looked up among the data module's components. An empty name, or a
            // twin that is not found, leaves the button's own list.
            if (bScaled && button && button->images()) {
                const QString twin = largerTwinOf(button->images()->objectName());
                if (auto *larger = twin.isEmpty() ? nullptr : findComponent<tarvelo::ui::ImageList>(this, twin))
                    button->setImages(larger);
            }
        } else if (isKind(component, Kind::SearchEditButton)) {
            auto *button = qobject_cast<EditButton *>(component);
            // Only search buttons with non-empty text are wired to wwButtonClick. A button with no
            // caption keeps its own click behaviour.
            if (button && !button->text().isEmpty())
                button->setOnClick([this](QObject *sender) { wwButtonClick(sender); });
        }

        // Every data-aware edit, whatever its exact class: formats are for showing, not typing.
        if (tarvelo::component::inheritsKind(component, Kind::CustomEdit)) {
            if (auto *edit = qobject_cast<CustomEdit *>(component)) {
                edit->beginUpdate();
                // Only keyword formats are replaced here; any other format stays. Unlike grid
                // columns, a date edit does not get kDateFormat from this step.
                if (isFormatKeyword(edit->displayFormat()))
                    edit->setDisplayFormat(formatForKeyword(edit->displayFormat()));
                edit->setEditWithDisplayFormat(false);
                edit->setOnKeyDown(keys);
                edit->endUpdate();
            }
        }
    }
}

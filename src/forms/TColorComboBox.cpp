/*
 * Fills the combo box with Qt's named opaque colours under their Spanish names, sorted by those
 * names, and keeps it in step with a bound field. When the FieldDataLink reports a change,
 * refreshFromField converts the field value through colorOfValue and shows it with setColor, which
 * emits no signals. When the user activates an entry, chosen writes that colour back into the
 * field. m_refreshing is set during that write, so any change notification it raises returns early
 * instead of reading the field while it is being written.
 */
#include "TColorComboBox.h"

#include "ColourNames.h"

#include "platform/dataset/Field.h"

#include <QCollator>
#include <QColor>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Shown when the combo box is unbound, when the field is null, and by color() when no entry is
// current.
constexpr quint32 kWhite = 0xFFFFFFFFu;

QIcon swatch(quint32 argb)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor::fromRgba(argb));
    return QIcon(pixmap);
}

} // namespace

TColorComboBox::TColorComboBox(QWidget *parent)
    : QComboBox(parent), FieldBinding(new tarvelo::widgets::FieldDataLink(this))
{
    // The named colours under their Spanish names, in the order of those names; duplicates
    // (aqua and cyan) keep the first English name's.
    QList<quint32> seen;
    QList<std::pair<QString, quint32>> named;
    for (const QString &name : QColor::colorNames()) {
        const QColor colour = QColor::fromString(name);
        // Names that are not fully opaque are skipped, as are names whose ARGB is already taken,
        // so findData in setColor finds a single entry per colour.
        if (colour.alpha() != 255 || seen.contains(colour.rgba()))
            continue;
        seen << colour.rgba();
        named.append({spanishColourName(name), colour.rgba()});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort keeps Qt's enumeration order among entries whose Spanish names compare equal,
    // ignoring case.
    std::stable_sort(named.begin(), named.end(),
                     [&collator](const auto &a, const auto &b) { return collator.compare(a.first, b.first) < 0; });
    for (const auto &[name, argb] : named)
        addItem(swatch(argb), name, QVariant::fromValue(argb));
    setColor(kWhite);
    connect(dataLink(), &tarvelo::widgets::FieldDataLink::changed, this, [this] { refreshFromField(); });
    connect(this, &QComboBox::activated, this, [this](int index) { chosen(index); });
}

quint32 TColorComboBox::color() const
{
    return currentData().isValid() ? currentData().value<quint32>() : kWhite;
}

void TColorComboBox::setColor(quint32 argb)
{
    // Entries are looked up by their stored quint32 data. A colour that matches no entry is
    // appended under its hex text, so 0xFF123456 shows as "#123456".
    int index = findData(QVariant::fromValue(argb));
    if (index < 0) {
        addItem(swatch(argb), QColor::fromRgba(argb).name(QColor::HexRgb), QVariant::fromValue(argb));
        index = count() - 1;
    }
    // Signals are blocked so that showing a colour from code is not passed on to listeners; the
    // earlier blocked state is restored rather than forced off.
    const bool blocked = blockSignals(true);
    setCurrentIndex(index);
    blockSignals(blocked);
}

quint32 TColorComboBox::colorOfValue(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return 0;
    // The value is truncated toward zero, then masked to its low 32 bits. Example: -1.0 gives
    // 0xFFFFFFFF (opaque white), and 4278190080.7 gives 0xFF000000. Non-numeric, NaN and infinite
    // values give 0.
    return quint32(qint64(std::trunc(number)) & 0xFFFFFFFFll);
}

void TColorComboBox::refreshFromField()
{
    if (m_refreshing)
        return;
    const tarvelo::dataset::Field *field = dataLink()->field();
    setColor(field && !field->IsNull() ? colorOfValue(field->Value()) : kWhite);
}

void TColorComboBox::chosen(int index)
{
    if (index < 0 || !dataLink()->field())
        return;
    // The picker has no alpha: every colour it gives is opaque.
    const quint32 argb = itemData(index).value<quint32>() | 0xFF000000u;
    // While this is set, refreshFromField ignores the change signal that the write may raise.
    m_refreshing = true;
    dataLink()->writeValue(QVariant::fromValue(qint64(argb)));
    m_refreshing = false;
}

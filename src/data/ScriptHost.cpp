// The data module's script functions, which every script host (TKelScript) offers to scripts,
// and the decimal rounding behind kelRound.

#include "TDataModuleMain.h"

#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/script/RoutineLimits.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QWidget>

#include <cmath>
#include <stdexcept>

namespace {

// An argument the script left out reads as an invalid QVariant, which converts to "", 0 and so on.
QVariant argument(const QVariantList &args, int index)
{
    return index < args.size() ? args.at(index) : QVariant();
}

QString textArgument(const QVariantList &args, int index)
{
    const QVariant value = argument(args, index);
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

double realArgument(const QVariantList &args, int index)
{
    return argument(args, index).toDouble();
}

int integerArgument(const QVariantList &args, int index)
{
    return int(std::lround(argument(args, index).toDouble()));
}

// A date as scripts pass it: a date (a script's Date, a field's value), a day number counted from
// 30/12/1899 as the system stores dates, or a text in ISO or the regional short form.
QDate dateArgument(const QVariantList &args, int index)
{
    static const QDate dayZero(1899, 12, 30);
    const QVariant value = argument(args, index);
    if (!value.isValid() || value.isNull())
        return dayZero;
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        QDate date = QDateTime::fromString(text, Qt::ISODate).date();
        if (!date.isValid())
            date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            date = QLocale().toDate(text, QLocale::ShortFormat);
        if (!date.isValid())
            date = QDate::fromString(text, QStringLiteral("d/M/yyyy"));
        if (!date.isValid())
            throw std::invalid_argument(
                QStringLiteral("'%1' no es una fecha válida").arg(text).toStdString());
        return date;
    }
    default:
        break;
    }
    bool ok = false;
    const double days = value.toDouble(&ok);
    if (!ok || !std::isfinite(days))
        throw std::invalid_argument(
            QStringLiteral("'%1' no es una fecha válida").arg(value.toString()).toStdString());
    return dayZero.addDays(qint64(std::floor(days)));
}

tarvelo::dataset::DataSet *queryMasterOf(QObject *listForm)
{
    using tarvelo::dataset::DataSet;
    if (auto *owned = qobject_cast<DataSet *>(tarvelo::component::findComponent(listForm, u"QueryMaster")))
        return owned;
    if (auto *property = qobject_cast<DataSet *>(listForm->property("QueryMaster").value<QObject *>()))
        return property;
    return listForm->findChild<DataSet *>(QStringLiteral("QueryMaster"));
}

} // namespace

int TDataModuleMain::DaysInMonth(int nYear, int nMonth)
{
    return QDate(nYear, nMonth, 1).daysInMonth();
}

// The constant is the largest relative error with which a stored double may miss a decimal half;
// adding it lets such a half still round away from zero. Everything is held in the widest
// floating-point format (80-bit extended on x86).
double TDataModuleMain::kelRound(double dValue, int ndigits)
{
    if (!std::isfinite(dValue))
        return dValue;
    const long double x = dValue;
    long double m = 1.0L;
    for (int i = 0; i < std::abs(ndigits); ++i)
        m *= 10.0L;
    const long double miss = std::fabs(x * 5.481726184209375e-16L);
    const long double s = ndigits >= 0 ? x * m : x / m;
    const long double e = ndigits >= 0 ? miss * m : miss / m;
    const long double r = std::nearbyint(std::fabs(s) + e); // ties to even, the default mode
    const long double result = ndigits >= 0 ? r / m : r * m;
    return double(x < 0 ? -result : result);
}

QVariant TDataModuleMain::kelDaysInMonthCall(const QVariantList &AArgs)
{
    const QDate date = dateArgument(AArgs, 0);
    return DaysInMonth(date.year(), date.month());
}

QVariant TDataModuleMain::kelRoundCall(const QVariantList &AArgs)
{
    if (AArgs.size() == 1)
        return kelRound(realArgument(AArgs, 0), 2);
    if (AArgs.size() == 2)
        return kelRound(realArgument(AArgs, 0), integerArgument(AArgs, 1));
    return QVariant();
}

QVariant TDataModuleMain::kelReplaceCall(const QVariantList &AArgs)
{
    QString text = textArgument(AArgs, 0);
    const QString before = textArgument(AArgs, 1);
    // An empty old text would otherwise insert the new one between every two characters.
    if (before.isEmpty())
        return text;
    return text.replace(before, textArgument(AArgs, 2), Qt::CaseSensitive);
}

QVariant TDataModuleMain::kelLocalizeCall(const QVariantList &)
{
    return QVariant();
}

QVariant TDataModuleMain::kelMsgCall(const QVariantList &AArgs)
{
    using namespace tarvelo::ui;
    const QString text = textArgument(AArgs, 0);
    // The time the user takes to answer is not the script's.
    const tarvelo::script::routinelimits::Pause waitingForTheUser;
    if (integerArgument(AArgs, 1) != 0) {
        dialogs().message(MessageKind::Plain, text, Button::Ok);
        return 1;
    }
    return int(dialogs().message(MessageKind::Confirmation, text, Buttons(Button::Yes) | Button::No | Button::Cancel));
}

QVariant TDataModuleMain::kelGetCurrentValueCall(const QVariantList &AArgs)
{
    QObject *listForm = argument(AArgs, 0).value<QObject *>();
    if (!listForm || !tarvelo::component::inheritsClass(listForm, u"TKelDBFormList"))
        throw std::invalid_argument("kelGetCurrentValue: el primer argumento debe ser un formulario de lista");
    tarvelo::dataset::DataSet *queryMaster = queryMasterOf(listForm);
    if (!queryMaster)
        throw std::invalid_argument("kelGetCurrentValue: el formulario de lista no tiene QueryMaster");
    const tarvelo::dataset::Field *field = queryMaster->FieldByName(textArgument(AArgs, 1));
    return field->IsNull() ? QString() : field->AsString();
}

QVariant TDataModuleMain::kelGetNextDataBaseIdCall(const QVariantList &AArgs)
{
    return kelGetNextDataBaseId(textArgument(AArgs, 0), textArgument(AArgs, 1), textArgument(AArgs, 2));
}

QVariant TDataModuleMain::kelGetActiveForm(const QVariantList &)
{
    return QVariant::fromValue<QObject *>(QApplication::activeWindow());
}

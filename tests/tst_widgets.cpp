// The data-aware widget kit on its own: display formats, integer colours, the data grid and its
// model over a data set, and the data-aware controls bound through a bind source.

#include "support/CaretClicks.h"
#include "support/FakeDialogs.h"

#include "platform/component/ClassKind.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"
#include "platform/util/WallClock.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/CalendarEdit.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/DataChangeHandler.h"
#include "platform/widgets/DataCheckBox.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridModel.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/DisplayFormat.h"
#include "platform/widgets/EditButton.h"
#include "platform/widgets/IntegerColor.h"
#include "platform/widgets/LookupComboEdit.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/script/StringList.h"
#include "platform/ui/ImageList.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDateTimeEdit>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QPointer>
#include <QLineEdit>
#include <QAction>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::widgets;
using tarvelo::script::StringList;
using dataset::DataSet;
using dataset::Database;
using dataset::TableObject;

namespace {

// A local table of `rows` contacts over an in-memory database, open.
struct ContactsFixture {
    // Builds a CONTACTOS table with `rows` generated rows, opens it and binds it, so each test
    // starts with a browsable data set at its first record. The number of rows defaults to five.
    explicit ContactsFixture(int rows = 5)
    {
        // The recursive CTE counts x from 1 to `rows`, and each x becomes one row. Row x gets key
        // 'k' plus six digits, code '000x' padded to six digits, Nombre 'Nombre x', Importe x*1.5,
        // Activo x%2 (odd rows true), Alta on day 1+x%28 of March 2024 at 10:30, and Notas 'nota'.
        // For example, row 1 has Importe 1.5, Activo 1 and Alta 2024-03-02 10:30, and row 1000 has
        // Importe 1500.
        db.exec(QStringLiteral(
            "CREATE TABLE CONTACTOS(RowKey NVARCHAR(255) PRIMARY KEY, ID_CONTACTOS NVARCHAR(255), "
            "Nombre NVARCHAR(255), Importe FLOAT, Activo BIT, Alta DATETIME, Notas MEMO);"
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
            "INSERT INTO CONTACTOS SELECT printf('k%06d', x), printf('%06d', x), 'Nombre ' || x, "
            "x * 1.5, x % 2, printf('2024-03-%02d 10:30:00.000', 1 + x % 28), 'nota' FROM c;")
                    .arg(rows));
        // The table name has to be set before Open, since Open reads it. Binding after Open hands
        // the bind source a data set that already has its fields.
        table.setTableName(QStringLiteral("CONTACTOS"));
        table.Open();
        bind.setDataSet(&table);
    }
    // Every widget in the tests binds to this data source, so edits made through any widget and
    // changes made directly on `table` reach the same record.
    dataset::DataSource *source() { return bind.dataSource(); }

    // Members are built in declaration order: `db` exists before `table` takes its address. They
    // are destroyed in reverse, so the table goes before its database.
    Database db;
    // Reads and writes the database through `db`, so it must not outlive it, which the member
    // order above guarantees.
    TableObject table{&db};
    BindSourceDB bind;
};

// A date edit and a time edit bound to the contact's Alta, set to `stored` ("yyyy-MM-dd HH:mm";
// null when empty), and a plain edit to leave them for, in one window.
struct DateTimeWindow {
    // Puts the single record into Edit and sets or clears Alta before the edits are bound, so both
    // edits show that value as soon as they bind. The record is left in Edit, and nothing posts
    // it.
    explicit DateTimeWindow(const QString &stored)
    {
        f.table.Edit();
        if (stored.isEmpty())
            alta->Clear();
        else
            alta->setAsDateTime(QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm")));
        // The layout and the three widgets are parented to `window`, which deletes them when the
        // fixture is destroyed.
        auto *box = new QVBoxLayout(&window);
        // Both edits are cast to FieldBinding so the braced list has one element type. Binding
        // goes through that shared base.
        for (FieldBinding *edit : {static_cast<FieldBinding *>(date), static_cast<FieldBinding *>(clock)}) {
            edit->setDataSource(f.source());
            edit->setDataField(QStringLiteral("Alta"));
        }
        box->addWidget(date);
        box->addWidget(clock);
        box->addWidget(other);
    }
    // The cast gives both arms of the conditional one type. `time` true returns the time edit, and
    // false returns the date edit.
    QAbstractSpinBox *edit(bool time) const { return time ? static_cast<QAbstractSpinBox *>(clock) : date; }
    // Formats Alta the same way the test rows write their expected values, so comparisons are
    // plain string matches.
    QString shownAlta() const { return alta->AsDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

    // A one-row fixture, so Alta starts as 2024-03-02 10:30 before the constructor overwrites it.
    // It is declared first because `alta` reads from its table.
    ContactsFixture f{1};
    // Initialised after `f`, by member order, so the table is already open when the field is
    // looked up.
    dataset::Field *alta = f.table.FieldByName(QStringLiteral("Alta"));
    // Declared before the widgets, which take it as their parent. When destroyed, it deletes them.
    QWidget window;
    DateEdit *date = new DateEdit(&window);
    TimeEdit *clock = new TimeEdit(&window);
    // A focus target outside the date and time edits. Moving focus here is how the tests leave an
    // edit and make it write its value.
    QLineEdit *other = new QLineEdit(&window);
};

// A calendar edit bound to the contact's Alta (2 March 2024, 10:30) showing dd/mm/yyyy, and a
// plain edit to leave it for, in one window.
struct CalendarWindow {
    // In this format, "mm" after a day is the month (see the date format tests), so the calendar
    // starts by showing 02/03/2024 for the one-row fixture's Alta.
    CalendarWindow()
    {
        calendar->setDataSource(f.source());
        calendar->setDataField(QStringLiteral("Alta"));
        calendar->setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
        auto *box = new QVBoxLayout(&window);
        box->addWidget(calendar);
        box->addWidget(other);
    }
    // Reads the field through the table, not through the calendar, so it shows what was actually
    // stored.
    QString shownAlta() const
    {
        return f.table.FieldByName(QStringLiteral("Alta"))->AsDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }

    // One row: Alta is 2024-03-02 10:30, which the refused rows of the calendar tests expect to
    // survive.
    ContactsFixture f{1};
    QWidget window;
    CalendarEdit *calendar = new CalendarEdit(&window);
    // Taking focus here makes the calendar lose focus and commit its text.
    QLineEdit *other = new QLineEdit(&window);
};

// Counts in `closes` the window's Escape shortcut, as a record form's Esc action has it.
void closeOnEscape(QWidget &window, int &closes)
{
    // The action is parented to the window, so it lives as long as the window does. A
    // window-context shortcut fires only when no focused child consumes Escape first.
    auto *close = new QAction(&window);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    window.addAction(close);
    // Captures `closes` by reference, so the counter must outlive the window. Both are locals of
    // the same test.
    QObject::connect(close, &QAction::triggered, &window, [&closes] { ++closes; });
}

void activate(QWidget &window)
{
    // Key clicks and focus checks need a shown, active window. QVERIFY here ends only this helper
    // on failure, but QtTest still records the failure for the test.
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// Clicks `line` where the caret lands at `position` ("1": between the first two characters), or
// presses Home or End in it: how a user places the caret in a date or time.
void placeCaret(QLineEdit *line, const QString &place)
{
    // Home and End are pressed as keys after focusing the line. The click path is used only for
    // numeric positions.
    if (place == QLatin1String("Home") || place == QLatin1String("End")) {
        line->setFocus();
        // Focus can arrive after an event round, so this waits rather than checking once.
        QTRY_VERIFY(line->hasFocus());
        // Sends the key to whichever widget took focus, which for a spin box's inner line may be
        // the spin box itself rather than `line`.
        QTest::keyClick(QApplication::focusWidget(), place == QLatin1String("Home") ? Qt::Key_Home : Qt::Key_End);
        return;
    }
    // The position is the caret index from the test row. A non-numeric `place` would parse as 0,
    // before the first character.
    QVERIFY(test::clickAtCaret(line, place.toInt()));
}

} // namespace

// Each private slot is one test. A slot named with a _data suffix supplies the rows its partner
// slot runs over, and initTestCase runs once before all of them.
class TestWidgets : public QObject {
    Q_OBJECT

private slots:
    // The expected texts below assume Spanish conventions: comma decimals, dot thousands, and
    // Spanish day and month names.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }

    // Each row gives a format, a value and the text expected under the Spanish locale.
    void numberFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // Three sections split by ';'. The positive section is used for negatives too, with a
        // minus sign, because the negative section is empty. The quoted empty string is the zero
        // section, so zero shows nothing.
        const QString money = QStringLiteral("#,##0.00 €;;\"\"");
        QTest::newRow("money") << money << 1234.5 << QStringLiteral("1.234,50 €");
        QTest::newRow("money millions") << money << 1234567.891 << QStringLiteral("1.234.567,89 €");
        // Values under one keep the "0" before the comma that the format requires.
        QTest::newRow("money small") << money << 0.5 << QStringLiteral("0,50 €");
        QTest::newRow("money zero is empty") << money << 0.0 << QString();
        // 0.004 rounds to 0,00 at two decimals, so the zero section applies and the result is
        // empty, not "0,00 €".
        QTest::newRow("rounds to zero: zero section") << money << 0.004 << QString();
        QTest::newRow("negative uses first section") << money << -1234.5 << QStringLiteral("-1.234,50 €");
        // The double nearest 1.005 lies just below it. An output of 1,01 shows the rounding is
        // done half away from zero on the decimal value, not on the raw binary value.
        QTest::newRow("half away from zero") << QStringLiteral("0.00") << 1.005 << QStringLiteral("1,01");
        QTest::newRow("three decimals") << QStringLiteral("#,##0.000 €;;\"\"") << 2.5 << QStringLiteral("2,500 €");
        // '#' decimals drop trailing zeros, so 12.5 shows one decimal and 12.0 shows none.
        QTest::newRow("percent") << QStringLiteral("#0.## %") << 12.5 << QStringLiteral("12,5 %");
        QTest::newRow("percent whole") << QStringLiteral("#0.## %") << 12.0 << QStringLiteral("12 %");
        QTest::newRow("percent zero") << QStringLiteral("#0.## %") << 0.0 << QStringLiteral("0 %");
        // The percent sign is literal text: 0.25 stays 0,25 and is not scaled to 25.
        QTest::newRow("percent is not times 100") << QStringLiteral("#0.## %") << 0.25 << QStringLiteral("0,25 %");
        QTest::newRow("percent zero section") << QStringLiteral("#0.## %;;\"\"") << 0.0 << QString();
        // With an explicit negative section, the parentheses replace the minus sign, and the zero
        // section's bare text "cero" is printed as is.
        QTest::newRow("negative section") << QStringLiteral("0.00;(0.00);cero") << -5.0 << QStringLiteral("(5,00)");
        QTest::newRow("zero section text") << QStringLiteral("0.00;(0.00);cero") << 0.0 << QStringLiteral("cero");
        QTest::newRow("thousands") << QStringLiteral("#,##0") << 1234567.0 << QStringLiteral("1.234.567");
        QTest::newRow("padded") << QStringLiteral("00000") << 42.0 << QStringLiteral("00042");
        // Text in single quotes is copied literally ahead of the number.
        QTest::newRow("literal prefix") << QStringLiteral("'Total: '#,##0.00") << 1000.0 << QStringLiteral("Total: 1.000,00");
        // 12345 is 1.2345 times 10 to the 4th, which rounds to two decimals as 1,23 with the
        // exponent padded to two digits.
        QTest::newRow("scientific") << QStringLiteral("0.00E+00") << 12345.0 << QStringLiteral("1,23E+04");
        // With no format, the value comes out in the locale's plain form, with a comma decimal and
        // no grouping.
        QTest::newRow("empty format") << QString() << 1234.5 << QStringLiteral("1234,5");
    }

    void numberFormats()
    {
        QFETCH(QString, format);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(displayformat::formatFloat(format, value), expected);
    }

    // Every row formats the same moment, Tuesday 5 March 2024 at 09:07:04.
    void dateFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // "mm" after a day or month part is the month, so 03 appears here rather than the minute
        // 07.
        QTest::newRow("date: mm is the month") << QStringLiteral("dd/mm/yyyy") << QStringLiteral("05/03/2024");
        QTest::newRow("short year") << QStringLiteral("d/m/yy") << QStringLiteral("5/3/24");
        // After an hour part, "mm" means minutes. "nn" is always minutes.
        QTest::newRow("mm after hh is the minute") << QStringLiteral("hh:mm") << QStringLiteral("09:07");
        QTest::newRow("nn") << QStringLiteral("h:nn:ss") << QStringLiteral("9:07:04");
        // Four d's give the weekday name and four m's the month name, in Spanish. The quoted "de"
        // is literal.
        QTest::newRow("names") << QStringLiteral("dddd d \"de\" mmmm yyyy") << QStringLiteral("martes 5 de marzo 2024");
        // Format letters are read without regard to case.
        QTest::newRow("upper case letters") << QStringLiteral("DD/MM/YYYY") << QStringLiteral("05/03/2024");
        // The am/pm marker switches the hour to 12-hour form, and the marker keeps the case
        // written in the format.
        QTest::newRow("am/pm") << QStringLiteral("h:nn am/pm") << QStringLiteral("9:07 am");
        // Five d's stand for the locale's short date.
        QTest::newRow("short date") << QStringLiteral("ddddd") << QStringLiteral("05/03/2024");
    }

    void dateFormats()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        // Built from separate date and time parts, so each row is checked against one fixed
        // moment.
        const QDateTime when(QDate(2024, 3, 5), QTime(9, 7, 4));
        QCOMPARE(displayformat::formatDateTime(format, when), expected);
    }

    // Stored colours keep red in the low byte and blue in the third. The displayed QRgb is ARGB
    // with red high.
    void integerColours_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<quint32>("shown");
        // Red 0xFF in the low byte moves up to the red position of ARGB, with an opaque alpha
        // added.
        QTest::newRow("red") << qint64(0x000000FF) << quint32(0xFFFF0000);
        QTest::newRow("blue") << qint64(0x00FF0000) << quint32(0xFF0000FF);
        QTest::newRow("black") << qint64(0) << quint32(0xFF000000);
        // The alpha is added as 0xFF000000 rather than or-ed in: 0x01000000 plus 0xFF000000
        // overflows 32 bits to 0, whereas or-ing would give 0xFF000000.
        QTest::newRow("alpha added, not or-ed") << qint64(0x01000000) << quint32(0x00000000);
        // For 0x00332211, red is 0x11, green 0x22 and blue 0x33, so the display value is
        // 0xFF112233.
        QTest::newRow("mixed") << qint64(0x00332211) << quint32(0xFF112233);
        // Bits above 32 are dropped before conversion, so 0x1000000FF converts like plain 0xFF.
        QTest::newRow("only low 32 bits") << qint64(0x1000000FF) << quint32(0xFFFF0000);
    }

    void integerColours()
    {
        QFETCH(qint64, stored);
        QFETCH(quint32, shown);
        QCOMPARE(argbFromIntegerColor(stored), QRgb(shown));
        // The reverse conversion is checked only for rows with an empty top byte that fit in 32
        // bits (red, blue, black, mixed). The other two rows cannot come back from a colour.
        if ((stored & 0xFF000000) == 0 && stored < 0x100000000)
            QCOMPARE(integerColorFromColor(QColor::fromRgba(shown)), stored);
    }

    // Checks that each component reports its exact kind. Data-aware edits also report the kinds of
    // their ancestors.
    void classNamesAreExact()
    {
        DataGrid grid;
        ComboEdit combo;
        LookupComboEdit lookup;
        CalendarEdit calendar;
        DataEdit edit;
        DataCheckBox check;
        DateEdit date;
        TimeEdit time;
        SpeedButton speed;
        // A stack object parented to `edit`. Declared after it, it is destroyed first and removed
        // from its parent, so `edit` never deletes it.
        SearchEditButton search(&edit);
        StringList request;
        BindSourceDB bind;
        using component::Kind;
        // isKind compares the exact kind only.
        QVERIFY(component::isKind(&grid, Kind::DataGrid));
        QVERIFY(component::isKind(&combo, Kind::ComboEdit));
        QVERIFY(component::isKind(&lookup, Kind::LookupComboEdit));
        QVERIFY(component::isKind(&calendar, Kind::CalendarEdit));
        QVERIFY(component::isKind(&edit, Kind::DataEdit));
        QVERIFY(component::isKind(&check, Kind::DataCheckBox));
        QVERIFY(component::isKind(&date, Kind::DateEdit));
        QVERIFY(component::isKind(&time, Kind::TimeEdit));
        QVERIFY(component::isKind(&speed, Kind::SpeedButton));
        QVERIFY(component::isKind(&search, Kind::SearchEditButton));
        QVERIFY(component::isKind(&request, Kind::StringList));
        QVERIFY(component::isKind(&bind, Kind::BindSourceDB));
        // Data-aware edits go by ancestry; the exact test keeps them apart.
        QVERIFY(!component::isKind(&combo, Kind::CustomEdit));
        QVERIFY(component::inheritsKind(&combo, Kind::CustomEdit));
        QVERIFY(component::inheritsKind(&calendar, Kind::CustomEdit));
        QVERIFY(!component::isKind(&search, Kind::Edit));
    }

    // The model keeps Qt's rules through resets, column moves, inserts and an insert row, and
    // reads the data set's rows in memory.
    void gridModelFollowsTheDataSet()
    {
        // 20000 rows, enough to show the model reads the data set's rows in memory and still
        // answers at once.
        ContactsFixture f(20000);
        DataGrid grid;
        grid.setDataSource(f.source());
        // The tester is attached before any column is added, so each column insert, move and reset
        // below is checked against Qt's model rules.
        QAbstractItemModelTester tester(grid.gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        grid.addColumn(QStringLiteral("ID_CONTACTOS"), QStringLiteral("Código"), 70);
        grid.addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 200);
        // The money column uses the same three-section format as the number tests, so zero shows
        // empty.
        DataGridColumn *money = grid.addColumn(QStringLiteral("Importe"), QStringLiteral("Importe"), 90);
        money->setDisplayFormat(QStringLiteral("#,##0.00 €;;\"\""));
        // A check-box column reports Activo through CheckStateRole, not as text.
        grid.addColumn(QStringLiteral("Activo"), QStringLiteral("Activo"), 60)->setControlType(ColumnControl::CheckBox);
        DataGridColumn *date = grid.addColumn(QStringLiteral("Alta"), QStringLiteral("Alta"), 90);
        date->setControlType(ColumnControl::DateTime);
        date->setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
        // Two columns may bind the same field. Here Alta appears once as a date and once as a
        // time.
        DataGridColumn *time = grid.addColumn(QStringLiteral("Alta"), QStringLiteral("Hora"), 50);
        time->setControlType(ColumnControl::Time);

        DataGridModel *model = grid.gridModel();
        QCOMPARE(model->rowCount(), 20000);
        QCOMPARE(model->columnCount(), 6);
        // Row index 999 is record 1000, whose Importe is 1000*1.5 = 1500, formatted as 1.500,00 €.
        QCOMPARE(model->index(999, 2).data().toString(), QStringLiteral("1.500,00 €"));
        // Numeric columns align right. Only the right bit is tested, so any vertical alignment
        // flag is ignored.
        QCOMPARE(model->index(999, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));
        // Record 1 has Activo = 1%2 = 1, so it is checked. Record 2 has 0, so it is unchecked.
        QCOMPARE(model->index(0, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model->index(1, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // Record 1's Alta is 1+1%28 = 2 March 2024, shown under the dd/mm/yyyy format.
        QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("02/03/2024"));
        // A time column with no format shows hours and minutes.
        QCOMPARE(model->index(0, 5).data().toString(), QStringLiteral("10:30"));
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));

        // Moving Nombre to the front gives the order Nombre, Código, Importe and so on. Importe
        // keeps index 2.
        grid.moveColumn(1, 0);
        QCOMPARE(grid.column(0)->fieldName(), QStringLiteral("Nombre"));
        QCOMPARE(grid.columnIndex(money), 2);
        // Model column 0 now reads Nombre, and row 3 is record 4.
        QCOMPARE(model->index(3, 0).data().toString(), QStringLiteral("Nombre 4"));

        // Edits show in the model before Post: the current row reads the record being edited.
        f.table.Edit();
        f.table.FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("Cambiado"));
        QCOMPARE(model->index(f.table.currentRow(), 0).data().toString(), QStringLiteral("Cambiado"));
        f.table.Post();

        // Append adds one row while the record is being inserted.
        f.table.Append();
        QCOMPARE(model->rowCount(), 20001);
        // insertRow reports where the row being inserted sits, which is after the 20000 stored
        // rows.
        QCOMPARE(model->insertRow(), 20000);
        f.table.FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("Nueva"));
        QCOMPARE(model->index(20000, 0).data().toString(), QStringLiteral("Nueva"));
        // Cancelling the insert removes that row again.
        f.table.Cancel();
        QCOMPARE(model->rowCount(), 20000);

        // The filter keeps the odd-numbered records, which is half of 20000.
        f.table.setFilter(QStringLiteral("Activo = 1"));
        f.table.setFiltered(true);
        QCOMPARE(model->rowCount(), 10000);
        // A closed data set gives an empty model with no valid indexes.
        f.table.Close();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!model->index(0, 0).isValid());
    }

    void gridCursorGoesBothWays()
    {
        ContactsFixture f(1000);
        DataGrid grid;
        grid.setDataSource(f.source());
        grid.addColumn(QStringLiteral("Nombre"));
        grid.resize(400, 300);
        grid.show();

        // RecNo counts from 1 while model rows count from 0, so record 500 is row 499.
        f.table.setRecNo(500);
        QCOMPARE(grid.currentIndex().row(), 499);
        // Moving the grid's current index moves the table cursor: row 9 becomes record 10.
        grid.setCurrentIndex(grid.gridModel()->index(9, 0));
        QCOMPARE(f.table.RecNo(), 10);
        // Jumping to the last record moves the grid to row 999 of 1000.
        f.table.Last();
        QCOMPARE(grid.currentIndex().row(), 999);
    }

    void gridColumnsHideAndKeepWidths()
    {
        ContactsFixture f;
        DataGrid grid;
        grid.setDataSource(f.source());
        // An empty title makes the header show the field name (checked below).
        DataGridColumn *a = grid.addColumn(QStringLiteral("Nombre"), {}, 150);
        DataGridColumn *b = grid.addColumn(QStringLiteral("Importe"), {}, 80);
        // The width given to addColumn becomes the header section size.
        QCOMPARE(grid.horizontalHeader()->sectionSize(0), 150);
        // Hiding a column keeps its width, so showing it again restores 80.
        b->setVisible(false);
        QVERIFY(grid.isColumnHidden(1));
        QCOMPARE(b->width(), 80);
        // Resizing a header section writes the new width back to the column.
        grid.horizontalHeader()->resizeSection(0, 222); // a user's drag
        QCOMPARE(a->width(), 222);
        // findColumn matches field names without regard to case but not to accents, so "nombre"
        // finds the column and "NOMBRÉ" does not.
        QCOMPARE(grid.findColumn(QStringLiteral("nombre")), a);
        QCOMPARE(grid.findColumn(QStringLiteral("NOMBRÉ")), nullptr);
        QCOMPARE(a->title(), QString());
        QCOMPARE(grid.gridModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nombre"));

        // A section the user drags moves the column in the grid's own order.
        grid.horizontalHeader()->moveSection(0, 1);
        QCOMPARE(grid.column(1), a);
        QCOMPARE(grid.horizontalHeader()->visualIndex(1), 1);
    }

    void gridHooksSeeEveryCell()
    {
        // Three rows and two columns: six data cells.
        ContactsFixture f(3);
        DataGrid grid;
        grid.setDataSource(f.source());
        grid.addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 120);
        // Setting a footer value, with a footer height given, makes the grid paint a footer row.
        grid.addColumn(QStringLiteral("Importe"), QStringLiteral("Importe"), 80)->setFooterValue(QStringLiteral("9,00"));
        grid.setFooterHeight(30);
        grid.resize(300, 200);

        QSet<CellType> before;
        int afterData = 0;
        // The before-draw hook may change the cell. Clearing the value here makes the Importe
        // cells draw no text.
        grid.setOnCustomDrawCell([&](DataGrid *, CellAttributes &cell) {
            before.insert(cell.type);
            if (cell.type == CellType::Data && cell.column->fieldName() == QLatin1String("Importe"))
                cell.value = QVariant(); // draws nothing, as the colour column of the events list does
        });
        // The after-draw hook gets a painter for drawing over the cell. It runs for the Importe
        // cells too, even though their value was cleared.
        grid.setOnCustomAfterDrawCell([&](DataGrid *, CellAttributes &cell) {
            QVERIFY(cell.painter);
            if (cell.type == CellType::Data)
                ++afterData;
        });
        grid.show();
        // grab() paints the grid, which is what runs both hooks before the checks.
        const QImage shot = grid.grab().toImage();
        QVERIFY(!shot.isNull());
        // Titles, data cells and the footer all pass through the before hook.
        QCOMPARE(before, (QSet<CellType>{CellType::Title, CellType::Data, CellType::Footer}));
        // 3 rows times 2 columns gives 6 data cells through the after hook.
        QCOMPARE(afterData, 6);

        // cellAt takes points in the grid's own coordinates, which is where the header's and the
        // viewport's geometry lie.
        const DataGrid::Cell title = grid.cellAt(grid.horizontalHeader()->geometry().center());
        QVERIFY(title.isTitle());
        // A point just inside the viewport's top-left corner is row 0, column 0.
        QCOMPARE(grid.cellAt(grid.viewport()->geometry().topLeft() + QPoint(5, 5)), (DataGrid::Cell{0, 0}));
    }

    void editableGridWritesAndAppends()
    {
        // Two rows: index 1 is record 2, with Importe 3.0 and Activo 0.
        ContactsFixture f(2);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *grid = new DataGrid;
        auto *elsewhere = new QLineEdit;
        layout->addWidget(grid);
        layout->addWidget(elsewhere);
        grid->setDataSource(f.source());
        // Without setEditable, the grid would not accept writes or insert rows.
        grid->setEditable(true);
        grid->addColumn(QStringLiteral("Nombre"));
        grid->addColumn(QStringLiteral("Importe"));
        grid->addColumn(QStringLiteral("Activo"))->setControlType(ColumnControl::CheckBox);
        DataGridModel *model = grid->gridModel();

        // The Spanish comma decimal is parsed, and the first write puts the table into Edit.
        QVERIFY(model->setData(model->index(1, 1), QStringLiteral("7,25")));
        QCOMPARE(f.table.State(), DataSet::DataSetState::Edit);
        // Text that is not a number is refused, and setData returns false.
        QVERIFY(!model->setData(model->index(1, 1), QStringLiteral("no es número")));
        // A check-box column is written through CheckStateRole, which sets a boolean field.
        QVERIFY(model->setData(model->index(1, 2), Qt::Unchecked, Qt::CheckStateRole));
        f.table.Post();
        // The checks read the current record, which has to be record 2: its Importe went from 3.0
        // to 7.25.
        QCOMPARE(f.table.FieldByName(QStringLiteral("Importe"))->AsFloat(), 7.25);
        QVERIFY(!f.table.FieldByName(QStringLiteral("Activo"))->AsBoolean());

        activate(window);
        grid->setFocus();
        // Insert opens a new record as an extra row.
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(f.table.State(), DataSet::DataSetState::Insert);
        QCOMPARE(model->rowCount(), 3);
        // Leaving the grid with a new row that was never typed into cancels it, so the record
        // count stays at 2.
        elsewhere->setFocus(); // an untouched new row is dropped when the grid is left
        QCOMPARE(f.table.State(), DataSet::DataSetState::Browse);
        QCOMPARE(f.table.RecordCount(), 2);
    }

    // A date or time cell being edited takes digits over the part the user clicks, as the date
    // and time edits of a form do.
    void clickedGridDateCell_data()
    {
        // Each row clicks a caret position in the cell editor, types digits and expects the stored
        // Alta.
        QTest::addColumn<bool>("time");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // In the editor's text, position 1 is inside the day and 8 inside the year. For the time,
        // position 4 is inside the minutes.
        QTest::newRow("day") << false << 1 << "14" << "2024-03-14 10:30";
        QTest::newRow("year") << false << 8 << "1990" << "1990-03-02 10:30";
        QTest::newRow("minute") << true << 4 << "45" << "2024-03-02 10:45";
        // Into summer time in Spain: the hour stays as it was.
        QTest::newRow("month, into summer") << false << 4 << "07" << "2024-07-02 10:30";
        // A year of two digits, as the desktop reads it.
        QTest::newRow("two-digit year 85") << false << 8 << "85" << "1985-03-02 10:30";
        QTest::newRow("two-digit year 30") << false << 8 << "30" << "1930-03-02 10:30";
        QTest::newRow("two-digit year 05") << false << 8 << "05" << "2005-03-02 10:30";
        // Six digits from the day read as day, month and two-digit year: 14, 01, 29 gives 14
        // January 2029.
        QTest::newRow("whole date with a two-digit year") << false << 1 << "140129" << "2029-01-14 10:30";
    }

    void clickedGridDateCell()
    {
        QFETCH(bool, time);
        QFETCH(int, caret);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        ContactsFixture f(1);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The grid goes into a window so it can be activated and receive real clicks.
        auto *grid = new DataGrid;
        layout->addWidget(grid);
        grid->setDataSource(f.source());
        grid->setEditable(true);
        DataGridColumn *alta = grid->addColumn(QStringLiteral("Alta"), QStringLiteral("Alta"), 120);
        // The column control decides whether the cell editor is a date or a time editor.
        alta->setControlType(time ? ColumnControl::Time : ColumnControl::DateTime);
        activate(window);
        const QRect cell = grid->visualRect(grid->gridModel()->index(0, 0));
        // The first click selects the cell, and the double click then opens the editor on it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        // The open cell editor is found as a QDateTimeEdit child of the viewport. It must hold
        // focus for the typed keys to count.
        auto *edit = grid->viewport()->findChild<QDateTimeEdit *>();
        QVERIFY(edit && edit->hasFocus());
        auto *line = edit->findChild<QLineEdit *>();
        // Places the caret inside one section of the editor's text, as a user's click would.
        QVERIFY(test::clickAtCaret(line, caret));
        // The keys reach the edit, as the focused cell editor takes them.
        QTest::keyClicks(edit, typed);
        // Return commits the editor's value into the field.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.table.FieldByName(QStringLiteral("Alta"))->AsDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                 stored);
    }

    void gridKeyHandlersRunInOrder()
    {
        ContactsFixture f(2);
        DataGrid grid;
        grid.setDataSource(f.source());
        grid.addColumn(QStringLiteral("Nombre"));
        QStringList seen;
        // The before handler runs ahead of the grid's own handler, and setting `key` to 0 stops
        // the key there.
        grid.setOnBeforeKeyDown([&](QObject *, int &key, QChar &, Qt::KeyboardModifiers) {
            seen << QStringLiteral("before %1").arg(key);
            if (key == Qt::Key_F5)
                key = 0;
        });
        // The own handler receives the grid as sender.
        grid.setOnKeyDown([&](QObject *sender, int &key, QChar &, Qt::KeyboardModifiers) {
            QCOMPARE(sender, &grid);
            seen << QStringLiteral("own %1").arg(key);
        });
        // The grid is not shown, and the key events are delivered to it directly.
        QTest::keyClick(&grid, Qt::Key_Return);
        QTest::keyClick(&grid, Qt::Key_F5);
        // Return goes through both handlers. F5 reaches only the before handler, which cleared it.
        QCOMPARE(seen, (QStringList{QStringLiteral("before %1").arg(Qt::Key_Return),
                                    QStringLiteral("own %1").arg(Qt::Key_Return),
                                    QStringLiteral("before %1").arg(Qt::Key_F5)}));
    }

    void gridExports()
    {
        ContactsFixture f(2);
        DataGrid grid;
        grid.setDataSource(f.source());
        // The angle brackets in the title check that HTML export escapes header text.
        grid.addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre <b>"));
        grid.addColumn(QStringLiteral("Importe"), QStringLiteral("Importe"))->setDisplayFormat(QStringLiteral("#,##0.00 €"));
        grid.addColumn(QStringLiteral("Activo"), QStringLiteral("Activo"))->setControlType(ColumnControl::CheckBox);
        // A hidden column is left out of every export, so 'nota' must not appear.
        grid.addColumn(QStringLiteral("Notas"), QStringLiteral("Notas"))->setVisible(false);
        QTemporaryDir dir;
        auto read = [&](const QString &name) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // All four exports write the same rows, using each column's title and format.
        grid.exportHtml(dir.filePath(QStringLiteral("exp.html")));
        grid.exportText(dir.filePath(QStringLiteral("exp.txt")));
        grid.exportSylk(dir.filePath(QStringLiteral("exp.slk")));
        grid.exportXml(dir.filePath(QStringLiteral("exp.xml")));

        const QString html = QString::fromUtf8(read(QStringLiteral("exp.html")));
        QVERIFY(html.contains(QStringLiteral("<th>Nombre &lt;b&gt;</th>")));
        // HTML cells carry the formatted text: record 1's 1.5 is shown as 1,50 €.
        QVERIFY(html.contains(QStringLiteral("1,50 €")));
        QVERIFY(!html.contains(QStringLiteral("nota")));
        const QByteArray text = read(QStringLiteral("exp.txt"));
        // The text export starts with the UTF-8 byte order mark, and the comparison starts after
        // those three bytes.
        QVERIFY(text.startsWith("\xEF\xBB\xBF"));
        // Tab-separated with CRLF line ends. The header row comes first, and check-box cells
        // become Sí or No.
        QCOMPARE(QString::fromUtf8(text.mid(3)),
                 QStringLiteral("Nombre <b>\tImporte\tActivo\r\nNombre 1\t1,50 €\tSí\r\nNombre 2\t3,00 €\tNo\r\n"));
        const QByteArray sylk = read(QStringLiteral("exp.slk"));
        // SYLK cells have the form C;Y row;X column;K value, with row 1 holding the titles. Y2 X2
        // is record 1's Importe, written as the raw 1.5 rather than formatted.
        QVERIFY(sylk.startsWith("ID;P"));
        QVERIFY(sylk.contains("C;Y2;X2;K1.5\r\n"));
        // Text values are quoted: record 2's Activo in column 3 is "No".
        QVERIFY(sylk.contains("C;Y3;X3;K\"No\"\r\n"));
        // XML export names each element after its field.
        QVERIFY(read(QStringLiteral("exp.xml")).contains("<Nombre>Nombre 2</Nombre>"));

        try {
            // An unwritable path throws std::runtime_error, with a message starting with the
            // Spanish "cannot save" text.
            grid.exportHtml(QStringLiteral("/proc/no-existe/exp.html"));
            QFAIL("no error for a file that cannot be written");
        } catch (const std::runtime_error &e) {
            QVERIFY(QString::fromUtf8(e.what()).startsWith(QStringLiteral("No se puede guardar el archivo")));
        }
    }

    // Shown formatted, typed plain; the other decimal separator is accepted; a refused text
    // brings the value back.
    void dataEditShowsFormatsAndWrites()
    {
        // One row: Importe 1.5.
        ContactsFixture f(1);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new DataEdit;
        auto *other = new QLineEdit;
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->setDataSource(f.source());
        edit->setDataField(QStringLiteral("Importe"));
        edit->setDisplayFormat(QStringLiteral("#,##0.00 €;;\"\""));
        // False means that while the edit has focus it shows the plain value, not the display
        // format.
        edit->setEditWithDisplayFormat(false);
        activate(window);
        // Focus starts elsewhere, so the edit shows the formatted text first.
        other->setFocus();
        QCOMPARE(edit->text(), QStringLiteral("1,50 €"));

        edit->setFocus();
        // On focus, the format is dropped and the locale's plain form 1,5 is shown.
        QCOMPARE(edit->text(), QStringLiteral("1,5"));
        edit->selectAll();
        // A dot decimal is accepted even under the Spanish locale.
        QTest::keyClicks(edit, QStringLiteral("1234.5"));
        // Leaving the edit writes the value and shows the format again.
        other->setFocus();
        QCOMPARE(f.table.FieldByName(QStringLiteral("Importe"))->AsFloat(), 1234.5);
        QCOMPARE(edit->text(), QStringLiteral("1.234,50 €"));

        // Counts refusals of text that cannot be read as a number.
        QSignalSpy refused(edit, &CustomEdit::inputRefused);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("abc"));
        // Return commits the text. "abc" is refused once, and the edit still has focus, so the
        // plain form of the stored value comes back.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(edit->text(), QStringLiteral("1234,5"));

        // The same edit with the format kept while typing shows it while focused too.
        edit->setEditWithDisplayFormat(true);
        QCOMPARE(edit->text(), QStringLiteral("1.234,50 €"));

        // Another row: the edit follows the cursor.
        f.table.Post();
        f.table.Append();
        QCOMPARE(edit->text(), QString());
    }

    void keyHandlerRewritesKeys()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *first = new DataEdit;
        auto *second = new DataEdit;
        layout->addWidget(first);
        layout->addWidget(second);
        // '.' becomes ',' as a typed character, and Return becomes Tab. The early return skips the
        // key check once the character has been rewritten.
        const KeyDownHandler formKeys = [](QObject *, int &key, QChar &keyChar, Qt::KeyboardModifiers) {
            if (keyChar == u'.') {
                keyChar = u',';
                return;
            }
            if (key == Qt::Key_Return)
                key = Qt::Key_Tab;
        };
        // Only `first` gets the handler. The second edit is the control that shows keys unchanged.
        first->setOnKeyDown(formKeys);
        activate(window);
        first->setFocus();
        QTest::keyClicks(first, QStringLiteral("1.5"));
        QCOMPARE(first->text(), QStringLiteral("1,5"));
        // Return, rewritten to Tab, moves focus to the next edit in the layout.
        QTest::keyClick(first, Qt::Key_Return);
        QVERIFY(second->hasFocus());
        QTest::keyClicks(second, QStringLiteral("1.5")); // no handler: as typed
        QCOMPARE(second->text(), QStringLiteral("1.5"));
    }

    void comboEditItemsAndHandlers()
    {
        ContactsFixture f(1);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *combo = new ComboEdit;
        layout->addWidget(combo);
        combo->setDataSource(f.source());
        combo->setDataField(QStringLiteral("Nombre"));
        activate(window);
        combo->setFocus();

        // A QPointer becomes null when its object is deleted, which shows the combo freed it.
        QPointer<QObject> carried = new QObject;
        // The item carries `carried`, and itemObject returns it by index.
        combo->addItem(QStringLiteral("Ana"), carried);
        combo->addItem(QStringLiteral("Luis"));
        QCOMPARE(combo->itemObject(0), carried.data());

        int typed = 0, closed = 0;
        bool allow = false;
        combo->setOnTyping([&](QObject *sender) { QCOMPARE(sender, combo); ++typed; });
        // OnDropDown can block the list: doDefault false leaves it closed.
        combo->setOnDropDown([&](QObject *, bool &doDefault) { doDefault = allow; });
        combo->setOnClosePopup([&](QObject *) { ++closed; });

        combo->dropDown();
        QVERIFY(!combo->isDroppedDown());
        allow = true;
        // Once `allow` is true, the list opens with both items.
        combo->dropDown();
        QVERIFY(combo->isDroppedDown());
        QCOMPARE(combo->listWidget()->count(), 2);
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Down);
        // The two Down presses land on the second item. Return closes the list, calls OnClosePopup
        // once and writes "Luis" to Nombre.
        QTest::keyClick(combo, Qt::Key_Return);
        QVERIFY(!combo->isDroppedDown());
        QCOMPARE(closed, 1);
        QCOMPARE(combo->itemIndex(), 1);
        QCOMPARE(f.table.FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("Luis"));

        // Typing calls OnTyping with the combo as sender and clears the selected item index to -1.
        QTest::keyClicks(combo, QStringLiteral("x"));
        QCOMPARE(typed, 1);
        QCOMPARE(combo->itemIndex(), -1);

        // Clearing the items deletes the objects they carry.
        combo->clearItems();
        QVERIFY(carried.isNull()); // the combo frees the objects of its items
        QCOMPARE(combo->itemCount(), 0);
    }

    void lookupComboShowsAndStoresKeys()
    {
        ContactsFixture f(1);
        Database &db = f.db;
        // Adds a PAISES lookup table and a Pais column on CONTACTOS set to 'FR' in every row.
        db.exec(QStringLiteral("CREATE TABLE PAISES(RowKey NVARCHAR(255) PRIMARY KEY, ID_PAISES NVARCHAR(255), Nombre NVARCHAR(255));"
                               "INSERT INTO PAISES VALUES('a','ES','España'),('b','FR','Francia'),('c','PT','Portugal');"
                               "ALTER TABLE CONTACTOS ADD COLUMN Pais NVARCHAR(255);"
                               "UPDATE CONTACTOS SET Pais = 'FR';"));
        // Reopening the table picks up the new Pais column among its fields.
        f.table.Close();
        f.table.Open();
        TableObject paises(&db);
        paises.setTableName(QStringLiteral("PAISES"));
        paises.Open();
        dataset::DataSource paisesSource;
        paisesSource.setDataSet(&paises);

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *lookup = new LookupComboEdit;
        layout->addWidget(lookup);
        lookup->setLookupSource(&paisesSource);
        lookup->setLookupField(QStringLiteral("ID_PAISES"));
        // The list shows Nombre. The key field is added after it as a hidden column, index 1.
        lookup->addDisplayColumn(QStringLiteral("Nombre"), {}, 200);
        lookup->setDataSource(f.source());
        // The stored value is the country key, and the text shown is that country's Nombre.
        lookup->setDataField(QStringLiteral("Pais"));
        activate(window);
        // FR is looked up in PAISES and shown as Francia.
        QCOMPARE(lookup->text(), QStringLiteral("Francia"));

        int before = 0, after = 0;
        lookup->setOnBeforeDropDown([&](QObject *) { ++before; });
        lookup->setOnCloseUp([&](QObject *) { ++after; });
        lookup->setFocus();
        // Dropping down moves the lookup data set onto the stored key, which here is row 1, FR.
        lookup->dropDown();
        QCOMPARE(paises.FieldByName(QStringLiteral("ID_PAISES"))->AsString(), QStringLiteral("FR"));
        QCOMPARE(lookup->listGrid()->currentIndex().row(), 1);
        QVERIFY(lookup->listGrid()->isColumnHidden(1)); // the key travels hidden
        QTest::keyClick(lookup, Qt::Key_Down);
        // Down then Return picks Portugal. Both hooks run once, and its key PT is stored.
        QTest::keyClick(lookup, Qt::Key_Return);
        QCOMPARE(before, 1);
        QCOMPARE(after, 1);
        QCOMPARE(f.table.FieldByName(QStringLiteral("Pais"))->AsString(), QStringLiteral("PT"));
        QCOMPARE(lookup->text(), QStringLiteral("Portugal"));
    }

    void plainControlsWriteTheirFields()
    {
        ContactsFixture f(1);
        // The widgets are not shown, and each write below reaches the field at once.
        DataCheckBox check;
        check.setDataSource(f.source());
        check.setDataField(QStringLiteral("Activo"));
        // Record 1's Activo is 1, so the box starts checked, and clicking writes false.
        QVERIFY(check.isChecked());
        check.click();
        QVERIFY(!f.table.FieldByName(QStringLiteral("Activo"))->AsBoolean());

        DateEdit date;
        date.setDataSource(f.source());
        date.setDataField(QStringLiteral("Alta"));
        QCOMPARE(date.date(), QDate(2024, 3, 2));
        // Setting a date keeps the field's time: 10:30.
        date.setDate(QDate(2025, 1, 31));
        QCOMPARE(f.table.FieldByName(QStringLiteral("Alta"))->AsDateTime(), tarvelo::util::wallClock(QDate(2025, 1, 31), QTime(10, 30)));

        TimeEdit time;
        time.setDataSource(f.source());
        time.setDataField(QStringLiteral("Alta"));
        QCOMPARE(time.time(), QTime(10, 30));
        // Setting the time keeps the date the date edit just wrote, giving 31 January 2025 at
        // 17:45.
        time.setTime(QTime(17, 45));
        QCOMPARE(f.table.FieldByName(QStringLiteral("Alta"))->AsDateTime(), tarvelo::util::wallClock(QDate(2025, 1, 31), QTime(17, 45)));

        CalendarEdit calendar;
        calendar.setDataSource(f.source());
        calendar.setDataField(QStringLiteral("Alta"));
        calendar.setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
        // The calendar, bound afterwards to the same record, shows the date written above.
        QCOMPARE(calendar.text(), QStringLiteral("31/01/2025"));

        Memo memo;
        memo.setDataSource(f.source());
        memo.setDataField(QStringLiteral("Notas"));
        QCOMPARE(memo.toPlainText(), QStringLiteral("nota"));
    }

    // Dates and times typed key by key reach the field when the edit is left, never half typed;
    // a date that does not exist is refused with a message and the field keeps its value.
    void typedDatesAndTimes_data()
    {
        // The field before typing, where empty means null.
        QTest::addColumn<QString>("stored");  // the field before typing ("" for null)
        QTest::addColumn<bool>("time");       // typed into the time edit
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected"); // the field after leaving the edit
        QTest::addColumn<bool>("refused");
        // An empty date takes the typed day, month and year with 00:00 as the time.
        QTest::newRow("bare digits into an empty date") << "" << false << "05061990" << "1990-06-05 00:00" << false;
        QTest::newRow("digits with separators") << "2026-03-03 10:30" << false << "5/6/1990" << "1990-06-05 10:30" << false;
        // Typing only the day changes the day and keeps month, year and time.
        QTest::newRow("only the day") << "2026-03-03 10:30" << false << "14" << "2026-03-14 10:30" << false;
        // The whole date is read at once, so 29 February is checked against 2024, a leap year, not
        // against the March already shown.
        QTest::newRow("leap day past a short month") << "2026-03-03 10:30" << false << "29022024" << "2024-02-29 10:30" << false;
        // Six digits read as day, month and two-digit year: 14, 01, 85 gives 14 January 1985.
        QTest::newRow("six digits") << "2026-03-03 10:30" << false << "140185" << "1985-01-14 10:30" << false;
        QTest::newRow("separators and a two-digit year") << "2026-03-03 10:30" << false << "5/6/24" << "2024-06-05 10:30" << false;
        // 31 February does not exist, so the field keeps 2026-03-03 10:30 and a message is shown.
        QTest::newRow("a day that does not exist") << "2026-03-03 10:30" << false << "31/02/2026" << "2026-03-03 10:30" << true;
        // Two digits in the time edit set the hour, keeping the minutes.
        QTest::newRow("hours only") << "2026-03-03 20:30" << true << "10" << "2026-03-03 10:30" << false;
        QTest::newRow("hours and minutes") << "2026-03-03 20:30" << true << "1015" << "2026-03-03 10:15" << false;
    }

    void typedDatesAndTimes()
    {
        QFETCH(QString, stored);
        QFETCH(bool, time);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QFETCH(bool, refused);
        // Dialogs are replaced for the scope of the test. A refused date shows a message, which is
        // answered with Ok.
        test::ScopedFakeDialogs fake;
        if (refused)
            fake->answer(ui::ModalResult::Ok);

        DateTimeWindow w(stored);
        activate(w.window);

        QAbstractSpinBox *edit = w.edit(time);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClicks(edit, keys);
        // Nothing reaches the field while typing.
        QCOMPARE(w.alta->IsNull(), stored.isEmpty());
        if (!stored.isEmpty())
            QCOMPARE(w.shownAlta(), stored);
        // Moving focus to the plain edit is what commits the typed value.
        w.other->setFocus();
        QTRY_VERIFY(w.other->hasFocus());
        QCOMPARE(w.shownAlta(), expected);
        // Exactly one message when the date is refused, and none otherwise.
        QCOMPARE(fake->shown().size(), refused ? 1 : 0);
        if (refused) {
            // The message quotes the date as typed, and the date edit shows the kept value again.
            QVERIFY(fake->texts().first().contains(QStringLiteral("31/02/2026")));
            QCOMPARE(w.date->date(), QDate(2026, 3, 3));
        }
    }

    // The calendar edit takes typed dates too, bare digits included; a day that does not exist is
    // refused with a message and the field keeps its value.
    void typedCalendarDates_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("refused");
        // The calendar keeps the field's time, 10:30, for every typed date.
        QTest::newRow("bare digits") << "05061990" << "1990-06-05 10:30" << false;
        QTest::newRow("separators") << "5/6/1990" << "1990-06-05 10:30" << false;
        // 31 February is refused, so the record keeps its 2 March 2024 value.
        QTest::newRow("no such day") << "31/02/2026" << "2024-03-02 10:30" << true;
        QTest::newRow("six digits") << "140185" << "1985-01-14 10:30" << false;
        // Two-digit year 30 becomes 1930, the low end of the 1930 to 2029 range.
        QTest::newRow("separators and a two-digit year") << "5/6/30" << "1930-06-05 10:30" << false;
    }

    void typedCalendarDates()
    {
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QFETCH(bool, refused);
        test::ScopedFakeDialogs fake;
        if (refused)
            fake->answer(ui::ModalResult::Ok);

        CalendarWindow w;
        activate(w.window);
        CalendarEdit *calendar = w.calendar;
        calendar->setFocus();
        QTRY_VERIFY(calendar->hasFocus());
        // Selecting everything makes the typed keys replace the whole text.
        calendar->selectAll();
        QTest::keyClicks(calendar, keys);
        // Return commits the calendar's text.
        QTest::keyClick(calendar, Qt::Key_Return);
        QCOMPARE(w.shownAlta(), expected);
        QCOMPARE(fake->shown().size(), refused ? 1 : 0);
        if (refused)
            QCOMPARE(calendar->text(), QStringLiteral("02/03/2024"));
    }

    // A click on a section (or Home, End) selects it, digits type over it and move on to the next
    // section, and Tab leaves the edit with the value; a whole date typed from the first section
    // is read as typed, so a day that does not exist is refused.
    void clickedSectionsTakeTyping_data()
    {
        // The field before the test, where empty means null.
        QTest::addColumn<QString>("stored");   // the field before ("" for null)
        QTest::addColumn<bool>("time");        // the time edit, else the date edit
        QTest::addColumn<QString>("first");    // typed before the caret is placed
        // A numeric position clicked in "03/03/2026" or "10:30", or Home or End.
        QTest::addColumn<QString>("place");    // caret position clicked, or "Home" / "End"
        // Empty means the selection is not checked, as when typing is already under way or the
        // date is empty.
        QTest::addColumn<QString>("selected"); // the section selected then
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected"); // the field after Tab
        QTest::addColumn<bool>("refused");
        const QString stored = QStringLiteral("2026-03-03 10:30");
        // Positions 0 to 2 fall in the day, 4 in the month and 8 in the year. In the time, 1 is
        // the hour and 4 the minutes.
        QTest::newRow("day") << stored << false << "" << "1" << "03" << "14" << "2026-03-14 10:30" << false;
        QTest::newRow("month") << stored << false << "" << "4" << "03" << "11" << "2026-11-03 10:30" << false;
        QTest::newRow("year") << stored << false << "" << "8" << "2026" << "1990" << "1990-03-03 10:30" << false;
        QTest::newRow("day edge") << stored << false << "" << "2" << "03" << "14" << "2026-03-14 10:30" << false;
        // A full date typed from the day section is read as day, month and year in one go.
        QTest::newRow("whole date from the day") << stored << false << "" << "1" << "03" << "05061990" << "1990-06-05 10:30" << false;
        QTest::newRow("separators from the day") << stored << false << "" << "0" << "03" << "5/6/1990" << "1990-06-05 10:30" << false;
        QTest::newRow("no such day from the day") << stored << false << "" << "1" << "03" << "31022026" << stored << true;
        QTest::newRow("whole date after Home") << stored << false << "" << "Home" << "03" << "05061990" << "1990-06-05 10:30" << false;
        // Typing "1" first puts the edit into typing mode before Home. The impossible date is
        // still refused.
        QTest::newRow("no such day after Home, mid-typing") << stored << false << "1" << "Home" << "" << "31022026" << stored << true;
        QTest::newRow("year after End") << stored << false << "" << "End" << "2026" << "1990" << "1990-03-03 10:30" << false;
        // A year of two digits, as the desktop reads it: 1930 to 2029.
        QTest::newRow("two-digit year 85") << stored << false << "" << "8" << "2026" << "85" << "1985-03-03 10:30" << false;
        QTest::newRow("two-digit year 24") << stored << false << "" << "8" << "2026" << "24" << "2024-03-03 10:30" << false;
        QTest::newRow("two-digit year 29") << stored << false << "" << "8" << "2026" << "29" << "2029-03-03 10:30" << false;
        QTest::newRow("two-digit year 30") << stored << false << "" << "8" << "2026" << "30" << "1930-03-03 10:30" << false;
        // At the year, a single digit 7 means 2007, as 07 does.
        QTest::newRow("one-digit year after End") << stored << false << "" << "End" << "2026" << "7" << "2007-03-03 10:30" << false;
        QTest::newRow("two-digit year 07 after End") << stored << false << "" << "End" << "2026" << "07" << "2007-03-03 10:30" << false;
        QTest::newRow("whole date with a two-digit year") << stored << false << "" << "1" << "03" << "140185" << "1985-01-14 10:30" << false;
        // 1985 is not a leap year, so 29 February is refused and the field keeps `stored`.
        QTest::newRow("no such day in a two-digit year") << stored << false << "" << "1" << "03" << "290285" << stored << true;
        // A clicked empty date has no section text to select, and the time defaults to 00:00.
        QTest::newRow("empty date clicked") << "" << false << "" << "1" << "" << "05061990" << "1990-06-05 00:00" << false;
        QTest::newRow("hour") << stored << true << "" << "1" << "10" << "08" << "2026-03-03 08:30" << false;
        QTest::newRow("minute") << stored << true << "" << "4" << "30" << "15" << "2026-03-03 10:15" << false;
        // Position 0 is the hour. Four digits fill hour then minutes: 08 and 15.
        QTest::newRow("hour and minute") << stored << true << "" << "0" << "10" << "0815" << "2026-03-03 08:15" << false;
        QTest::newRow("minute after End") << stored << true << "" << "End" << "30" << "45" << "2026-03-03 10:45" << false;
    }

    void clickedSectionsTakeTyping()
    {
        QFETCH(QString, stored);
        QFETCH(bool, time);
        QFETCH(QString, first);
        QFETCH(QString, place);
        QFETCH(QString, selected);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QFETCH(bool, refused);
        test::ScopedFakeDialogs fake;
        if (refused)
            fake->answer(ui::ModalResult::Ok);

        DateTimeWindow w(stored);
        activate(w.window);
        // Focus starts elsewhere, so the click or key below is what brings focus into the edit.
        w.other->setFocus();

        QAbstractSpinBox *edit = w.edit(time);
        // The spin box's inner line edit is where the caret is clicked and the selection read.
        auto *line = edit->findChild<QLineEdit *>();
        if (!first.isEmpty()) {
            edit->setFocus();
            QTRY_VERIFY(edit->hasFocus());
            QTest::keyClicks(edit, first);
        }
        placeCaret(line, place);
        QVERIFY(edit->hasFocus());
        if (!selected.isEmpty())
            QCOMPARE(line->selectedText(), selected);
        QTest::keyClicks(edit, keys);
        // Tab leaves the edit, which commits, or raises the refusal message.
        QTest::keyClick(edit, Qt::Key_Tab);
        // Focus leaves after the key is handled, and the refusal message may come first, so this
        // waits.
        QTRY_VERIFY(!edit->hasFocus());
        QCOMPARE(w.shownAlta(), expected);
        QCOMPARE(fake->shown().size(), refused ? 1 : 0);
    }

    // The calendar edit's text takes clicked sections the same way, instead of digits inserted
    // into the date.
    void clickedCalendarSections_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown"); // the text before Tab
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("refused");
        // The record's Alta, kept when a date is refused.
        const QString stored = QStringLiteral("2024-03-02 10:30");
        // In "02/03/2024", position 1 is in the day, 4 in the month and 10 at the end of the year.
        QTest::newRow("day") << "1" << "02" << "14" << "14/03/2024" << "2024-03-14 10:30" << false;
        QTest::newRow("month") << "4" << "03" << "11" << "02/11/2024" << "2024-11-02 10:30" << false;
        QTest::newRow("year") << "10" << "2024" << "1990" << "02/03/1990" << "1990-03-02 10:30" << false;
        // Position 0 selects the day. One typed digit replaces it, so the text shows "7/03/2024"
        // and still reads as the 7th.
        QTest::newRow("one digit of the day") << "0" << "02" << "7" << "7/03/2024" << "2024-03-07 10:30" << false;
        QTest::newRow("whole date from the day") << "1" << "02" << "05061990" << "05/06/1990" << "1990-06-05 10:30" << false;
        // Typed separators stay in the text as typed, and the whole date is read on leaving.
        QTest::newRow("separators from the day") << "2" << "02" << "5/6/1990" << "5/6/1990" << "1990-06-05 10:30" << false;
        QTest::newRow("no such day") << "1" << "02" << "31022026" << "31/02/2026" << stored << true;
        QTest::newRow("whole date after Home") << "Home" << "02" << "05061990" << "05/06/1990" << "1990-06-05 10:30" << false;
        QTest::newRow("year after End") << "End" << "2024" << "1990" << "02/03/1990" << "1990-03-02 10:30" << false;
        // The text shows the two digits typed, but the stored year is 1985.
        QTest::newRow("two-digit year") << "10" << "2024" << "85" << "02/03/85" << "1985-03-02 10:30" << false;
        QTest::newRow("whole date with a two-digit year") << "1" << "02" << "140130" << "14/01/30" << "1930-01-14 10:30" << false;
    }

    void clickedCalendarSections()
    {
        QFETCH(QString, place);
        QFETCH(QString, selected);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QFETCH(bool, refused);
        test::ScopedFakeDialogs fake;
        if (refused)
            fake->answer(ui::ModalResult::Ok);

        CalendarWindow w;
        activate(w.window);
        CalendarEdit *calendar = w.calendar;
        w.other->setFocus();

        // Clicks or presses Home or End in the calendar's own text, which must select a whole
        // section.
        placeCaret(calendar, place);
        QVERIFY(calendar->hasFocus());
        QCOMPARE(calendar->selectedText(), selected);
        QTest::keyClicks(calendar, keys);
        // Checks the text before Tab commits it, to show how the typed keys were placed.
        QCOMPARE(calendar->text(), shown);
        QTest::keyClick(calendar, Qt::Key_Tab);
        QTRY_VERIFY(w.other->hasFocus());
        QCOMPARE(w.shownAlta(), expected);
        QCOMPARE(fake->shown().size(), refused ? 1 : 0);
    }

    // Escape while typing brings the last value back and does not reach the window.
    void escapeUndoesTyping()
    {
        ContactsFixture f(1);
        QWidget window;
        auto *box = new QVBoxLayout(&window);
        auto *clock = new TimeEdit;
        // One-row fixture: Alta's time is 10:30.
        clock->setDataSource(f.source());
        clock->setDataField(QStringLiteral("Alta"));
        box->addWidget(clock);
        int closes = 0;
        // Counts Escapes that reach the window.
        closeOnEscape(window, closes);
        activate(window);
        clock->setFocus();
        QTRY_VERIFY(clock->hasFocus());
        // "08" types over the hour. The edit shows 8:30, but nothing is written yet.
        QTest::keyClicks(clock, QStringLiteral("08"));
        QCOMPARE(clock->time(), QTime(8, 30));
        // This first Escape restores 10:30 and is consumed, so the window never sees it.
        QTest::keyClick(clock, Qt::Key_Escape);
        QCOMPARE(clock->time(), QTime(10, 30));
        QCOMPARE(closes, 0);
        // The field never received the typed hour.
        QCOMPARE(f.table.FieldByName(QStringLiteral("Alta"))->AsDateTime().time(), QTime(10, 30));
        // Not typing: Escape is the window's again.
        QTest::keyClick(clock, Qt::Key_Escape);
        QCOMPARE(closes, 1);
    }

    // Escape in an open drop-down list or calendar closes that list, not the window.
    void escapeClosesOnlyTheOpenList()
    {
        QWidget window;
        auto *box = new QVBoxLayout(&window);
        // Neither list is bound to data. Only their drop-downs and Escape handling are under test.
        auto *combo = new ComboEdit;
        combo->addItems({QStringLiteral("Uno"), QStringLiteral("Dos")});
        auto *calendar = new CalendarEdit;
        box->addWidget(combo);
        box->addWidget(calendar);
        int closes = 0;
        closeOnEscape(window, closes);
        activate(window);

        combo->setFocus();
        combo->dropDown();
        QVERIFY(combo->isDroppedDown());
        // Escape closes the open combo list and goes no further.
        QTest::keyClick(combo, Qt::Key_Escape);
        QVERIFY(!combo->isDroppedDown());
        calendar->setFocus();
        calendar->dropDown();
        QVERIFY(calendar->isDroppedDown());
        // The calendar's open drop-down likewise takes the Escape.
        QTest::keyClick(calendar, Qt::Key_Escape);
        QVERIFY(!calendar->isDroppedDown());
        QCOMPARE(closes, 0);
        // With nothing open, Escape reaches the window's shortcut.
        QTest::keyClick(calendar, Qt::Key_Escape);
        QCOMPARE(closes, 1);
    }

    void editButtonsRunTheirHandler()
    {
        DataEdit edit;
        edit.resize(200, 24);
        // Heap-allocated with `edit` as its parent, which deletes it.
        auto *search = new SearchEditButton(&edit);
        search->setText(QStringLiteral("Function=SeleccionarContacto,Field=ID_CONTACTOS"));
        QObject *sender = nullptr;
        search->setOnClick([&](QObject *s) { sender = s; });
        edit.show();
        // Once shown, the button reserves a right-hand text margin so typed text does not run
        // under it.
        QVERIFY(edit.textMargins().right() > 0);
        // Clicking calls OnClick with the button itself as sender.
        search->click();
        QCOMPARE(sender, search);
        // The text given to the button is readable unchanged through the "Text" property.
        QCOMPARE(search->property("Text").toString(), QStringLiteral("Function=SeleccionarContacto,Field=ID_CONTACTOS"));
    }

    void dataChangeHandlerTakesRequests()
    {
        ContactsFixture f(1);
        dataset::DataSource *source = f.source();
        QStringList seen;
        // The handler records the sender's component class name and the field's name, with "-" for
        // a null field.
        setDataChangeHandler(source, [&](QObject *sender, dataset::Field *field) {
            seen << QStringLiteral("%1|%2").arg(component::componentClassName(sender), field ? field->FieldName() : QStringLiteral("-"));
        });
        StringList request({QStringLiteral("FormShow"), QStringLiteral("Tabla=CONTACTOS, Clave=null")});
        // A request sent with no field reaches the handler with the string list as sender, and the
        // call returns true.
        QVERIFY(callDataChangeHandler(source, &request, nullptr));
        f.table.Edit();
        // A field change on the bound data set also goes to the handler with that field. The check
        // accepts either sender name as long as the field is Nombre.
        f.table.FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("x"));
        QVERIFY(seen.contains(QStringLiteral("TStringList|-")));
        QVERIFY(seen.contains(QStringLiteral("TDataSource|Nombre")) || seen.last().endsWith(QStringLiteral("|Nombre")));
        // The handler does not alter the request: lines are joined with CRLF, including a final
        // one.
        QCOMPARE(request.Text(), QStringLiteral("FormShow\r\nTabla=CONTACTOS, Clave=null\r\n"));

        // A record form's bind source gets the list form's handler by copying it.
        BindSourceDB other;
        // The handler is read from one source and set on another, so both call the same function.
        setDataChangeHandler(other.dataSource(), dataChangeHandler(source));
        seen.clear();
        QVERIFY(callDataChangeHandler(other.dataSource(), &request, nullptr));
        // Only the explicit call ran this time, so exactly one entry.
        QCOMPARE(seen.size(), 1);
        dataset::DataSource none;
        // A source with no handler reports false.
        QVERIFY(!callDataChangeHandler(&none, &request, nullptr));
    }

    void speedButtonsTakeTheirListsImage()
    {
        // The size given to each list sets the icon size of the buttons that use it.
        ui::ImageList small(nullptr, QStringLiteral("small"), 16);
        ui::ImageList large(nullptr, QStringLiteral("large"), 32);
        QPixmap red(8, 8);
        red.fill(Qt::red);
        small.addIcon(QIcon(red));
        large.addIcon(QIcon(red));
        SpeedButton a, b;
        a.setImages(&small);
        a.setImageIndex(0);
        QCOMPARE(a.iconSize(), QSize(16, 16));
        // Switching lists changes the icon size at once and keeps the image at index 0.
        a.setImages(&large);
        QCOMPARE(a.iconSize(), QSize(32, 32));
        QVERIFY(!a.icon().isNull());

        QWidget bar;
        auto *day = new SpeedButton(&bar);
        auto *week = new SpeedButton(&bar);
        // Buttons that stay pressed and share a group name act as one exclusive set.
        for (SpeedButton *button : {day, week}) {
            button->setStaysPressed(true);
            button->setGroupName(QStringLiteral("view"));
        }
        day->setChecked(true);
        // Clicking week presses it and releases day.
        week->click();
        QVERIFY(week->isChecked());
        QVERIFY(!day->isChecked());
    }
};

// Supplies main, which creates the application object the widgets need and runs each private slot
// over its rows.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"

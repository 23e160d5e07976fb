// Lookup combos (type-ahead and drop-down into a local table), script search buttons and the
// free-text search of the list forms, on the data module's local database.

#include "support/AccentSearch.h"
#include "support/CloudTestEnv.h"

#include "data/NameValueList.h"
#include "data/TComboBoxObjectStrings.h"
#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/DataChangeHandler.h"
#include "platform/widgets/EditButton.h"
#include "platform/script/StringList.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace tarvelo;
using widgets::ComboEdit;
using tarvelo::test::addUnaccentedSearchRows;
using tarvelo::test::columnTexts;
using tarvelo::test::kOscarNunez;

// The list form base, recognised by ancestry.
// Stands in for the list form base: the program's own class is built with its designed form.
class ListFormStandIn : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TKelDBFormList")
public:
    using QWidget::QWidget;
};

namespace {

// Reads the item texts back in list order so a whole list can be checked in one QCOMPARE; a combo
// with no items gives an empty list.
QStringList itemsOf(const ComboEdit *combo)
{
    QStringList items;
    for (int i = 0; i < combo->itemCount(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

// Each slot drives the data module's lookup and search code against one local database. The
// CONTACTOS rows come from initTestCase, the other tables are made by the slots that use them, and
// every window is built fresh by makeWindow.
class TestLookups : public QObject {
    Q_OBJECT

private:
    // Folder handed to the data module as its program path; as it is declared before m_dm, the
    // data module is destroyed before this folder is removed.
    QTemporaryDir m_program;
    // Created only in initTestCase, after the locale is set, and shared by every slot.
    std::unique_ptr<TDataModuleMain> m_dm;

    // A window with two lookup combos wired by the set-up step, and an edit to move the focus to.
    struct LookupWindow {
        // Owns the widgets through its layout; first, second and other are plain non-owning
        // pointers into it.
        QWidget window;
        ComboEdit *first = nullptr;
        ComboEdit *second = nullptr;
        QLineEdit *other = nullptr;
    };

    // Both combos get the same tag text, naming the lookup table and the column shown, and are
    // added as components of the window before SetMainConfig runs on it. The window is activated
    // because the type-ahead depends on focus, as noSearchWithoutFocusOrText shows.
    std::unique_ptr<LookupWindow> makeWindow()
    {
        auto w = std::make_unique<LookupWindow>();
        auto *layout = new QVBoxLayout(&w->window);
        w->first = new ComboEdit;
        w->second = new ComboEdit;
        w->other = new QLineEdit;
        int n = 0;
        for (ComboEdit *combo : {w->first, w->second}) {
            // The pre-increment numbers the names from 1, giving wwComboEdit1 and wwComboEdit2.
            combo->setObjectName(QStringLiteral("wwComboEdit%1").arg(++n));
            component::setTagString(combo, QStringLiteral("Table=Contactos,KeyFrom=Nombre"));
            component::addComponent(&w->window, combo);
            layout->addWidget(combo);
        }
        layout->addWidget(w->other);
        // Runs only after both combos are tagged and registered, so they are already among the
        // window's components when the data module configures it.
        m_dm->SetMainConfig(&w->window);
        w->window.show();
        QApplication::setActiveWindow(&w->window);
        // A failed activation only warns; tests that need focus then fail at their own checks.
        if (!QTest::qWaitForWindowActive(&w->window))
            qWarning("window not active");
        return w;
    }

private slots:
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        // Set before the data module exists; the Spanish locale gives the decimal comma and
        // day/month dates used by freeTextSearch and the reading order in
        // lookupItemsInReadingOrder.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        m_dm = std::make_unique<TDataModuleMain>(TDataModuleMain::Options{m_program.path()});
        // Row k1 has a zero number, a false flag, a date-time and a memo, k2 has 12.5 and a true
        // flag, and k3 is null past its name. The doubled quote in 'O''Neill' stores one
        // apostrophe.
        m_dm->FDConnectionLocal->exec(QStringLiteral(
            "CREATE TABLE CONTACTOS(PartitionKey NVARCHAR(255), RowKey NVARCHAR(255) PRIMARY KEY, "
            "Timestamp NVARCHAR(255), ID_CONTACTOS NVARCHAR(255), Nombre NVARCHAR(255), Importe FLOAT, "
            "Activo BIT, Alta DATETIME, Notas MEMO);"
            "INSERT INTO CONTACTOS VALUES('vask','k1',NULL,'000001','Ana López',0,0,'2024-03-05 10:00:00.000','secreto');"
            "INSERT INTO CONTACTOS VALUES('vask','k2',NULL,'000002','O''Neill',12.5,1,'2023-01-01 00:00:00.000',NULL);"
            "INSERT INTO CONTACTOS VALUES('vask','k3',NULL,'000003','Zoe',NULL,NULL,NULL,NULL);"));
    }

    // Names are matched without regard to case, so "keyfrom" finds KeyFrom. A blank after a comma
    // belongs to the next name, so " KeyFrom" does not match KeyFrom.
    void nameValueLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("lookup text") << QStringLiteral("Table=Contactos,KeyFrom=Nombre") << QStringLiteral("keyfrom") << QStringLiteral("Nombre");
        QTest::newRow("blanks belong to the entry") << QStringLiteral("Table=Contactos, KeyFrom=Nombre") << QStringLiteral("KeyFrom") << QString();
        QTest::newRow("quoted entry keeps commas") << QStringLiteral("\"Field=a,b\",Function=F") << QStringLiteral("Field") << QStringLiteral("a,b");
        QTest::newRow("doubled quote") << QStringLiteral("\"Field=di \"\"hola\"\"\"") << QStringLiteral("Field") << QStringLiteral("di \"hola\"");
        QTest::newRow("text after the quote is an entry") << QStringLiteral("\"Field=x\"Function=F") << QStringLiteral("Function") << QStringLiteral("F");
        QTest::newRow("quote inside is kept") << QStringLiteral("Field=\"x\"") << QStringLiteral("Field") << QStringLiteral("\"x\"");
        QTest::newRow("missing") << QStringLiteral("Function=F") << QStringLiteral("Field") << QString();
        QTest::newRow("first wins") << QStringLiteral("A=1,a=2") << QStringLiteral("A") << QStringLiteral("1");
        QTest::newRow("empty") << QString() << QStringLiteral("Table") << QString();
    }

    void nameValueLists()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QCOMPARE(NameValueList(text).value(name), value);
        // A trailing comma yields a final empty entry, so "a=1," splits into two entries.
        QCOMPARE(NameValueList(QStringLiteral("a=1,")).entries(), (QStringList{QStringLiteral("a=1"), QString()}));
    }

    void parseQueryDoublesQuotes()
    {
        // Every single quote is doubled: the one quote in O'Neill becomes two, and a pair of
        // quotes becomes four.
        QCOMPARE(TDataModuleMain::ParseQuery(QStringLiteral("O'Neill")), QStringLiteral("O''Neill"));
        QCOMPARE(TDataModuleMain::ParseQuery(QStringLiteral("''")), QStringLiteral("''''"));
    }

    // Typing starts the data module's shared timer and tags it with the typing combo. Calling
    // TimerComboEditTimer directly runs the search at once, with no wait.
    void typeAheadFindsMatchingRows()
    {
        auto w = makeWindow();
        ComboEdit *combo = w->first;
        combo->setFocus();
        QTest::keyClicks(combo, QStringLiteral("o'ne"));
        QVERIFY(m_dm->TimerComboEdit->isActive());
        QCOMPARE(component::tagObject(m_dm->TimerComboEdit), combo);

        m_dm->TimerComboEditTimer(m_dm->TimerComboEdit);
        QVERIFY(!m_dm->TimerComboEdit->isActive());
        // The typed text is wrapped in % for a LIKE, with its quote doubled, so "o'ne" becomes
        // '%o''ne%'. The column name goes in double quotes.
        QVERIFY(m_dm->QueryCombo->SQL().contains(QStringLiteral("\"Nombre\" LIKE '%o''ne%'")));
        QCOMPARE(itemsOf(combo), QStringList{QStringLiteral("O'Neill")});
        // Each item carries a TComboBoxObjectStrings. Key is the row's ID_ column, here
        // ID_CONTACTOS of row k2, and Value is the KeyFrom column.
        auto *item = qobject_cast<TComboBoxObjectStrings *>(combo->itemObject(0));
        QVERIFY(item);
        QCOMPARE(item->Key, QStringLiteral("000002"));
        QCOMPARE(item->Value, QStringLiteral("O'Neill"));
        QVERIFY(combo->isDroppedDown()); // dropped by the type-ahead, which did not reload it
        QCOMPARE(component::tag(combo), 0);
        // A QPointer goes null when its object is deleted, which lets the test check that
        // reloading frees the old items.
        QPointer<QObject> old = item;

        // Typing on closes the list without its popup-closed step; no match empties the items
        // and leaves the list shut.
        int closedByHandler = 0;
        // A counting handler replaces the data module's own handler. Typing must shut the list
        // without calling it, and the module's handler must be back in place afterwards.
        combo->setOnClosePopup([&](QObject *) { ++closedByHandler; });
        // Selecting everything first makes "zzz" replace the text instead of being appended to it.
        combo->selectAll();
        QTest::keyClicks(combo, QStringLiteral("zzz"));
        QVERIFY(!combo->isDroppedDown());
        QCOMPARE(closedByHandler, 0);
        QVERIFY(combo->onClosePopup()); // the data module's own handler is back
        m_dm->TimerComboEditTimer(m_dm->TimerComboEdit);
        QCOMPARE(combo->itemCount(), 0);
        QVERIFY(old.isNull()); // the old items' objects are freed
        QVERIFY(!combo->isDroppedDown());
    }

    // Uses the real timer. QTRY polls for up to ten seconds, so the test does not depend on how
    // long the pause is.
    void typeAheadRunsFromTheTimer()
    {
        auto w = makeWindow();
        w->first->setFocus();
        QTest::keyClicks(w->first, QStringLiteral("zo"));
        QTRY_VERIFY_WITH_TIMEOUT(w->first->isDroppedDown(), 10000);
        QCOMPARE(itemsOf(w->first), QStringList{QStringLiteral("Zoe")});
    }

    // Two cases leave the items alone: focus moves away before the timer fires, or the text is
    // empty. The pre-added "antes" item shows that no reload happened.
    void noSearchWithoutFocusOrText()
    {
        auto w = makeWindow();
        ComboEdit *combo = w->first;
        combo->addItem(QStringLiteral("antes"));
        combo->setFocus();
        QTest::keyClicks(combo, QStringLiteral("an"));
        w->other->setFocus(); // left within the pause
        m_dm->TimerComboEditTimer(m_dm->TimerComboEdit);
        QCOMPARE(itemsOf(combo), QStringList{QStringLiteral("antes")});

        combo->setFocus();
        combo->clear();
        // clear() types no key, so the typing step is called by hand to arm the timer for the
        // empty combo.
        m_dm->ComboEditTyping(combo);
        m_dm->TimerComboEditTimer(m_dm->TimerComboEdit);
        QCOMPARE(itemsOf(combo), QStringList{QStringLiteral("antes")});
    }

    // One timer serves every combo. Typing in the second combo retags the timer, so only the
    // second combo is searched and the first keeps no items.
    void secondComboTakesTheTimerOver()
    {
        auto w = makeWindow();
        w->first->setFocus();
        QTest::keyClicks(w->first, QStringLiteral("a"));
        w->second->setFocus();
        QTest::keyClicks(w->second, QStringLiteral("o"));
        QCOMPARE(component::tagObject(m_dm->TimerComboEdit), w->second);
        m_dm->TimerComboEditTimer(m_dm->TimerComboEdit);
        QCOMPARE(w->first->itemCount(), 0);
        // "o" matches all three names: Ana López through its "ó", plus O'Neill and Zoe. They come
        // back sorted.
        QCOMPARE(itemsOf(w->second), (QStringList{QStringLiteral("Ana López"), QStringLiteral("O'Neill"),
                                                  QStringLiteral("Zoe")})); // "ó" is an "o" too
    }

    // Typing without accents, or in capitals, finds names written with them.
    void typeAheadIgnoresAccents_data()
    {
        // The shared rows from the support header come first, then three rows made here; each row
        // gives the typed text and the names expected in the list.
        addUnaccentedSearchRows();
        QTest::newRow("capitals with accents") << QStringLiteral("NÚÑ") << QStringList{kOscarNunez};
        QTest::newRow("accent typed where there is none") << QStringLiteral("RÚI") << QStringList{QStringLiteral("Ana Ruiz")};
        // "y" is not taken for "i", so this text finds no name.
        QTest::newRow("a letter apart stays apart") << QStringLiteral("garcya") << QStringList{};
    }

    void typeAheadIgnoresAccents()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        // The table is made if needed and emptied before each data row, so rows from earlier runs
        // do not pile up. The two ? placeholders bind the name constants.
        m_dm->FDConnectionLocal->exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS PERSONAS(ID_PERSONAS NVARCHAR(255), Nombre NVARCHAR(255));"
            "DELETE FROM PERSONAS;"));
        m_dm->FDConnectionLocal->execute(QStringLiteral("INSERT INTO PERSONAS VALUES('1', ?), ('2', ?), ('3', 'Ana Ruiz')"),
                                         {test::kJoseGarcia, kOscarNunez});
        auto w = makeWindow();
        ComboEdit *combo = w->first;
        // This overwrites the Contactos tag that makeWindow set; each data row gets a new window.
        component::setTagString(combo, QStringLiteral("Table=Personas,KeyFrom=Nombre"));
        combo->setFocus();
        QTest::keyClicks(combo, typed);
        // The timer stops once the search has run. The list drops only when something matched.
        QTRY_VERIFY_WITH_TIMEOUT(!m_dm->TimerComboEdit->isActive(), 10000);
        QCOMPARE(itemsOf(combo), expected);
        QCOMPARE(combo->isDroppedDown(), !expected.isEmpty());
    }

    // Names of tables and columns enter the SQL quoted, whatever they hold: a keyword, a blank,
    // a double quote.
    void oddNamesAreQuoted()
    {
        // The table name is a keyword, and the column names hold a keyword, blanks and a double
        // quote; the lookup must quote them all, doubling the inner double quote.
        m_dm->FDConnectionLocal->exec(QStringLiteral(
            "CREATE TABLE \"Group\"(ID_Group NVARCHAR(255), \"Select \"\"x\"\" from\" NVARCHAR(255), \"Order\" FLOAT);"
            "INSERT INTO \"Group\" VALUES('1','Beta',1.5),('2','Alfa',2);"));
        auto w = makeWindow();
        ComboEdit *combo = w->first;
        // The tag gives the names unquoted; quoting them is left to the lookup code.
        component::setTagString(combo, QStringLiteral("Table=Group,KeyFrom=Select \"x\" from"));
        combo->setFocus();
        // F4 loads every row, sorted, so Alfa comes before Beta even though it was inserted
        // second.
        QTest::keyClick(combo, Qt::Key_F4);
        QCOMPARE(itemsOf(combo), (QStringList{QStringLiteral("Alfa"), QStringLiteral("Beta")}));
        combo->closeUp();
        combo->setFocus();
        QTest::keyClicks(combo, QStringLiteral("bet"));
        QTRY_VERIFY_WITH_TIMEOUT(combo->isDroppedDown(), 10000);
        QCOMPARE(itemsOf(combo), QStringList{QStringLiteral("Beta")});
        // The key comes from ID_Group, the ID_ column that goes with table Group.
        QCOMPARE(qobject_cast<TComboBoxObjectStrings *>(combo->itemObject(0))->Key, QStringLiteral("1"));

        dataset::Query query(m_dm->FDConnectionLocal);
        query.setSQL(QStringLiteral("SELECT * FROM \"Group\""));
        query.Open();
        // The free-text search on the same table also quotes its columns. "alf" finds row 2, and
        // "1,5" with the decimal comma matches the float 1.5 in row 1.
        m_dm->kelSearchSQL(&query, query.SQL(), QStringLiteral("alf"), QString());
        QCOMPARE(columnTexts(&query, QStringLiteral("ID_Group")), QStringList{QStringLiteral("2")});
        m_dm->kelSearchSQL(&query, QStringLiteral("SELECT * FROM \"Group\""), QStringLiteral("1,5"), QString());
        QCOMPARE(columnTexts(&query, QStringLiteral("ID_Group")), QStringList{QStringLiteral("1")});
    }

    // F4 runs a plain SELECT of the quoted table with no WHERE. Down then Return picks the first
    // sorted item, which is Ana López.
    void dropDownListsEveryRow()
    {
        auto w = makeWindow();
        ComboEdit *combo = w->first;
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_F4);
        QVERIFY(combo->isDroppedDown());
        QCOMPARE(m_dm->QueryCombo->SQL(), QStringLiteral("SELECT * FROM \"Contactos\""));
        QCOMPARE(combo->itemCount(), 3);
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Return);
        QVERIFY(!combo->isDroppedDown());
        QCOMPARE(combo->text(), QStringLiteral("Ana López"));
        QVERIFY(combo->isEnabled());
        // The popup closing must leave the combo enabled, with the focus back on it.
        QVERIFY(combo->hasFocus()); // the popup-closed step focuses it again

        // Without the focus the drop-down does not reload.
        w->other->setFocus();
        // The items are emptied first, so a drop-down without focus can be seen not to reload.
        combo->clearItems();
        combo->dropDown();
        QCOMPARE(combo->itemCount(), 0);
    }

    // Both lists of a lookup combo come in Spanish reading order, case ignored.
    void lookupItemsInReadingOrder()
    {
        // The names mix case, accents and ñ so that sorting can be checked: Bélgica before Brasil,
        // cáceres before Cuenca, Nápoles before ñu.
        m_dm->FDConnectionLocal->exec(QStringLiteral(
            "CREATE TABLE LUGARES(ID_LUGARES NVARCHAR(255), Nombre NVARCHAR(255));"
            "INSERT INTO LUGARES VALUES('1','Cuenca'),('2','Brasil'),('3','ñu'),('4','Bélgica'),"
            "('5','cáceres'),('6','Nápoles'),('7','zamora');"));
        auto w = makeWindow();
        ComboEdit *combo = w->first;
        component::setTagString(combo, QStringLiteral("Table=Lugares,KeyFrom=Nombre"));
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_F4);
        QCOMPARE(itemsOf(combo), QStringList({"Bélgica", "Brasil", "cáceres", "Cuenca", "Nápoles", "ñu", "zamora"}));
        // The SQL has no ORDER BY, so the sorting checked above is done by the lookup code and not
        // by the database.
        QCOMPARE(m_dm->QueryCombo->SQL(), QStringLiteral("SELECT * FROM \"Lugares\""));
        combo->closeUp();

        // "c" matches Bélgica, cáceres and Cuenca, and the type-ahead list keeps the same sorting
        // as the drop-down.
        QTest::keyClicks(combo, QStringLiteral("c"));
        m_dm->TimerComboEditTimer(m_dm->TimerComboEdit);
        QCOMPARE(itemsOf(combo), QStringList({"Bélgica", "cáceres", "Cuenca"}));
        combo->closeUp();
        component::setTagString(combo, QStringLiteral("Table=Contactos,KeyFrom=Nombre"));
    }

    // wwButtonClick goes from the button to the list form that owns it. It calls the data-change
    // handler of that form's DataSourceMaster, with a script string list as sender holding the
    // Function and Field values, and passes no field.
    void searchButtonsSendScriptRequests()
    {
        ListFormStandIn list;
        auto *master = new dataset::DataSource;
        master->setObjectName(QStringLiteral("DataSourceMaster"));
        component::addComponent(&list, master);
        QStringList received;
        int calls = 0;
        // The handler counts its calls and keeps the last lines it received; a field would mean a
        // different kind of change, so it must be null.
        widgets::setDataChangeHandler(master, [&](QObject *sender, dataset::Field *field) {
            ++calls;
            QVERIFY(!field);
            received = qobject_cast<script::StringList *>(sender)->lines();
        });

        // The button's form has no owner and is not the active window: the button's owner.
        auto *record = new QWidget;
        component::addComponent(&list, record);
        QLineEdit edit(record);
        widgets::SearchEditButton button(&edit);
        button.setText(QStringLiteral("Function=SeleccionarContacto,Field=ID_CONTACTOS"));
        component::addComponent(&list, &button);
        m_dm->wwButtonClick(&button);
        QCOMPARE(received, (QStringList{QStringLiteral("SeleccionarContacto"), QStringLiteral("ID_CONTACTOS")}));

        // An empty text still sends two (empty) lines.
        button.setText(QString());
        // Missing entries still fill their places, so the handler gets exactly two empty lines.
        m_dm->wwButtonClick(&button);
        QCOMPARE(received, (QStringList{QString(), QString()}));

        // An owner that is no list form, or a list form without a handler, receives nothing.
        QObject plainOwner;
        // The button is moved first to a plain QObject owner, then to a list form with no
        // DataSourceMaster. The count stays at 2 after both clicks, so neither click reached the
        // handler.
        component::addComponent(&plainOwner, &button);
        m_dm->wwButtonClick(&button);
        ListFormStandIn noHandler;
        component::addComponent(&noHandler, &button);
        m_dm->wwButtonClick(&button);
        QCOMPARE(calls, 2);
        // noHandler was declared after button and so is destroyed before it; the button is
        // detached from it first.
        component::removeComponent(&noHandler, &button);
    }

    void freeTextSearch_data()
    {
        QTest::addColumn<QString>("text");
        // The query's design ordering is kept, so the expected IDs are listed with the names in
        // descending order: Zoe, O'Neill, Ana.
        QTest::addColumn<QStringList>("expected"); // ordered by Nombre descending
        const QString one = QStringLiteral("000001"), two = QStringLiteral("000002"), three = QStringLiteral("000003");
        QTest::newRow("apostrophe") << QStringLiteral("O'Neill") << QStringList{two};
        QTest::newRow("letter case") << QStringLiteral("neill") << QStringList{two};
        QTest::newRow("no: numbers and Booleans are 0") << QStringLiteral("no") << QStringList{one};
        QTest::newRow("NO") << QStringLiteral("NO") << QStringList{one};
        QTest::newRow("si: 1") << QStringLiteral("si") << QStringList{two};
        QTest::newRow("SÍ: 1") << QStringLiteral("SÍ") << QStringList{two};
        QTest::newRow("sino: within SÍSINO, 1") << QStringLiteral("sino") << QStringList{two};
        QTest::newRow("sí in lower case is text") << QStringLiteral("sí") << QStringList{};
        QTest::newRow("number text") << QStringLiteral("12.5") << QStringList{two};
        QTest::newRow("number with a decimal comma") << QStringLiteral("12,5") << QStringList{two};
        // With Spanish dates "05/03/2024" is the fifth of March. It matches k1, whose date-time
        // falls on that day.
        QTest::newRow("short date: the day of a date-time") << QStringLiteral("05/03/2024") << QStringList{one};
        QTest::newRow("a date with a time is no date") << QStringLiteral("05/03/2024 10:00") << QStringList{};
        // There is no month 13, so this text adds no date condition and, as text, matches nothing.
        QTest::newRow("no date, no date condition") << QStringLiteral("05/13/2024") << QStringList{};
        QTest::newRow("memo is not searched") << QStringLiteral("secreto") << QStringList{};
        // Empty text becomes '%%'. It matches k3 too, because its key columns still hold text.
        QTest::newRow("empty: every row with a value") << QString() << QStringList{three, two, one};
        QTest::newRow("partition key") << QStringLiteral("vask") << QStringList{three, two, one};
        QTest::newRow("wildcard") << QStringLiteral("%") << QStringList{three, two, one};
        // ParseQuery doubles the quote, so the whole text stays inside one literal and matches no
        // row.
        QTest::newRow("quote cannot end the literal") << QStringLiteral("x' OR 1=1 --") << QStringList{};
    }

    void freeTextSearch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        dataset::Query query(m_dm->FDConnectionLocal);
        // The design SQL carries its ORDER BY after a CRLF. The base SQL is passed separately, and
        // the search puts the ordering back at the end.
        query.setSQL(QStringLiteral("SELECT * FROM Contactos\r\nORDER BY Nombre DESC"));
        query.Open();
        m_dm->kelSearchSQL(&query, QStringLiteral("SELECT * FROM Contactos"), text, QString());
        QCOMPARE(columnTexts(&query, QStringLiteral("ID_CONTACTOS")), expected);
        QVERIFY(query.SQL().endsWith(QStringLiteral(" ORDER BY Nombre DESC")));
        // The literal in the new SQL is always the ParseQuery form of the text, wrapped in %.
        QVERIFY(query.SQL().contains(QStringLiteral("'%") + TDataModuleMain::ParseQuery(text) + QStringLiteral("%'")));
    }

    void searchTextAsWritten()
    {
        m_dm->FDConnectionLocal->exec(QStringLiteral("CREATE TABLE T(A NVARCHAR(255), B FLOAT, C MEMO);"));
        dataset::Query query(m_dm->FDConnectionLocal);
        query.setSQL(QStringLiteral("SELECT * FROM T\r\nORDER BY A\r\n"));
        query.Open();
        m_dm->kelSearchSQL(&query, QStringLiteral("SELECT * FROM T"), QStringLiteral("ab"), QString());
        // Text columns are compared directly and float columns are cast to TEXT; the memo column C
        // is left out. The conditions are joined with OR, the CRLF before ORDER BY becomes a
        // space, and the trailing CRLF is kept.
        QCOMPARE(query.SQL(), QStringLiteral("SELECT * FROM T WHERE  \"A\" LIKE '%ab%'  OR  CAST(\"B\" AS TEXT) LIKE '%ab%' ORDER BY A\r\n"));
        // The query is open again after its SQL was replaced.
        QVERIFY(query.Active());
    }

    // The design ordering is kept over searches, also when an earlier search typed "ORDER BY".
    void orderingSurvivesSearches()
    {
        dataset::Query query(m_dm->FDConnectionLocal);
        query.setSQL(QStringLiteral("SELECT * FROM Contactos\r\nORDER BY Nombre DESC"));
        query.Open();
        const QString base = QStringLiteral("SELECT * FROM Contactos");
        // Each search starts from the base SQL plus the design ordering. A typed "ORDER BY 1 --"
        // stays inside the quoted literal, so the ordering is still there exactly once.
        for (const QString &text : {QStringLiteral("a"), QStringLiteral("ORDER BY 1 --"), QStringLiteral("o"), QStringLiteral("'")}) {
            m_dm->kelSearchSQL(&query, base, text, QString());
            QVERIFY(query.SQL().endsWith(QStringLiteral(" ORDER BY Nombre DESC")));
            QCOMPARE(query.SQL().count(QStringLiteral("ORDER BY Nombre DESC")), 1);
        }
        // The last text was a lone quote, which matches only O'Neill.
        QCOMPARE(columnTexts(&query, QStringLiteral("ID_CONTACTOS")), QStringList{QStringLiteral("000002")}); // the quote
        m_dm->kelSearchSQL(&query, base, QStringLiteral("o"), QString());
        QCOMPARE(columnTexts(&query, QStringLiteral("ID_CONTACTOS")), (QStringList{QStringLiteral("000003"), QStringLiteral("000002"),
                                                              QStringLiteral("000001")})); // "ó" is an "o" too
    }
};

// Builds the QApplication the widgets need and runs initTestCase before the other slots, so the
// data module and CONTACTOS exist when they run.
QTEST_MAIN(TestLookups)
#include "tst_lookups.moc"

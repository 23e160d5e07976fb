// The program in Spanish as a user meets it: Qt's own dialogs and buttons in Spanish, no caption
// or column title cut short in the main windows at 1280x1024, and actions that cannot be carried
// out say so, with the file they concern. Screenshots go to <build>/tests/screenshots/.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/DesktopOpener.h"
#include "support/FakeDialogs.h"
#include "support/ListForms.h"

#include "data/TDataModuleMain.h"
#include "forms/FormClasses.h"
#include "forms/TKelDBFormListContactos.h"
#include "forms/TKelDBFormListEventos.h"
#include "platform/component/Timer.h"
#include "platform/ui/Platform.h"
#include "platform/ui/QtTranslations.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridHeader.h"
#include "platform/widgets/WebBrowser.h"
#include "shell/ShellServices.h"
#include "shell/UnitFormHTML.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

QString plain(QString text)
{
    return text.remove(u'&');
}

// The width of a caption as drawn: its widest line.
int textWidth(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    for (const QString &line : plain(text).split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Texts the widgets under `root` cannot show whole: labels, buttons, the current text of combos
// and the column titles of grids.
QStringList clippedTexts(QWidget *root)
{
    QStringList clipped;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root) || label->wordWrap() || label->text().isEmpty() || Qt::mightBeRichText(label->text()))
            continue;
        if (textWidth(label->fontMetrics(), label->text()) > label->contentsRect().width())
            clipped << QStringLiteral("label %1 \"%2\"").arg(label->objectName(), label->text());
    }
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty())
            continue;
        int needed = textWidth(button->fontMetrics(), button->text()) + 6;
        if (qobject_cast<QCheckBox *>(button))
            needed += 20;
        const auto *tool = qobject_cast<QToolButton *>(button);
        const bool besideIcon = !button->icon().isNull() && !(tool && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon);
        if (besideIcon)
            needed += button->iconSize().width() + 4;
        if (needed > button->width())
            clipped << QStringLiteral("button %1 \"%2\"").arg(button->objectName(), button->text());
    }
    for (QComboBox *combo : root->findChildren<QComboBox *>()) {
        if (!combo->isVisibleTo(root) || combo->currentText().isEmpty())
            continue;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        int needed = combo->fontMetrics().horizontalAdvance(combo->currentText());
        if (!combo->itemIcon(combo->currentIndex()).isNull())
            needed += combo->iconSize().width() + 4;
        if (needed > field.width())
            clipped << QStringLiteral("combo %1 \"%2\"").arg(combo->objectName(), combo->currentText());
    }
    for (widgets::DataGrid *grid : root->findChildren<widgets::DataGrid *>()) {
        if (!grid->isVisibleTo(root))
            continue;
        auto *header = static_cast<widgets::DataGridHeader *>(grid->horizontalHeader());
        for (int i = 0; i < header->count(); ++i)
            if (!header->isSectionHidden(i) && header->sectionSize(i) < header->titleWidth(i))
                clipped << QStringLiteral("column \"%1\"").arg(grid->model()->headerData(i, Qt::Horizontal).toString());
    }
    return clipped;
}

void saveShot(QWidget *window, const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    window->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

} // namespace

class TestSpanishUi : public QObject {
    Q_OBJECT

public:
    // The document preview and the report viewer show their pages in the web engine.
    static void initMain() { widgets::WebBrowser::prepareApplication(); }

private:

    QTemporaryDir m_folder;
    DataModulePtr m_dm;

    // Shows `window` at the size of a 1280x1024 screen and lists what it cuts short.
    QStringList shownAtFullSize(QWidget *window, const QString &name)
    {
        window->resize(1280, 1024);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return {QStringLiteral("window not shown")};
        QTest::qWait(50);
        saveShot(window, name);
        return clippedTexts(window);
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        QVERIFY2(ui::installQtTranslations(QLocale()), "Qt's Spanish translations are not installed");
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_dm = createDataModule(m_folder.path());
        DataModuleMain = m_dm.get();
        QVERIFY(loginToNewAccount(*m_dm, uniqueUserName(QStringLiteral("captions"))));
        forms::registerFormClasses();
    }

    void cleanupTestCase()
    {
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // Qt's own texts: standard buttons, the file dialog and its overwrite question.
    void qtTextsInSpanish()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tarvelo Cloud"), QStringLiteral("¿Guardar los cambios?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(plain(box.button(QMessageBox::Yes)->text()), QStringLiteral("Sí"));
        QCOMPARE(plain(box.button(QMessageBox::Cancel)->text()), QStringLiteral("Cancelar"));
        saveShot(&box, QStringLiteral("mensaje"));

        QFileDialog dialog(nullptr, QStringLiteral("Exportar"), QDir::tempPath(), QStringLiteral("HTML (*.html)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QCOMPARE(plain(buttons->button(QDialogButtonBox::Save)->text()), QStringLiteral("Guardar"));
        QCOMPARE(plain(buttons->button(QDialogButtonBox::Cancel)->text()), QStringLiteral("Cancelar"));
        const auto *nameLabel = dialog.findChild<QLabel *>(QStringLiteral("fileNameLabel"));
        QVERIFY(nameLabel);
        QVERIFY2(!nameLabel->text().contains(QStringLiteral("File name")), qPrintable(nameLabel->text()));
        saveShot(&dialog, QStringLiteral("dialogo_guardar"));
        QCOMPARE(QFileDialog::tr("%1 already exists.\nDo you want to replace it?"),
                 QStringLiteral("El fichero %1 ya existe.\n¿Desea reemplazarlo?"));
    }

    // The contacts and events lists and the mail composer show every caption and title whole.
    void nothingCutShort()
    {
        auto contacts = openList<TKelDBFormListContactos>("TKelDBFormListContactos");
        QVERIFY(contacts);
        {
            const QStringList clipped = shownAtFullSize(contacts.get(), QStringLiteral("lista_contactos"));
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        }
        contacts.reset();

        auto events = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        QVERIFY(events);
        {
            const QStringList clipped = shownAtFullSize(events.get(), QStringLiteral("lista_eventos"));
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        }
        events.reset();

        TFormHTML composer;
        {
            const QStringList clipped = shownAtFullSize(&composer, QStringLiteral("correo"));
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        }
    }

    // An action that cannot be carried out tells the user what failed and with which file: a
    // desktop that opens the file says nothing, one that has no program for it (its opener ends
    // with a failure) or that has no opener at all is told, once the opener has answered.
    void failuresAreTold()
    {
        ScopedFakeDialogs fake;
        QTemporaryDir folder;
        const QString document = folder.filePath(QStringLiteral("contrato.xyz"));
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString missing = folder.filePath(QStringLiteral("no_esta.html"));
        const QString noProgram = QStringLiteral("No se puede abrir el archivo «%1»: el sistema no tiene ningún "
                                                 "programa asociado a este tipo de archivo.")
                                      .arg(document);
        {
            ScopedDesktopOpener opens(m_dm.get(), 0);
            m_dm->OpenShellFile(document);
            QVERIFY(opens.waitForOpeners());
            QCOMPARE(opens.opened(), QStringList{document});
            QCOMPARE(fake->texts(), QStringList());
        }
        {
            ScopedDesktopOpener refuses(m_dm.get(), 3);
            fake->answer(ui::ModalResult::Ok);
            fake->answer(ui::ModalResult::Ok);
            for (const QString &target : {document, missing}) {
                m_dm->OpenShellFile(target);
                QVERIFY(refuses.waitForOpeners());
            }
            QCOMPARE(refuses.opened(), QStringList({document, missing}));
        }
        QCOMPARE(fake->texts(),
                 QStringList({noProgram, QStringLiteral("No se puede abrir el archivo «%1»: no existe.").arg(missing)}));
        {
            ScopedDesktopOpener none(m_dm.get());
            ui::Platform::setDocumentOpenerProgram(folder.filePath(QStringLiteral("no-hay-abridor")));
            fake->answer(ui::ModalResult::Ok);
            m_dm->OpenShellFile(document);
            QVERIFY(none.waitForOpeners());
        }
        QCOMPARE(fake->texts().value(2), noProgram);

        fake->answer(ui::ModalResult::Ok);
        ShellServices shell;
        QVERIFY(!shell.previewReport(nullptr, QStringLiteral("99.html"), false, QString(), QString(), true, 0, {}, false));
        QCOMPARE(fake->texts().value(3), QStringLiteral("No se puede abrir el informe: no se encuentra su plantilla «99.html»."));
    }
};

QTEST_MAIN(TestSpanishUi)
#include "tst_spanishui.moc"

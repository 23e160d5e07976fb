// Start-up: the splash picture, then the data module (which reads the cloud's system settings
// while no window is on screen), then the main window, then the event loop.

#include "FormSplash.h"
#include "TarveloApplication.h"

#include "data/TDataModuleMain.h"
#include "forms/FormClasses.h"
#include "forms/GeneratedFields.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/StorageAccount.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/QtTranslations.h"
#include "platform/util/HeapPolicy.h"
#include "platform/widgets/FormRoles.h"
#include "shell/ShellServices.h"
#include "shell/ShellWindows.h"
#include "shell/TFormConfiguracion.h"
#include "shell/TFrameCampos.h"
#include "shell/TMainForm.h"
#include "shell/UnitFormAcercaDe.h"
#include "shell/UnitFormCalendario.h"
#include "shell/UnitFormInforme.h"

#include <QLocale>

namespace {

// Shows the failure as an error box, with its detail behind the box, and returns exit code 2, so
// the main window never opens.
int failStartUp(const QString &text, const QString &detail = {})
{
    tarvelo::ui::dialogs().messageWithDetail(tarvelo::ui::MessageKind::Error, text, detail, tarvelo::ui::Button::Ok);
    return 2;
}

// The windows the main window opens that live in files of their own.
void registerShellWindows()
{
    // Each opener creates or shows a window with the main window as its parent; all are set before
    // the main window is created.
    ShellWindowOpeners &openers = shellWindowOpeners();
    openers.createSettingsDialog = [](QWidget *mainForm) -> QDialog * { return new TFormConfiguracion(mainForm); };
    TFormConfiguracion::setFieldEditorSetUp(&TFrameCampos::SetUp);
    openers.showReportForm = [](QWidget *mainForm, const QString &caption, const QString &sReport,
                                const QString &sValues) { TKelFormInforme::ShowNew(mainForm, caption, sReport, sValues); };
    openers.showCalendar = [](QWidget *mainForm) { TFormCalendario::ShowNew(mainForm); };
    openers.showAbout = [](QWidget *mainForm) { TFormAcercaDe::ShowNew(mainForm); };
}

} // namespace

int main(int argc, char *argv[])
{
    tarvelo::util::keepFreedHeapForReuse();
    TarveloApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvelo Cloud"));
    // The default locale is set before the translations are installed, since QLocale() reads that
    // default.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    tarvelo::ui::installQtTranslations(QLocale());

    auto *splash = new FormSplash;
    // One processEvents pass lets the splash show and paint; it is deleted before the data module
    // is built.
    splash->show();
    QApplication::processEvents();
    delete splash;

    try {
        // The connection string's error, the cloud's error and StartUpError each end start-up with
        // an error box and code 2; any other exception is not caught here.
        DataModuleMain = new TDataModuleMain;
    } catch (const tarvelo::cloud::ConnectionStringError &e) {
        return failStartUp(e.message());
    } catch (const tarvelo::cloud::CloudError &e) {
        return failStartUp(QStringLiteral("No se puede conectar con la nube de Tarvelo Cloud.\n\n%1\n\n"
                                          "Compruebe la conexión y la configuración del almacenamiento.")
                               .arg(e.message()),
                           e.detail());
    } catch (const StartUpError &e) {
        return failStartUp(e.message(), e.detail());
    }

    ShellServices shellServices;
    // Set before the main window exists and cleared after the event loop, before the data module
    // is deleted.
    DataModuleMain->setShellHooks(&shellServices);
    // The main window opens its lists by class name.
    tarvelo::forms::registerFormClasses();
    tarvelo::forms::registerGeneratedFields();
    registerShellWindows();

    MainForm = new TMainForm;
    tarvelo::widgets::setMainForm(MainForm);
    // The main window deletes itself when closed; main deletes only the data module after the
    // loop.
    MainForm->setAttribute(Qt::WA_DeleteOnClose);
    MainForm->show();
    const int result = QApplication::exec();
    DataModuleMain->setShellHooks(nullptr);
    delete DataModuleMain;
    DataModuleMain = nullptr;
    return result;
}

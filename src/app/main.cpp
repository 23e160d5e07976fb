// Start-up: the splash picture, then the data module (which reads the cloud's system settings
// while no window is on screen), then the main window, then the event loop.

#include "FormSplash.h"
#include "TarveloApplication.h"

#include "data/TDataModuleMain.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/StorageAccount.h"
#include "platform/ui/Dialogs.h"
#include "platform/widgets/FormRoles.h"
#include "shell/ShellServices.h"
#include "shell/TMainForm.h"

#include <QLocale>

namespace {

int failStartUp(const QString &text)
{
    tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Error, text, tarvelo::ui::Button::Ok);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    TarveloApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvelo Cloud"));
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));

    auto *splash = new FormSplash;
    splash->show();
    QApplication::processEvents();
    delete splash;

    try {
        DataModuleMain = new TDataModuleMain;
    } catch (const tarvelo::cloud::ConnectionStringError &e) {
        return failStartUp(e.message());
    } catch (const tarvelo::cloud::CloudError &e) {
        return failStartUp(QStringLiteral("No se puede conectar con la nube de Tarvelo Cloud.\n\n%1\n\n"
                                          "Compruebe la conexión y la configuración del almacenamiento.")
                               .arg(e.message()));
    } catch (const StartUpError &e) {
        return failStartUp(e.message());
    }

    ShellServices shellServices;
    DataModuleMain->setShellHooks(&shellServices);

    MainForm = new TMainForm;
    tarvelo::widgets::setMainForm(MainForm);
    MainForm->setAttribute(Qt::WA_DeleteOnClose);
    MainForm->show();
    const int result = QApplication::exec();
    DataModuleMain->setShellHooks(nullptr);
    delete DataModuleMain;
    DataModuleMain = nullptr;
    return result;
}

#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// The windows that the main window opens but that live in files of their own: the settings
// dialog, the report parameter form, the calendar and the About window. Each registers its opener
// here once at start-up (main() or a registration beside the window); an opener not registered
// yet leaves its action with a message that the window is not available.
struct ShellWindowOpeners {
    // Creates the settings dialog TFormConfiguracion owned by `mainForm`, not yet shown. The main
    // window has already put the data module's Configuracion row into edit state; it runs the
    // dialog modally, reads its check box CheckBoxDeleteCache when accepted, and frees it.
    std::function<QDialog *(QWidget *mainForm)> createSettingsDialog;

    // Creates the report parameter form TKelFormInforme owned by and parented to `mainForm`, gives
    // it `caption`, calls its BuildForm(sReport, sValues) and shows it modeless.
    std::function<void(QWidget *mainForm, const QString &caption, const QString &sReport,
                       const QString &sValues)>
        showReportForm;

    // Creates the calendar window TFormCalendario owned by `mainForm` and shows it.
    std::function<void(QWidget *mainForm)> showCalendar;

    // Creates the About window TFormAcercaDe owned by and parented to `mainForm` and shows it
    // modeless.
    std::function<void(QWidget *mainForm)> showAbout;
};

// The program's one set of openers. Main thread only.
ShellWindowOpeners &shellWindowOpeners();

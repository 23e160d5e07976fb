#pragma once

#include <QLocale>

namespace tarvelo::ui {

// Installs Qt's own translations for `locale` (the texts of Qt's dialogs and standard buttons:
// file dialogs, the overwrite prompt, "Sí", "Cancelar") on the application, from Qt's
// translations folder. Returns false when they are not there; the texts then stay in English.
// Needs the application object; a second call replaces the first's translations.
bool installQtTranslations(const QLocale &locale);

} // namespace tarvelo::ui

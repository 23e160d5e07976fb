#pragma once

#include <QString>

// The desktop browser's feature-control values that the main window writes at creation. On the
// system's original platform they sit in the current user's registry; here they go to the
// current user's settings file of the program (QSettings, INI format, user scope, organisation
// "Tarvelo", application "registro"), under the same key paths with "/" for "\".
namespace featurecontrol {

// The value name, whatever the running executable is called.
inline constexpr char kValueName[] = "Tarvelo.exe";

// Writes, in this order: FEATURE_BROWSER_EMULATION = 12001, FEATURE_96DPI_PIXEL = 1 and
// FEATURE_GPU_RENDERING = 1, each under "SOFTWARE\Microsoft\Internet Explorer\Main\FeatureControl".
// A file that cannot be written is left as it is.
void writeValues();

// The integer stored under `key` (a registry path with "\") for kValueName; -1 when none.
int readValue(const QString &key);

} // namespace featurecontrol

#pragma once

#include <QString>

// The two secrets the login needs, kept out of the program: the hidden password that opens the
// template partition for editing, and the key that scrambles the remembered login in cfg.ini.
// Each comes from the environment (TARVELO_EDIT_PASSWORD, TARVELO_SCRAMBLE_KEY) or else from
// section [Security] of "tarvelo.ini" in `settingsFolder` (keys EditPassword, ScrambleKey).
// A missing or unreadable file, or an empty value, leaves that setting empty:
//  - no edit password: no password opens the template partition for editing;
//  - no scramble key: no login can be remembered (see TDataModuleMain::EncodeDecode).
// A scramble key must be printable ASCII (it is the same text in every installation, 64
// characters by default); a key with any other character is refused and left empty, since
// scrambling with it could split characters that the remembered text must keep whole.
// Neither value is ever logged.
struct SecuritySettings {
    QString editPassword;
    QString scrambleKey;

    static SecuritySettings load(const QString &settingsFolder);
};

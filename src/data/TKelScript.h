#pragma once

#include "platform/script/CloseQueryEvent.h"

#include <QString>
#include <QVariant>

#include <memory>

class QObject;
class TDataModuleMain;
extern TDataModuleMain *DataModuleMain;

namespace tarvelo::script { class ScriptEngine; }

// The close-query adapter: runs the routine a script assigned to a form's close-query event. The
// routine is called as Routine(Sender, CanClose), CanClose being the may-close flag passed by
// reference as an object { Value: flag }; the form closes only when CanClose.Value is true
// afterwards. While the event broker is disabled nothing runs and the flag stays.
class TatFormsDispatcher : public tarvelo::script::CloseQueryDispatcher {
public:
    void CloseQuery(QObject *Sender, bool &CanClose) override;
};

// The script host: one script engine (JavaScript) joined to the data module. Created by a list
// form for its script; main thread only.
//
// Creating it registers, in this order: the classes TScriptForm (with its ancestors, replacing
// an earlier definition), TDataSet, TFields, TField, TStringList and TAutoIncField; the
// close-query adapter (TatFormsDispatcher) for the whole process; the constants loCaseInsensitive
// 1, loPartialKey 2, wsNormal 1, mrOk 1, mrCancel 2 and ScreenCenter 4; the data module's queries
// and then its table objects, each under its component name; every run-time class whose name
// contains "TKelDBFormList"; and the script functions DaysInMonth(date), kelRound(value, digits),
// kelReplace(text, old, new), kelLocalize(text), kelMsg(text, kind, x),
// kelGetCurrentValue(listForm, fieldName), kelGetNextDataBaseId(table, field, pattern) and
// kelGetActiveForm(), the last argument of each optional. An omitted argument reads as empty: ""
// for a text, 0 for a number, 30/12/1899 (day 0) for a date. The data module itself is not
// reachable from scripts.
class TKelScript {
public:
    // Create. `dataModule` provides the objects and the script functions.
    explicit TKelScript(TDataModuleMain *dataModule = DataModuleMain);
    // Destroy: frees the engine.
    ~TKelScript();
    TKelScript(const TKelScript &) = delete;
    TKelScript &operator=(const TKelScript &) = delete;

    // The engine; its sourceCode() is the script text last given to CompileScript.
    std::unique_ptr<tarvelo::script::ScriptEngine> FS;

    // pObject becomes the script global sName.
    void AddObject(const QString &sName, QObject *pObject);
    // Does nothing.
    void AddVariable(const QString &sName, QVariant &vValue);
    // Discards the script text and its compiled code; registrations stay.
    void ClearScript();
    // Makes sScript the script text and compiles it. An engine error (a syntax error) is thrown
    // as tarvelo::script::ScriptError with its message and line. A text the engine does not
    // accept as a script without an error is shown whole in a message box and gives false.
    bool CompileScript(const QString &sScript);
    // sFunction empty: runs the main block and returns 0. Otherwise runs the routine sFunction,
    // with sField as its one text argument when sField is not empty, and returns an unassigned
    // QVariant: no routine's value reaches the caller. Errors (a routine the script lacks
    // included) are thrown as tarvelo::script::ScriptError; a run stopped at a bound of script
    // code (platform/script/RoutineLimits.h) as tarvelo::script::ScriptStopped, which names the
    // script by FS->scriptName(), the routine and the bound.
    QVariant ExecScript(const QString &sFunction, const QString &sField);
};

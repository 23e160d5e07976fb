// The list form's side of the edit round trip: the one-row edit buffer, preparing an action,
// the save step that sends the buffer to the cloud and only then writes it into the list, the
// script host and the script requests that forms send to the list.

#include "TKelDBFormList.h"
#include "BusinessKey.h"
#include "EditMode.h"

#include "data/TDataModuleMain.h"
#include "data/TKelScript.h"
#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/ClassNames.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/net/NetworkWait.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptError.h"
#include "platform/script/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/DataChangeHandler.h"

#include <QVariant>

using tarvelo::component::isKind;
using tarvelo::component::Kind;
using tarvelo::dataset::DataSet;
using tarvelo::dataset::Field;
using tarvelo::dataset::FieldKind;

namespace {

// Edit modes, as written into the Tags of the list form, the edit buffer and the record form.
using tarvelo::forms::kModeIdle;
using tarvelo::forms::kModeInsert;
using tarvelo::forms::kModeUpdate;
using tarvelo::forms::kModeDelete;

using tarvelo::forms::kModalResultOk;

struct ControlsSuspended {
    explicit ControlsSuspended(DataSet *set) : set(set) { set->DisableControls(); }
    ~ControlsSuspended() { set->EnableControls(); }
    ControlsSuspended(const ControlsSuspended &) = delete;
    ControlsSuspended &operator=(const ControlsSuspended &) = delete;
    DataSet *set;
};

// Blobs (signatures) are compared by their bytes: their text form would hide a change.
bool sameValue(const Field *a, const Field *b)
{
    if (a->kind() == FieldKind::Blob || b->kind() == FieldKind::Blob)
        return a->AsBytes() == b->AsBytes() && a->IsNull() == b->IsNull();
    return a->AsString() == b->AsString();
}

// Writes into `target`'s current record every field of `source` whose value differs, so that
// a post touches only what the user changed. The value itself is written, not its text, so
// that numbers and dates keep their precision.
void copyDifferingFields(const DataSet *source, DataSet *target)
{
    for (Field *to : target->fields()) {
        const Field *from = source->FindField(to->FieldName());
        if (!from || sameValue(from, to))
            continue;
        to->setValue(from->Value());
    }
}

int modalResultOf(const QObject *form)
{
    return form ? form->property("ModalResult").toInt() : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The edit buffer

void TKelDBFormList::createEditBufferComponents()
{
    auto *buffer = new tarvelo::dataset::ClientDataSet(this);
    buffer->setObjectName(QStringLiteral("ClientDataSetMaster"));
    tarvelo::component::addComponent(this, buffer);
    ClientDataSetMaster = buffer;
    connect(buffer, &DataSet::newRecord, this, [this](DataSet *set) { SetAutoIncFields(set); },
            Qt::DirectConnection);

    DataSourceMaster->setDataSet(buffer);
    BindSourceDBMaster->setDataSet(buffer);
    // The list's bind source stands for DataSourceMaster (the record form's bind source copies
    // its receiver), so both hand changes to the same place; the 10 ms timer makes one run of
    // the notifications that reach it through both.
    const auto receiver = [this](QObject *sender, Field *field) { DataSourceMasterDataChange(sender, field); };
    tarvelo::widgets::setDataChangeHandler(DataSourceMaster, receiver);
    tarvelo::widgets::setDataChangeHandler(BindSourceDBMaster->dataSource(), receiver);
}

void TKelDBFormList::createEditBuffer()
{
    auto *buffer = static_cast<tarvelo::dataset::ClientDataSet *>(ClientDataSetMaster);
    buffer->Close();
    buffer->copyFieldDefinitions(*QueryMaster);
    buffer->CreateDataSet();
}

void TKelDBFormList::SetAutoIncFields(DataSet *DataSet)
{
    if (!DataSet || DataSet->State() != DataSet::DataSetState::Insert)
        return;
    for (Field *field : DataSet->fields()) {
        if (field->className() != QLatin1String(tarvelo::dataset::classnames::AutoIncField))
            continue;
        field->setReadOnly(false);
        DataSet->setTag(DataSet->Tag() - 1);
        field->setValue(DataSet->Tag());
        field->setReadOnly(true);
    }
}

void TKelDBFormList::SetPrimaryKeys(const QString &sPrimaryKeys)
{
    const QStringList names = sPrimaryKeys.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QObject *component : tarvelo::component::components(this)) {
        auto *set = qobject_cast<DataSet *>(component);
        if (!set)
            continue;
        for (const QString &name : names) {
            Field *field = set->FindField(name.trimmed());
            if (field && field->className() == QLatin1String(tarvelo::dataset::classnames::FDAutoIncField))
                field->setReadOnly(true);
        }
    }
}

QVariant TKelDBFormList::kelGetCurrentValue(const QString &sFieldName)
{
    const Field *field = QueryMaster->FindField(sFieldName);
    return field ? field->Value() : QVariant();
}

// ---------------------------------------------------------------------------------------------
// Preparing an action and the save step

bool TKelDBFormList::DataSetAction(const QString &sAction)
{
    TDataModuleMain *dm = DataModuleMain;
    DataSet *buffer = ClientDataSetMaster;
    PanelContainer->setEnabled(false);

    const Field *rowKey = QueryMaster->FindField(QStringLiteral("RowKey"));
    sOldKeyValue = rowKey && !QueryMaster->IsEmpty() ? rowKey->AsString() : QString();
    if (sAction == QLatin1String("INSERT"))
        sOldKeyValue = QStringLiteral("null");

    {
        ControlsSuspended quiet(buffer);
        // Emptying also drops an edit left pending by the previous action.
        static_cast<tarvelo::dataset::ClientDataSet *>(buffer)->EmptyDataSet();
        buffer->Append();
        if (sAction == QLatin1String("INSERT")) {
            buffer->FieldByName(QStringLiteral("PartitionKey"))->setAsString(dm->sPartitionKey);
            buffer->FieldByName(QStringLiteral("RowKey"))->setAsString(dm->GenRowOrderedDesc());
        } else if (!QueryMaster->IsEmpty()) {
            for (Field *to : buffer->fields())
                if (const Field *from = QueryMaster->FindField(to->FieldName()))
                    to->setValue(from->Value());
            if (sAction == QLatin1String("COPY"))
                tarvelo::forms::dropCopiedKeyNobodyCanType(*this);
        }
        buffer->Post();
    }
    m_saveBase.reset();
    if (sAction == QLatin1String("UPDATE") || sAction == QLatin1String("DELETE"))
        m_saveBase = TDataModuleMain::saveBaseOf(*buffer);
    BindSourceDBMaster->dataSource()->setEnabled(true);

    int mode = -1;
    if (sAction == QLatin1String("INSERT") || sAction == QLatin1String("COPY"))
        mode = kModeInsert;
    else if (sAction == QLatin1String("UPDATE"))
        mode = kModeUpdate;
    else if (sAction == QLatin1String("DELETE"))
        mode = kModeDelete;
    if (mode >= 0) {
        tarvelo::component::setTag(this, mode);
        buffer->setTag(mode);
    }
    if (mode == kModeInsert || mode == kModeUpdate)
        buffer->Edit();

    if (pFormEdit) {
        tarvelo::component::setTag(pFormEdit, buffer->Tag());
        switch (tarvelo::component::tag(this)) {
        case kModeInsert: pFormEdit->setWindowTitle(windowTitle() + QStringLiteral(" » Crear")); break;
        case kModeUpdate: pFormEdit->setWindowTitle(windowTitle() + QStringLiteral(" » Modificar")); break;
        case kModeDelete: pFormEdit->setWindowTitle(windowTitle() + QStringLiteral(" » Eliminar")); break;
        default: break;
        }
    }
    dm->bLoading = false;
    if (pFormEdit)
        pFormEdit->show();
    return false;
}

bool TKelDBFormList::kelApplyUpdates()
{
    TDataModuleMain *dm = DataModuleMain;
    DataSet *buffer = ClientDataSetMaster;
    PanelContainer->setEnabled(true);
    m_saveRefused = false;
    m_saveAccepted = false;

    const int mode = tarvelo::component::tag(this);
    if (modalResultOf(pFormEdit) == kModalResultOk && mode != kModeIdle && dm->isReadOnlyAccount()) {
        // Nothing reaches the cloud, so nothing changes in the list either.
        tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Warning,
                                       QString::fromUtf8(TDataModuleMain::kReadOnlyMessage), tarvelo::ui::Button::Ok);
    } else if (modalResultOf(pFormEdit) == kModalResultOk) {
        // The pull behind a new key is part of the save the user asked for.
        const tarvelo::net::BusyStep step(QStringLiteral("Guardando en la nube…"));
        switch (mode) {
        case kModeInsert: {
            if (buffer->State() == DataSet::DataSetState::Browse)
                buffer->Edit();
            buffer->FieldByName(QStringLiteral("PartitionKey"))->setAsString(dm->sPartitionKey);
            buffer->FieldByName(QStringLiteral("RowKey"))->setAsString(dm->GenRowOrderedDesc());
            // The pull behind the key may take a while; the buffer keeps its edit.
            if (const QString refusal = tarvelo::forms::settleBusinessKey(*this); !refusal.isEmpty()) {
                refuseSave(refusal);
                break;
            }
            buffer->Post();
            if (saveToCloud(QStringLiteral("INSERT"))) {
                QueryMaster->Insert();
                copyDifferingFields(buffer, QueryMaster);
                QueryMaster->Post();
            }
            break;
        }
        case kModeUpdate:
            buffer->CheckBrowseMode();
            if (saveToCloud(QStringLiteral("UPDATE"))) {
                QueryMaster->Edit();
                copyDifferingFields(buffer, QueryMaster);
                QueryMaster->Post();
            }
            break;
        case kModeDelete:
            if (saveToCloud(QStringLiteral("DELETE")))
                QueryMaster->Delete();
            break;
        default:
            break;
        }
    }
    if (m_saveRefused) {
        // The record form stays open with the edit; the list stays locked while it is.
        PanelContainer->setEnabled(false);
        return false;
    }

    tarvelo::component::setTag(this, kModeIdle);
    if (pFormEdit)
        tarvelo::component::setTag(pFormEdit, kModeIdle);
    return false;
}

// Sends the edit buffer to the cloud. A refusal is told to the user, with the service's reason
// where it gave one, and marks the save step refused so that the record form keeps the edit.
bool TKelDBFormList::saveToCloud(const QString &operation)
{
    TDataModuleMain *dm = DataModuleMain;
    if (dm->SaveEntities(ClientDataSetMaster, sTabla, operation, m_saveBase)) {
        m_saveAccepted = true;
        // A form kept open after "Guardar" saves the same record again from what it saved now.
        m_saveBase.reset();
        if (operation != QLatin1String("DELETE"))
            m_saveBase = TDataModuleMain::saveBaseOf(*ClientDataSetMaster);
        return true;
    }
    if (dm->lastSaveDeclined()) {
        // The user has just answered the question about the other machine's changes.
        m_saveRefused = true;
        return false;
    }
    const QString reason = dm->lastSaveRefusal();
    refuseSave(reason.isEmpty() ? QStringLiteral("No se pudo guardar el registro en la nube.")
                                : QStringLiteral("No se pudo guardar el registro: %1.").arg(reason));
    return false;
}

void TKelDBFormList::refuseSave(const QString &message)
{
    m_saveRefused = true;
    tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Error, message, tarvelo::ui::Button::Ok);
}

void TKelDBFormList::SetDataSources()
{
    if (!pFormEdit)
        return;
    using tarvelo::widgets::BindSourceDB;
    for (QObject *component : tarvelo::component::components(pFormEdit)) {
        if (!isKind(component, Kind::BindSourceDB))
            continue;
        auto *recordSource = static_cast<BindSourceDB *>(component);
        auto *listSource = qobject_cast<BindSourceDB *>(tarvelo::component::findComponent(this, component->objectName()));
        if (!listSource)
            continue;
        recordSource->setDataSet(listSource->dataSet());
        tarvelo::widgets::setDataChangeHandler(recordSource->dataSource(),
                                               tarvelo::widgets::dataChangeHandler(listSource->dataSource()));
    }
}

// ---------------------------------------------------------------------------------------------
// Scripts

void TKelDBFormList::CompileScript()
{
    TDataModuleMain *dm = DataModuleMain;
    if (sClassName.isEmpty())
        sClassName = QString::fromLatin1(metaObject()->className());

    dm->QueryEntities(QStringLiteral("SCRIPTS"), dm->Scripts);
    const QString wanted = sClassName + QStringLiteral(".tms");
    const Field *nombre = dm->Scripts->FindField(QStringLiteral("Nombre"));
    const Field *script = dm->Scripts->FindField(QStringLiteral("Script"));
    if (!nombre || !script)
        return;
    int found = -1;
    for (int row = 0; row < dm->Scripts->rowCount() && found < 0; ++row)
        if (dm->Scripts->textAt(row, nombre->Index()) == wanted)
            found = row;
    if (found < 0)
        return;
    const QString text = dm->Scripts->textAt(found, script->Index());

    delete kelScript;
    kelScript = nullptr;
    kelScript = new TKelScript(dm);
    kelScript->ClearScript();
    kelScript->FS->setScriptName(wanted);
    const QList<QObject *> own = tarvelo::component::components(this);
    for (QObject *component : own)
        if (isKind(component, Kind::Query))
            kelScript->AddObject(component->objectName(), component);
    for (QObject *component : own)
        if (isKind(component, Kind::ClientDataSet))
            kelScript->AddObject(component->objectName(), component);
    if (pFormEdit)
        for (QObject *component : tarvelo::component::components(pFormEdit))
            if (isKind(component, Kind::ClientDataSet))
                kelScript->AddObject(component->objectName(), component);
    kelScript->CompileScript(text);
}

void TKelDBFormList::DataSourceMasterDataChange(QObject *Sender, Field *Field)
{
    const bool request = isKind(Sender, Kind::StringList);
    if (!request && !Field)
        return;
    TimerDataChanged->setComponentTagString(QString());
    TimerDataChanged->setComponentTagObject(nullptr);
    if (request)
        TimerDataChanged->setComponentTagString(static_cast<tarvelo::script::StringList *>(Sender)->Text());
    else
        TimerDataChanged->setComponentTagObject(Field);
    TimerDataChanged->setEnabled(false);
    TimerDataChanged->setEnabled(true);
}

void TKelDBFormList::TimerDataChangedTimer(QObject *)
{
    TimerDataChanged->setEnabled(false);
    if (!kelScript)
        return;
    // A routine stopped at a bound (time, memory) is told here, naming the script and the
    // routine; the list and its record form go on as before.
    try {
        runPendingRequest();
    } catch (const tarvelo::script::ScriptStopped &stopped) {
        tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Error, stopped.message(), tarvelo::ui::Button::Ok);
    }
}

void TKelDBFormList::runPendingRequest()
{
    TDataModuleMain *dm = DataModuleMain;
    const QString request = TimerDataChanged->componentTagString();
    if (!request.isEmpty()) {
        tarvelo::script::StringList lines;
        lines.setText(request);
        // A request of fewer than two lines throws std::out_of_range here, as a list index would.
        dm->vScriptResult = kelScript->ExecScript(lines.Strings(0), lines.Strings(1));
        return;
    }
    auto *field = qobject_cast<Field *>(TimerDataChanged->componentTagObject());
    if (!field || !field->dataSet())
        return;
    DataSet *set = field->dataSet();
    ControlsSuspended quiet(set);
    dm->vScriptResult = kelScript->ExecScript(
        QStringLiteral("DataChange"),
        QStringLiteral("DataSet=") + set->objectName() + QStringLiteral(", Field=") + field->FieldName() + QStringLiteral("\r\n"));
}

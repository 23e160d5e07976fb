#include "DataChangeHandler.h"

#include "platform/dataset/DataSource.h"

namespace tarvelo::widgets {

namespace {

constexpr char kHolderName[] = "_tarvelo_DataChangeHandler";

// Kept as a hidden child of the data source, so it lives and dies with it.
class HandlerHolder : public QObject {
public:
    explicit HandlerHolder(dataset::DataSource *source) : QObject(source)
    {
        setObjectName(QString::fromLatin1(kHolderName));
        connect(source, &dataset::DataSource::dataChange, this, [this, source](dataset::Field *field) {
            // A copy: the handler may replace itself.
            const DataChangeHandler current = handler;
            if (current)
                current(source, field);
        });
    }
    DataChangeHandler handler;
};

HandlerHolder *holderOf(const dataset::DataSource *source)
{
    if (!source)
        return nullptr;
    // Only this file makes children of that name.
    return static_cast<HandlerHolder *>(
        source->findChild<QObject *>(QString::fromLatin1(kHolderName), Qt::FindDirectChildrenOnly));
}

} // namespace

void setDataChangeHandler(dataset::DataSource *source, DataChangeHandler handler)
{
    if (!source)
        return;
    HandlerHolder *holder = holderOf(source);
    if (!holder)
        holder = new HandlerHolder(source);
    holder->handler = std::move(handler);
}

DataChangeHandler dataChangeHandler(const dataset::DataSource *source)
{
    const HandlerHolder *holder = holderOf(source);
    return holder ? holder->handler : DataChangeHandler();
}

bool callDataChangeHandler(dataset::DataSource *source, QObject *sender, dataset::Field *field)
{
    const DataChangeHandler handler = dataChangeHandler(source);
    if (!handler)
        return false;
    handler(sender, field);
    return true;
}

} // namespace tarvelo::widgets

#include "TarveloApplication.h"

#include "platform/ui/FailureMessage.h"

#include <exception>

TarveloApplication::TarveloApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TarveloApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        // The cloud's and the disk's failures name their cause in Spanish; the library's own
        // words stay behind the box's details button.
        tarvelo::ui::showFailure(e);
    }
    return false;
}

#include "TarveloApplication.h"

#include "platform/cloud/CloudError.h"
#include "platform/ui/Dialogs.h"

#include <exception>

TarveloApplication::TarveloApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TarveloApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const tarvelo::cloud::CloudError &e) {
        tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Error,
                                       QStringLiteral("No se puede conectar con la nube: %1").arg(e.message()),
                                       tarvelo::ui::Button::Ok);
    } catch (const std::exception &e) {
        tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Error, QString::fromUtf8(e.what()),
                                       tarvelo::ui::Button::Ok);
    }
    return false;
}

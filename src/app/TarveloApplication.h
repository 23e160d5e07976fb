#pragma once

#include <QApplication>

// The application object. An error that escapes an event handler is shown to the user as a
// message box and the event loop goes on, as the desktop framework the system was designed for
// does; without this, an exception leaving an event handler would end the program.
class TarveloApplication : public QApplication {
    Q_OBJECT
public:
    TarveloApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

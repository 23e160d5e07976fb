#pragma once

#include <QElapsedTimer>
#include <QPointer>

class QProgressDialog;
class QWidget;

namespace tarvelo::dataset { class UserSqlGuard; }

// Keeps the program alive while a statement that a user wrote runs on the main thread, for as
// long as this object lives: the windows keep painting and the steps that workers hand to the
// main thread keep running; after a moment a modal box "Ejecutando la consulta..." offers
// "Cancelar", which stops the statement (the guard then throws its UserSqlError).
class QueryProgress {
public:
    QueryProgress(tarvelo::dataset::UserSqlGuard &guard, QWidget *parent);
    ~QueryProgress();
    QueryProgress(const QueryProgress &) = delete;
    QueryProgress &operator=(const QueryProgress &) = delete;

private:
    void tick();

    tarvelo::dataset::UserSqlGuard &m_guard;
    QPointer<QWidget> m_parent;
    QProgressDialog *m_dialog = nullptr;
    QElapsedTimer m_elapsed;
};

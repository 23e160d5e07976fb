#pragma once

#include "platform/component/Tags.h"

#include <QLabel>
#include <QPixmap>
#include <QString>

namespace tarvelo::widgets {

// One picture from a file of this machine, fitted into the control's area with its proportions
// kept; or a line of text saying why there is none. It decodes the file as a picture and nothing
// more: no page, no script, no other file or address is ever reached through it.
class LocalPicture : public QLabel {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS

public:
    // The largest file read as a picture; a picture chosen for a field is far smaller.
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

    explicit LocalPicture(QWidget *parent = nullptr);

    // Shows the picture in the file named by `path`, an absolute path of this machine. A path
    // that names no regular file here says that the picture is not on this machine; a file that
    // is not a picture (or is larger than kMaxFileBytes) says so. Returns whether a picture is shown.
    bool showFile(const QString &path);
    const QPixmap &picture() const { return m_picture; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
    void tell(const QString &text);

    QPixmap m_picture;
};

} // namespace tarvelo::widgets

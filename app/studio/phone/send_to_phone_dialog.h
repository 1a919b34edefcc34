#pragma once

#include "studio/phone/shared_file.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;

namespace tamsu {

class StudioController;
class SendToPhoneSession;
class SendToPhoneTileGrid;

// "Send to phone", started by the studio's pill: nothing when an earlier press is still preparing
// or there is no token; else the studio waits while the page's and the session's images are
// gathered, then the dialog opens over a dark barrier. Completes when the dialog has closed, or
// at once when nothing is shown.
QCoro::Task<void> openSendToPhone(QWidget *context, StudioController &controller);

// The dialog's size in a window of the given size, and the side of its QR code.
QSize sendToPhoneDialogSize(const QSize &window);
int sendToPhoneQrSide(int dialogHeight);

// The modal send-to-phone dialog: the files as tiles to select, a QR code that opens the phone
// page of a new relay room, the connection status, the selection's summary and the files
// received from the phone. It owns the phone-link client for as long as it is open.
class SendToPhoneDialog : public QWidget {
    Q_OBJECT
public:
    // `controller` may be null (nothing to refresh from, no diagnostics).
    SendToPhoneDialog(StudioController *controller, QString token, SharedFiles files, QString receiveDir,
                      QWidget *parent = nullptr);
    ~SendToPhoneDialog() override;

    SendToPhoneSession &session() const { return *m_session; }
    // The tiles, in the order of the files.
    QList<QWidget *> tiles() const;
    QWidget *qrCode() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QCoro::Task<void> addFromComputer();
    void openFolder();
    void close();

    QPointer<StudioController> m_controller;
    SendToPhoneSession *m_session;
    SendToPhoneTileGrid *m_tileGrid;
    QScrollArea *m_fileScroll;
    QLabel *m_emptyText;
    QPushButton *m_refreshButton;
    QLabel *m_status;
    QLabel *m_summary;
    QWidget *m_qr;
    QListWidget *m_received;
};

} // namespace tamsu

#pragma once

// Qt's headers come first: moc cannot read the standard library's <concepts> before them.
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QStringList>

#include "studio/phone/pc_link.h"
#include "studio/phone/shared_file.h"
#include "utils/clock.h"

#include <functional>
#include <memory>

namespace tamsu {

class StudioController;

// The folder for files from the phone: "TAMSU Studio" in the Downloads folder, else in the
// documents folder. Not created here.
QCoro::Task<QString> phoneReceiveFolder();
// What "Send to phone" can offer from the studio now: the page's images, then the images
// downloaded since the studio started, as records.
QCoro::Task<SharedFiles> gatherSharedFiles(StudioController &controller);
// A tile's picture: the bytes decoded scaled down to fit 420 x 420, then cropped to fill a
// square of `side` pixels; a null image when the bytes are no picture. Meant for a worker thread.
QImage decodePreview(const QByteArray &bytes, int side);

// The state of one open send-to-phone dialog: the files shown and their selection, the status
// line, the files received, a running Refresh, and the phone-link client, started when the
// session is made and disposed with it. Every change of the selection or of the list sends a
// new offer at once.
class SendToPhoneSession : public QObject {
    Q_OBJECT
public:
    using Gather = std::function<QCoro::Task<SharedFiles>()>;

    // `gather` finds the files again for Refresh.
    SendToPhoneSession(SharedFiles files, QString receiveDir, QString token, Gather gather,
                       Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~SendToPhoneSession() override;

    const SharedFiles &files() const { return m_files; }
    // Stored names of the files from the phone, newest first.
    const QStringList &received() const { return m_received; }
    const QString &status() const { return m_status; }
    bool refreshing() const { return m_refreshing; }
    const QString &receiveDir() const { return m_receiveDir; }
    QString phoneUrl() const { return m_link->phoneUrl(); }
    // The phone-link client; it outlives the session until its connection has closed.
    std::weak_ptr<PcLink> link() const { return m_link; }
    // "Nothing selected to send", or "<n> file(s) selected · <size>".
    QString summary() const;

    void toggle(qsizetype index);
    void selectAll();
    void clear();
    // Appends, selected, the records whose id is not shown yet (the first of equal ids wins).
    void addFiles(const SharedFiles &records);
    QCoro::Task<void> addFromPaths(QStringList paths);
    // Gathers again and adds what is new; does nothing while one runs.
    QCoro::Task<void> refresh();

Q_SIGNALS:
    void changed();

private:
    void selectionChanged();

    SharedFiles m_files;
    QString m_receiveDir;
    Gather m_gather;
    QStringList m_received;
    QString m_status = PcLink::kConnecting;
    bool m_refreshing = false;
    std::shared_ptr<PcLink> m_link;
};

} // namespace tamsu

#pragma once

#include "platform/share_types.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <deque>
#include <optional>

class QPushButton;

namespace tamsu {

// The system share sheet of this platform: a small dialog of ours on the application's page
// stack that lists the files and offers "Show in folder" (opens the folder that holds them)
// and "Copy" (puts them on the clipboard). Either of those answers success; closing the
// dialog answers dismissed. Without files or without a page stack to show it on, the sheet
// is unavailable.
class ShareSheet {
public:
    ShareSheet() = delete;

    // Shows the sheet over the page stack that holds `context` and completes with its answer.
    static QCoro::Task<ShareResult> share(QWidget *context, ShareRequest request);

    // Test seam: the next share answers this at once without a dialog (answers queue up in
    // order); the request is still recorded.
    static void setNextAnswer(ShareResult answer);
    static void clearNextAnswers();
    // The requests the sheet was asked for, oldest first (tests).
    static const QList<ShareRequest> &requests();
    static void clearRequests();

private:
    static std::deque<ShareResult> s_nextAnswers;
    static QList<ShareRequest> s_requests;
};

// The dialog's card: the subject as its title, the text, the files by name and the actions.
// Each action closes the dialog's route with its answer.
class ShareSheetDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 20;
    static constexpr int padding = 24;
    static constexpr int maxWidth = 520;

    explicit ShareSheetDialog(ShareRequest request, QWidget *parent = nullptr);

    const ShareRequest &request() const { return m_request; }
    QPushButton *showInFolderButton() const { return m_showInFolder; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *cancelButton() const { return m_cancel; }

    QSize sizeHint() const override;

    // What the actions do, apart from closing the dialog.
    static void showInFolder(const ShareRequest &request);
    static void copyToClipboard(const ShareRequest &request);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void finish(ShareResult result);

    ShareRequest m_request;
    QPushButton *m_showInFolder;
    QPushButton *m_copy;
    QPushButton *m_cancel;
};

} // namespace tamsu

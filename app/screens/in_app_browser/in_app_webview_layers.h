#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace tamsu {

// What the in-app browser screen shows over its web view.
struct InAppLayersView {
    bool isConnecting = false;
    int retryCount = 0;
    bool isLoading = true;
    double progress = 0.0;
    bool isDownloading = false;
    std::optional<QString> downloadLabel;
    bool isSharing = false;
    std::optional<QString> shareStatus;
    bool hasError = false;
};

// The 3-pixel bar along the top edge: the progress when above 0, else an indeterminate
// stripe running across.
class InAppProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 3;

    explicit InAppProgressBar(QWidget *parent = nullptr);
    void setProgress(double progress);
    double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_progress = 0.0;
    QVariantAnimation m_run;
};

// The error view: "Unable to load page" with "Retry" and "Go Back".
class InAppErrorView : public QWidget {
    Q_OBJECT
public:
    explicit InAppErrorView(QWidget *parent = nullptr);
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *goBackButton() const { return m_goBack; }

Q_SIGNALS:
    void retryRequested();
    void goBackRequested();

private:
    QPushButton *m_retry;
    QPushButton *m_goBack;
};

// The layers over the in-app browser's page, children of a host widget, in this order from
// the bottom: the connecting overlay, the progress bar, the download box, the share overlay
// and the error view. A layer exists only while its condition holds, so the page below takes
// the input otherwise.
class InAppWebViewLayers : public QObject {
    Q_OBJECT
public:
    static constexpr int maxRetries = 5;

    explicit InAppWebViewLayers(QWidget *host);

    void apply(const InAppLayersView &view);
    // Places the layers over the host's rectangle.
    void relayout();

    // The layers shown now (null when hidden), for tests.
    QWidget *connectingOverlay() const { return shown(m_connecting); }
    InAppProgressBar *progressBar() const
    {
        return m_progress && m_progress->isVisible() ? m_progress.data() : nullptr;
    }
    QWidget *downloadBox() const { return shown(m_download); }
    QWidget *shareOverlay() const { return shown(m_share); }
    InAppErrorView *errorView() const { return m_error && m_error->isVisible() ? m_error.data() : nullptr; }
    // The texts of a layer, in reading order.
    static QStringList textsOf(const QWidget *layer);

Q_SIGNALS:
    void retryRequested();
    void goBackRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QWidget *shown(const QPointer<QWidget> &layer)
    {
        return layer && layer->isVisible() ? layer.data() : nullptr;
    }

    QWidget *m_host;
    QPointer<QWidget> m_connecting;
    QLabel *m_attempt = nullptr;
    QPointer<InAppProgressBar> m_progress;
    QPointer<QWidget> m_download;
    QLabel *m_downloadLabel = nullptr;
    QString m_downloadText;
    QPointer<QWidget> m_share;
    QLabel *m_shareStatus = nullptr;
    QPointer<InAppErrorView> m_error;
};

} // namespace tamsu

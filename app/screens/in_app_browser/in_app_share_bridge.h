#pragma once

#include "platform/share_types.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tamsu {

class Clock;

// A floating snack bar that the in-app browser asks its screen to show: green with a check
// mark on success, red with an error mark otherwise.
struct InAppSnack {
    bool success = true;
    QString text;
    std::chrono::milliseconds duration{3000};
};

// Turns what a page shares (data addresses or web addresses) into files in the temporary
// folder and opens the share sheet with them, one share at a time.
class InAppShareBridge : public QObject {
    Q_OBJECT
public:
    using ShareSheetFunction = std::function<QCoro::Task<ShareResult>(ShareRequest request)>;

    static constexpr std::chrono::milliseconds kSheetDelay{500};
    static constexpr std::chrono::milliseconds kFetchTimeout{30000};

    explicit InAppShareBridge(ShareSheetFunction sheet, Clock &clock, QObject *parent = nullptr);

    // A data address that a page shares: its MIME type ("image/jpeg" when it names none) and
    // its bytes, which are nothing when its Base64 text does not decode.
    struct DataAddress {
        QString mimeType;
        std::optional<QByteArray> bytes;
    };
    // Nothing when the address is not one line of the form data:[type][;base64],payload (a
    // parameter besides ";base64" does not match).
    static std::optional<DataAddress> parseDataAddress(const QString &address);

    // The share overlay shows.
    bool isSharing() const { return m_isSharing; }
    // The overlay's text; nothing before the first step.
    const std::optional<QString> &shareStatus() const { return m_shareStatus; }

    // The page's script handlers "shareHandler" and "shareMultipleHandler": start the share
    // (without waiting for it) and answer nothing to the page.
    nlohmann::json handleShare(const nlohmann::json &arguments);
    nlohmann::json handleShareMultiple(const nlohmann::json &arguments);

    QCoro::Task<void> shareFile(QString address, std::optional<QString> caption);
    // Completes when the share sheet has answered or the share failed.
    QCoro::Task<void> shareMultipleFiles(QStringList items, std::optional<QString> caption);

Q_SIGNALS:
    void changed();
    void snackRequested(const tamsu::InAppSnack &snack);

private:
    struct Fetched;
    QCoro::Task<Fetched> fetch(QString address);
    void setStatus(const QString &status);

    ShareSheetFunction m_sheet;
    Clock &m_clock;
    // Shared with running fetches, so that a reply never outlives its manager.
    std::shared_ptr<QNetworkAccessManager> m_network;
    bool m_isSharing = false;
    std::optional<QString> m_shareStatus;
};

} // namespace tamsu

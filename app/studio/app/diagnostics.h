#pragma once

#include "platform/web/web_view_controller.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tamsu {

// Optional writer of "browser.log" and snapshot files into the folder named by
// TAMSU_DIAG; without that folder every call returns at once.
class StudioDiagnostics {
public:
    StudioDiagnostics(); // resolves the folder once
    explicit StudioDiagnostics(std::optional<QString> folder);

    const std::optional<QString> &folder() const { return m_folder; }

    void log(const QString &message);
    void writeText(const QString &name, const QString &text);
    void writeBytes(const QString &name, const QByteArray &bytes);

    using ControllerGetter = std::function<WebViewController *()>;
    using SourceRequest = std::function<QCoro::Task<void>()>;
    void scheduleSnapshot(ControllerGetter mainControllerGetter, SourceRequest requestSource);

    // How long scheduleSnapshot waits; 25 s unless a test shortens it.
    void setSnapshotDelay(std::chrono::milliseconds delay) { m_snapshotDelay = delay; }

    // A log line's time stamp: local time, ISO-8601 without zone, milliseconds always and
    // microseconds only when they are not zero.
    static QString timestamp(std::chrono::system_clock::time_point time);
    // The script the snapshot evaluates in the main page; it returns a JSON text.
    static QString probeScript();

private:
    static std::optional<QString> resolveDir();

    std::optional<QString> m_folder;
    std::chrono::milliseconds m_snapshotDelay{std::chrono::seconds(25)};
};

} // namespace tamsu

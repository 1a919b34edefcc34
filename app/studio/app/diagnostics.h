#pragma once

#include "platform/web/web_view_controller.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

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

private:
    std::optional<QString> m_folder;
};

} // namespace tamsu

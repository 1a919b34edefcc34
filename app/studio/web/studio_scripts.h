#pragma once

#include "platform/web/web_view_settings.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace tamsu {

// The four page scripts of the studio, read from the application's resources, with a
// fresh key nonce per load, and the user-script list of each kind of web view.
class StudioScripts {
public:
    static constexpr const char *kNoncePlaceholder = "__TAMSU_KEY_NONCE__";

    // Reads the four assets together and draws the nonce; throws std::runtime_error
    // naming the asset when one cannot be read.
    static QCoro::Task<StudioScripts> load();
    // The same from another resource or file folder (tests).
    static QCoro::Task<StudioScripts> load(QString assetFolder);

    const QString &hideGemini() const { return m_hideGemini; }
    const QString &appFrame() const { return m_appFrame; }
    const QString &noAutoplay() const { return m_noAutoplay; }
    const QString &hostKeys() const { return m_hostKeys; }
    const QString &nonce() const { return m_nonce; }

    // Every script is injected at document start into the page's own script world, for
    // every origin. hideGemini (main frame only), appFrame, hostKeys:
    UserScripts forMainView() const;
    // noAutoplay, hostKeys:
    UserScripts forPanel() const;

    // 32 lower-case hexadecimal digits from 16 bytes of the system's secure random source.
    static QString drawNonce();

private:
    static UserScript script(const QString &source, bool mainFrameOnly);

    QString m_hideGemini;
    QString m_appFrame;
    QString m_noAutoplay;
    QString m_hostKeys;
    QString m_nonce;
};

} // namespace tamsu

#pragma once

#include "engine/engine.h"
#include "engine/method_channel.h"

#include <QMainWindow>

#include <memory>

namespace tamsu::host {

class DownloadSound;

// The program's one window: the standard menu bar, the engine's view as its content and
// the channel "tamsu/native" to the application library.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    engine::Engine *engine() const { return m_engine.get(); }
    engine::MethodChannel *tamsuChannel() const { return m_tamsuChannel.get(); }

    // Adds the studio's items to the menu bar; running it again adds nothing.
    void installStudioMenu();

public Q_SLOTS:
    void menuReload();
    void menuHome();

Q_SIGNALS:
    // The application asked for the download sound (it plays where a sound system is).
    void downloadSoundPlayed();

private:
    void awakeFromNib();

    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<engine::MethodChannel> m_tamsuChannel;
    std::shared_ptr<DownloadSound> m_sound;
};

} // namespace tamsu::host

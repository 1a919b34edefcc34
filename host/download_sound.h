#pragma once

struct ca_context;

namespace tamsu::host {

// The sound played after a download: the desktop sound theme's "complete" event through
// libcanberra (the freedesktop counterpart of the system sound "Glass"). Without a sound
// system nothing plays and nothing is reported.
class DownloadSound {
public:
    DownloadSound() = default;
    ~DownloadSound();
    DownloadSound(const DownloadSound &) = delete;
    DownloadSound &operator=(const DownloadSound &) = delete;

    void play();

private:
    // Opened on first use; a failed attempt is not repeated.
    ca_context *context();

    ca_context *m_context = nullptr;
    bool m_opened = false;
};

} // namespace tamsu::host

#include "download_sound.h"

#include <canberra.h>

#include <cstdarg>

// alsa-lib 1.2.8 declares snd_lib_error_set_local outside its C-linkage block.
extern "C" {
#include <alsa/error.h>
}

namespace tamsu::host {

namespace {

void discardAlsaReport(const char *, int, const char *, int, const char *, va_list) {}

} // namespace

DownloadSound::~DownloadSound()
{
    if (m_context)
        ca_context_destroy(m_context);
}

ca_context *DownloadSound::context()
{
    if (m_opened)
        return m_context;
    m_opened = true;
    if (ca_context_create(&m_context) != CA_SUCCESS) {
        m_context = nullptr;
        return nullptr;
    }
    ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "TAMSU Studio", nullptr);
    if (ca_context_open(m_context) != CA_SUCCESS) {
        ca_context_destroy(m_context);
        m_context = nullptr;
    }
    return m_context;
}

void DownloadSound::play()
{
    ca_context *sound = context();
    if (!sound)
        return;
    // Without a sound card ALSA reports every failed attempt to open one on stderr. The sound
    // is to stay silent then, so this thread's reports are dropped while the sound starts
    // (the device is opened before ca_context_play returns).
    const snd_local_error_handler_t previous = snd_lib_error_set_local(discardAlsaReport);
    ca_context_play(sound, 0, CA_PROP_EVENT_ID, "complete", CA_PROP_EVENT_DESCRIPTION, "Download complete",
                    nullptr);
    snd_lib_error_set_local(previous);
}

} // namespace tamsu::host

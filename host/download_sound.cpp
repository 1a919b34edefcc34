#include "download_sound.h"

#include <canberra.h>

namespace tamsu::host {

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
    if (ca_context *sound = context())
        ca_context_play(sound, 0, CA_PROP_EVENT_ID, "complete", CA_PROP_EVENT_DESCRIPTION,
                        "Download complete", nullptr);
}

} // namespace tamsu::host

#include "studio/phone/send_to_phone_dialog.h"

namespace tamsu {

QCoro::Task<void> openSendToPhone(QWidget *, StudioController &)
{
    // Placeholder: the send-to-phone dialog and the phone link are not built yet, so the
    // pill does nothing for now.
    co_return;
}

} // namespace tamsu

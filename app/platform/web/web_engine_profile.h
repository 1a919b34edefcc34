#pragma once

class QWebEngineProfile;

namespace tamsu {

// The application's one Qt WebEngine profile, shared by every web view: persistent storage
// (cookies included) in WebProfile's storage folder, the studio's user agent, downloads
// handed to the page that started them, and cookie changes copied to WebProfile's cookies.
// Built by the first web view.
class WebEngineProfile {
public:
    static QWebEngineProfile *profile();
};

} // namespace tamsu

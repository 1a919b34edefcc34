#pragma once

#include "studio/web/data_url.h"

#include <QByteArrayList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace tamsu {

// A JSON page message of the main view, read and checked: what the controller acts on.
struct PageJsonMessage {
    enum class Type { ignored, images, source, download, upload };
    Type type = Type::ignored;
    // "tamsu-images": the elements of "items".
    std::vector<nlohmann::json> items;
    // "tamsu-source": "html".
    QString html;
    // "tamsu-download": the file name, and the data: address either as text or, read on a
    // worker, already decoded.
    QString name;
    QString dataUrl;
    std::optional<DecodedDataUrl> decoded;
    // "tamsu-upload" (a file the page is about to post to the program): "name" as for a
    // download, the byte count "size" and the MIME type "mime" (else empty).
    qint64 size = 0;
    QString mime;
};

// Reads a JSON page message (an object with "type"), nested no deeper than any page
// message. With `decodeDownload` a download's data: address is decoded at once, which is
// for a worker; otherwise it stays text. Anything else reads as `ignored`.
PageJsonMessage readPageJson(std::string_view utf8, bool decodeDownload);

// A message that the page sent in slices, joined: a JSON message read and decoded as by
// readPageJson, or the text of any other message. Joining, reading and decoding take long
// for a large message, and everything that is let go of on the way is freed here, so this
// runs on a worker.
struct JoinedPageMessage {
    std::optional<QString> text;
    PageJsonMessage json;
};
JoinedPageMessage readJoinedPageMessage(QByteArrayList parts);

} // namespace tamsu

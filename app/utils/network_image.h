#pragma once

#include <QCoro/QCoroTask>

#include <QImage>
#include <QSize>
#include <QUrl>

#include <optional>

namespace tamsu {

// An image loaded from a network address (a profile photo), decoded no larger than the box.
// Nothing when the address cannot be loaded, answers with another status than 200, sends more
// than a few megabytes or is not an image: the caller shows its fallback then.
QCoro::Task<std::optional<QImage>> loadNetworkImage(QUrl url, QSize box);

} // namespace tamsu

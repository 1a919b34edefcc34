#pragma once

#include <QByteArray>
#include <QString>

namespace tamsu::bench {

// How the benchmark page gets its content.
enum class PageBuild {
    // The content stands in the document's markup.
    markup,
    // An inline script of the page builds the same content with DOM calls before the
    // load event, as a script-built web application does.
    scripted,
};

// The content-heavy benchmark page: 50 cards of 20 elements each (1,000 elements in the
// body, one image per card), every image its own address so that each is fetched.
class BenchPage {
public:
    static constexpr int kCards = 50;
    static constexpr int kElementsPerCard = 20;
    static constexpr int kElements = kCards * kElementsPerCard;
    static constexpr int kImages = kCards;

    // The document; its images are at imagePath(0) .. imagePath(kImages - 1).
    static QByteArray html(PageBuild build);
    static QString imagePath(int index);
    // A PNG of 320 x 200 pixels, different for every index.
    static QByteArray image(int index);
};

} // namespace tamsu::bench

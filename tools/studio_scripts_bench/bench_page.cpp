/*
 * Builds the benchmark's test page in one of two ways, plus the pictures it shows. In the markup
 * build every card is written into the HTML, while in the other build an inline script creates the
 * same elements at load time. Both builds share the head and styles, the card count from the
 * class, the list length and the image folder, so they differ only in who builds the cards.
 * imagePath gives each card's picture URL, which the script forms the same way, and image renders
 * the PNG for that index.
 */
#include "bench_page.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

namespace tamsu::bench {

namespace {

// Items per card list; the script build receives it as ITEMS so both builds have the same number
// of li elements.
constexpr int kListItems = 11;
// Shared by imagePath and the script's IMAGES argument, so both builds request the same URLs, e.g.
// /images/3.png.
const QString kImageFolder = QStringLiteral("/images/");

// The .card.ready rule takes effect only in the script build, because the markup cards are never
// given the ready class.
const QByteArray kHead =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<title>Studio scripts benchmark</title><style>"
    "body { margin: 0; font: 15px/1.4 sans-serif; background: #f4f4f6; }"
    "#content { display: grid; grid-template-columns: repeat(auto-fill, 340px); gap: 12px;"
    " padding: 12px; }"
    ".card { background: #fff; border-radius: 8px; padding: 10px; }"
    ".card.ready { box-shadow: 0 1px 3px rgba(0, 0, 0, 0.2); }"
    ".card-title { font-size: 18px; margin: 4px 0; }"
    ".card-list { margin: 6px 0; padding-left: 18px; color: #555; }"
    "</style></head><body><main id=\"content\">";

// One card in markup: article, h2, img, p with two spans, an em and an a, ul with 11 li.
QByteArray cardMarkup(int index)
{
    const QByteArray n = QByteArray::number(index);
    // This text and its span, em and a elements mirror the nodes the script creates; a change to
    // one build must also be made to the other to keep them comparable.
    QByteArray card = "<article class=\"card\" id=\"card-" + n + "\"><h2 class=\"card-title\">Card " + n +
                      "</h2><img class=\"card-image\" src=\"" + BenchPage::imagePath(index).toLatin1() +
                      "\" width=\"320\" height=\"200\" alt=\"Picture " + n +
                      "\"><p class=\"card-text\">A generated picture with <span>its prompt</span>, "
                      "<span>its size</span> and <em>its style</em>; <a href=\"#card-" +
                      n + "\">keep it</a>.</p><ul class=\"card-list\">";
    for (int item = 0; item < kListItems; ++item)
        card += "<li>Detail " + QByteArray::number(item) + " of picture " + n + "</li>";
    return card + "</ul></article>";
}

// The same cards built by the page's own script; each card is marked ready once it is in
// the document, as a script-built page restyles what it has just inserted.
const QByteArray kBuilder = R"js(<script>
(function (CARDS, ITEMS, IMAGES) {
  var content = document.getElementById('content');
  function add(parent, tag, className, text) {
    var element = document.createElement(tag);
    if (className) element.className = className;
    if (text) element.textContent = text;
    parent.appendChild(element);
    return element;
  }
  for (var i = 0; i < CARDS; i++) {
    var card = document.createElement('article');
    card.className = 'card';
    card.id = 'card-' + i;
    content.appendChild(card);
    add(card, 'h2', 'card-title', 'Card ' + i);
    var image = add(card, 'img', 'card-image');
    image.width = 320;
    image.height = 200;
    image.alt = 'Picture ' + i;
    image.src = IMAGES + i + '.png';
    var text = add(card, 'p', 'card-text', 'A generated picture with ');
    add(text, 'span', '', 'its prompt');
    text.appendChild(document.createTextNode(', '));
    add(text, 'span', '', 'its size');
    text.appendChild(document.createTextNode(' and '));
    add(text, 'em', '', 'its style');
    text.appendChild(document.createTextNode('; '));
    var link = add(text, 'a', '', 'keep it');
    link.href = '#card-' + i;
    var list = add(card, 'ul', 'card-list');
    for (var item = 0; item < ITEMS; item++) add(list, 'li', '', 'Detail ' + item + ' of picture ' + i);
    card.classList.add('ready');
  }
})(%1, %2, '%3');
</script>)js";

} // namespace

QByteArray BenchPage::html(PageBuild build)
{
    QByteArray page = kHead;
    if (build == PageBuild::markup) {
        for (int index = 0; index < kCards; ++index)
            page += cardMarkup(index);
        page += "</main>";
    } else {
        // The main element is closed empty first so that #content already exists when the script
        // that follows it looks it up.
        page += "</main>";
        // %1, %2 and %3 become the card count, the item count and the image folder; for index 5
        // the script then builds /images/5.png, the same as imagePath(5).
        page += QString::fromLatin1(kBuilder).arg(kCards).arg(kListItems).arg(kImageFolder).toLatin1();
    }
    return page + "</body></html>";
}

QString BenchPage::imagePath(int index)
{
    return kImageFolder + QString::number(index) + QStringLiteral(".png");
}

QByteArray BenchPage::image(int index)
{
    QImage picture(320, 200, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 320, 200);
    // The hue steps 37 degrees per index, with the end stop 120 degrees further on; for index 10
    // that is hue 10 going to 130.
    gradient.setColorAt(0, QColor::fromHsv((index * 37) % 360, 160, 230));
    gradient.setColorAt(1, QColor::fromHsv((index * 37 + 120) % 360, 200, 120));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, QString::number(index));
    painter.end();
    // Encodes the picture as PNG into memory and returns those bytes.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

} // namespace tamsu::bench

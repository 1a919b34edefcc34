/*
 * Edits the signed-in user's profile: an avatar with a camera button, first and last name fields,
 * read-only email and mobile rows, and a Save button, shown behind a spinner while the
 * ProfileController loads. The controller holds all the state. Its changed signal drives
 * refresh(), which sets the stack page, the save button, the first-name error, the read-only rows
 * and the avatar; only fieldsReplaced writes text into the name fields. A single avatar block and
 * a single fields widget move between a narrow single column and a wide two-card page as the width
 * crosses kWideWidth. Picking a photo and loading the remote photo run as coroutines that check
 * the screen still exists after each await.
 */
#include "screens/profile/my_profile_screen.h"

#include "platform/image_picker.h"
#include "ui/app_colors.h"
#include "ui/box_shadow.h"
#include "ui/centered_max_width.h"
#include "ui/page_stack.h"
#include "ui/snack_bar.h"
#include "utils/network_image.h"
#include "widgets/content_widgets.h"
#include "widgets/mounted.h"
#include "widgets/spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace tamsu {

namespace {

// The width of the amber ring left visible around the photo or the initial.
constexpr int kRing = 3;
constexpr int kCameraButton = 38;
// The results that the photo-source sheet closes its route with. showPhotoSourceSheet maps them
// back to an ImageSource.
const QString kCamera = QStringLiteral("camera");
const QString kGallery = QStringLiteral("gallery");

QString fieldStyle()
{
    // The invalid-property selector only takes effect after a re-polish, which refresh() does when
    // the error state flips.
    return QStringLiteral("QLineEdit { background: #FFFFFF; border: 1px solid %1; border-radius: 12px;"
                          " padding: 0 14px; min-height: 48px; font-size: 15px; color: %2; }"
                          "QLineEdit:focus { border: 2px solid %3; }"
                          "QLineEdit[invalid=\"true\"] { border: 2px solid %4; }")
        .arg(AppColors::border.name(), AppColors::ink.name(), AppColors::amber.name(),
             AppColors::danger.name());
}

RoundedPanel *card()
{
    // A white panel with radius 20 and the card shadow; both cards of the wide layout are built
    // from it.
    auto *panel = new RoundedPanel(Qt::white, AppColors::border, 20);
    new DropShadow(panel, AppColors::cardShadow(), 20);
    return panel;
}

// A picked file as the avatar shows it, decoded no larger than the circle needs.
QImage decodeForAvatar(const QString &path)
{
    QImageReader reader(path);
    // Auto-transform applies the file's stored orientation before scaling.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Decodes at no more than three times the circle's diameter. With a B×B box, a 4:3 photo
    // larger than the box is read at 4B/3 × B, which covers the box as the crop in paintEvent
    // needs. Smaller pictures, and ones whose size the reader cannot tell, are decoded whole. A
    // file that fails to read gives a null image, which refreshAvatar shows as the initial.
    const QSize box(ProfileAvatar::kDiameter * 3, ProfileAvatar::kDiameter * 3);
    if (size.isValid() && (size.width() > box.width() || size.height() > box.height()))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

} // namespace

// ---- avatar ----

ProfileAvatar::ProfileAvatar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profileAvatar"));
    // The widget is 12 pixels wider and taller than the circle, so the camera button can overhang
    // the circle's edge.
    setFixedSize(sizeHint());
    ContentButton::Look look;
    look.background = AppColors::ink;
    look.foreground = Qt::white;
    look.border = Qt::white;
    look.radius = kCameraButton / 2.0;
    look.height = kCameraButton;
    look.minimumWidth = kCameraButton;
    look.horizontalPadding = 0;
    look.iconSize = 18;
    m_camera = new ContentButton(QString(), OutlineIcon::camera, look, this);
    m_camera->setObjectName(QStringLiteral("cameraButton"));
    m_camera->setToolTip(QStringLiteral("Change photo"));
    m_camera->setAccessibleName(QStringLiteral("Change photo"));
    m_camera->setFixedSize(kCameraButton, kCameraButton);
    // On the circle's lower right edge (45 degrees).
    const qreal radius = kDiameter / 2.0;
    // The button's centre sits on the circle at 45 degrees, radius·cos 45° right of and below the
    // circle's centre. With a diameter of 120 that is round(60 + 42.43) = 102, so the 38-pixel
    // button spans 83..121 inside the 132-pixel widget.
    const int centre = qRound(radius + radius * 0.7071);
    m_camera->move(centre - kCameraButton / 2, centre - kCameraButton / 2);
}

QSize ProfileAvatar::sizeHint() const
{
    return QSize(kDiameter + 12, kDiameter + 12);
}

void ProfileAvatar::setContent(Shows shows, const QImage &image, const QString &initial)
{
    // The content is only stored here. paintEvent decides between the image and the initial.
    m_shows = shows;
    m_image = image;
    m_initial = initial;
    update();
}

void ProfileAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, kDiameter, kDiameter);
    paintBoxShadows(painter, circle, kDiameter / 2.0, AppColors::accentShadow(10, 4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::amber);
    painter.drawEllipse(circle);
    const QRectF inner = circle.adjusted(kRing, kRing, -kRing, -kRing);
    // The image is drawn only when the content asks for one and the image is not null. A null
    // image falls back to the initial whatever shows says.
    if (m_shows != Shows::initial && !m_image.isNull()) {
        QPainterPath clip;
        clip.addEllipse(inner);
        painter.setClipPath(clip);
        // Cropped to fill the circle.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(inner.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.drawImage(target, m_image);
        painter.setClipping(false);
        return;
    }
    // Without an image, a slightly lighter amber disc carries the controller's initial.
    painter.setBrush(AppColors::amber.lighter(108));
    painter.drawEllipse(inner);
    painter.setFont(TextStyle{44, QFont::ExtraBold, AppColors::ink}.font());
    painter.setPen(AppColors::ink);
    painter.drawText(inner, Qt::AlignCenter, m_initial);
}

// ---- read-only row ----

ReadOnlyField::ReadOnlyField(OutlineIcon icon, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
{
    setMinimumHeight(52);
    // The fixed vertical policy keeps the row at its 52-pixel minimum inside the form column.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ReadOnlyField::setText(const QString &text)
{
    m_text = text;
    // The painted text is elided, so the tooltip carries the full value.
    setToolTip(text);
    update();
}

void ReadOnlyField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::border, 1));
    painter.setBrush(AppColors::tile);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const qreal middle = height() / 2.0;
    // The field icon sits 14 from the left and the lock 32 from the right, both centred
    // vertically. The text fills the box from 46 to width − 42 and is elided on the right.
    paintOutlineIcon(painter, m_icon, QRectF(14, middle - 10, 20, 20), AppColors::textSecondary);
    paintOutlineIcon(painter, OutlineIcon::lock, QRectF(width() - 32, middle - 9, 18, 18),
                     AppColors::textMuted);
    const TextStyle style{15, QFont::Medium, AppColors::textSecondary};
    painter.setFont(style.font());
    painter.setPen(style.color);
    const QRect textBox(46, 0, width() - 46 - 42, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(style.font()).elidedText(m_text, Qt::ElideRight, textBox.width()));
}

// ---- screen ----

MyProfileScreen::MyProfileScreen(QWidget *parent)
    : QWidget(parent)
    , m_controller(new ProfileController(this))
{
    setObjectName(QStringLiteral("myProfileScreen"));
    // Each time the controller asks whether the screen is still mounted, isMounted is evaluated on
    // the screen at that moment.
    m_controller->setMountedCheck([this] { return isMounted(this); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());

    m_content = new QStackedWidget;
    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    m_spinner = new Spinner(AppColors::amber, 32, 3);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_content->addWidget(spinnerPage);

    // The avatar lives in its own block so applyLayout can move it between the narrow column and
    // the photo card.
    m_avatarBlock = new QWidget;
    auto *avatarColumn = new QVBoxLayout(m_avatarBlock);
    avatarColumn->setContentsMargins(0, 0, 0, 0);
    m_avatar = new ProfileAvatar;
    avatarColumn->addWidget(m_avatar, 0, Qt::AlignHCenter);
    connect(m_avatar->cameraButton(), &QAbstractButton::clicked, this, [this] { pickPhoto(); });
    m_fields = buildFields();
    buildLayouts();
    layout->addWidget(m_content, 1);

    connect(m_controller, &ProfileController::changed, this, &MyProfileScreen::refresh);
    connect(m_controller, &ProfileController::fieldsReplaced, this, &MyProfileScreen::showFields);
    connect(m_controller, &ProfileController::snackRequested, this, &MyProfileScreen::snack);
    connect(m_controller, &ProfileController::saved, this, [this] {
        // A successful save closes this screen's route with a true result, if the screen is on a
        // route.
        if (Route *route = Route::of(this))
            route->close(true);
    });
    // Starts in the narrow layout. resizeEvent switches to wide once the width reaches kWideWidth.
    applyLayout(false);
    refresh();
    // Loading starts only after every signal is connected, so its first changed signal reaches
    // refresh().
    m_controller->loadProfile();
}

QWidget *MyProfileScreen::buildTopBar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 14, 16, 10);
    row->setSpacing(14);
    ContentButton *back = backTileButton();
    connect(back, &QAbstractButton::clicked, this, [this] {
        // Asks the stack to go back only while the screen is inside a stack and still mounted.
        if (PageStack *stack = PageStack::of(this); stack && isMounted(this))
            stack->requestBack();
    });
    row->addWidget(back);
    row->addWidget(textLabel(QStringLiteral("My Profile"), {20, QFont::Bold, AppColors::ink}), 1);
    return bar;
}

QWidget *MyProfileScreen::label(const QString &text) const
{
    // Section labels are upper-cased, bold and letter-spaced.
    return textLabel(text.toUpper(), {11.5, QFont::Bold, AppColors::textSecondary, 0.8});
}

QWidget *MyProfileScreen::buildFields()
{
    auto *fields = new QWidget;
    auto *column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_firstName = new QLineEdit;
    m_firstName->setObjectName(QStringLiteral("firstNameField"));
    m_firstName->setPlaceholderText(QStringLiteral("First name"));
    m_firstName->setAccessibleName(QStringLiteral("First name"));
    m_firstName->setStyleSheet(fieldStyle());
    m_firstNameError = textLabel(QString(), {12.5, QFont::Medium, AppColors::danger});
    m_firstNameError->setObjectName(QStringLiteral("firstNameError"));
    m_firstNameError->hide();
    m_lastName = new QLineEdit;
    m_lastName->setObjectName(QStringLiteral("lastNameField"));
    m_lastName->setPlaceholderText(QStringLiteral("Last name"));
    m_lastName->setAccessibleName(QStringLiteral("Last name"));
    m_lastName->setStyleSheet(fieldStyle());
    // textEdited is emitted for user edits but not for setText, so when showFields writes the
    // controller's text it does not feed back into the controller.
    connect(m_firstName, &QLineEdit::textEdited, m_controller, &ProfileController::setFirstNameText);
    connect(m_lastName, &QLineEdit::textEdited, m_controller, &ProfileController::setLastNameText);
    // Pressing Enter in the first name moves focus to the last name.
    connect(m_firstName, &QLineEdit::returnPressed, m_lastName, [this] { m_lastName->setFocus(); });

    m_email = new ReadOnlyField(OutlineIcon::mail);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_mobile = new ReadOnlyField(OutlineIcon::phone);
    m_mobile->setObjectName(QStringLiteral("mobileField"));

    ContentButton::Look look;
    look.background = AppColors::amber;
    look.disabledBackground = AppColors::amber.lighter(130);
    look.foreground = AppColors::ink;
    look.disabledForeground = AppColors::ink;
    look.radius = 14;
    look.height = 54;
    look.text = {16, QFont::Bold, AppColors::ink};
    m_save = new ContentButton(QStringLiteral("Save changes"), std::nullopt, look);
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        // The keyboard focus leaves the fields before the request goes out.
        if (QWidget *focused = focusWidget(); focused == m_firstName || focused == m_lastName)
            focused->clearFocus();
        // The button's enabled state and loading look both follow the controller's saving state in
        // refresh().
        m_controller->save();
    });

    column->addWidget(label(QStringLiteral("First name")));
    column->addWidget(m_firstName);
    column->addWidget(m_firstNameError);
    column->addSpacing(10);
    column->addWidget(label(QStringLiteral("Last name")));
    column->addWidget(m_lastName);
    column->addSpacing(10);
    column->addWidget(label(QStringLiteral("Email")));
    column->addWidget(m_email);
    column->addSpacing(10);
    column->addWidget(label(QStringLiteral("Mobile number")));
    column->addWidget(m_mobile);
    column->addSpacing(22);
    column->addWidget(m_save);
    return fields;
}

void MyProfileScreen::buildLayouts()
{
    // Narrow: one column, centred and capped at 500 on tablets.
    auto *narrow = new QWidget;
    // The column starts with no form content; applyLayout inserts the avatar block and the fields
    // at its top.
    m_narrowColumn = new QVBoxLayout(narrow);
    m_narrowColumn->setContentsMargins(20, 12, 20, 32);
    m_narrowColumn->setSpacing(24);
    m_narrowScroll = pageScrollArea(new CenteredMaxWidth(narrow, kNarrowMaxWidth));
    m_narrowScroll->setObjectName(QStringLiteral("narrowForm"));
    m_content->addWidget(m_narrowScroll);

    // Wide: two cards side by side, together at most 920 wide and centred.
    auto *page = new QWidget;
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 16, 24, 32);
    auto *cards = new QWidget;
    // Both cards together are capped at kWideWidth.
    cards->setMaximumWidth(kWideMaxWidth);
    auto *row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    RoundedPanel *photoCard = card();
    photoCard->setObjectName(QStringLiteral("photoCard"));
    // The photo card is fixed at 300 wide; the fields card takes the rest of the row.
    photoCard->setFixedWidth(300);
    m_wideAvatarSlot = new QVBoxLayout(photoCard);
    m_wideAvatarSlot->setContentsMargins(24, 28, 24, 28);
    m_wideAvatarSlot->setSpacing(8);
    QLabel *photoTitle = textLabel(QStringLiteral("Profile photo"), {17, QFont::Bold, AppColors::ink});
    photoTitle->setAlignment(Qt::AlignHCenter);
    QLabel *photoLine = textLabel(QStringLiteral("Tap the camera to change it."),
                                  {13.5, QFont::Normal, AppColors::textSecondary}, true);
    photoLine->setAlignment(Qt::AlignHCenter);
    // The slot holds the title, the line and a stretch. applyLayout inserts the avatar block above
    // them at index 0.
    m_wideAvatarSlot->addSpacing(8);
    m_wideAvatarSlot->addWidget(photoTitle);
    m_wideAvatarSlot->addWidget(photoLine);
    m_wideAvatarSlot->addStretch(1);
    RoundedPanel *fieldsCard = card();
    fieldsCard->setObjectName(QStringLiteral("fieldsCard"));
    m_wideFieldsSlot = new QVBoxLayout(fieldsCard);
    m_wideFieldsSlot->setContentsMargins(28, 28, 28, 28);
    row->addWidget(photoCard, 0, Qt::AlignTop);
    row->addWidget(fieldsCard, 1, Qt::AlignTop);
    outer->addStretch(1);
    // A stretch factor of 1000 against 1 on each side gives the cards nearly all the width up to
    // their maximum. Past that, the two side stretches split the rest and centre the cards.
    outer->addWidget(cards, 1000, Qt::AlignTop);
    outer->addStretch(1);
    m_wideScroll = pageScrollArea(page);
    m_wideScroll->setObjectName(QStringLiteral("wideForm"));
    m_content->addWidget(m_wideScroll);
}

void MyProfileScreen::applyLayout(bool wide)
{
    // Adding the shared widgets to the other layout reparents them into that layout's widget,
    // which takes them out of the layout they were in. The same widgets, with their typed text,
    // move over and are not rebuilt.
    m_wide = wide;
    if (wide) {
        m_wideAvatarSlot->insertWidget(0, m_avatarBlock);
        m_wideFieldsSlot->addWidget(m_fields);
    } else {
        m_narrowColumn->insertWidget(0, m_avatarBlock);
        m_narrowColumn->insertWidget(1, m_fields);
    }
    // refresh then shows the stack page that matches m_wide.
    refresh();
}

void MyProfileScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideWidth;
    // The layout is switched only when the width crosses kWideWidth, not on every resize.
    if (wide != m_wide)
        applyLayout(wide);
}

void MyProfileScreen::refresh()
{
    // While loading, the spinner at index 0 shows; otherwise the page for the current layout
    // shows.
    if (m_controller->loading())
        m_content->setCurrentIndex(0);
    else
        m_content->setCurrentWidget(m_wide ? m_wideScroll : m_narrowScroll);
    m_save->setEnabled(!m_controller->saving());
    m_save->setLoading(m_controller->saving());
    const std::optional<QString> &error = m_controller->firstNameError();
    m_firstNameError->setText(error.value_or(QString()));
    m_firstNameError->setVisible(error.has_value());
    // The property is set and the field re-polished only when the error appears or clears, so a
    // refresh does not restyle the field each time.
    if (m_firstName->property("invalid").toBool() != error.has_value()) {
        m_firstName->setProperty("invalid", error.has_value());
        // Unpolish followed by polish makes the style sheet re-check the invalid selector.
        m_firstName->style()->unpolish(m_firstName);
        m_firstName->style()->polish(m_firstName);
    }
    m_email->setText(ProfileController::shownOrNone(m_controller->email()));
    m_mobile->setText(ProfileController::shownOrNone(m_controller->mobile()));
    refreshAvatar();
}

void MyProfileScreen::showFields()
{
    // This runs only on fieldsReplaced, so changed signals that arrive while the user types do not
    // overwrite the fields.
    m_firstName->setText(m_controller->firstNameText());
    m_lastName->setText(m_controller->lastNameText());
}

void MyProfileScreen::refreshAvatar()
{
    const QString initial = m_controller->avatarInitial();
    // A picked photo comes before the profile photo, and before a pending removal.
    if (const auto &picked = m_controller->pickedPhoto()) {
        // The file is decoded only when the picked path changes; later refreshes reuse
        // m_pickedImage.
        if (*picked != m_pickedPath) {
            m_pickedPath = *picked;
            m_pickedImage = decodeForAvatar(*picked);
        }
        m_avatar->setContent(m_pickedImage.isNull() ? ProfileAvatar::Shows::initial
                                                    : ProfileAvatar::Shows::pickedPhoto,
                             m_pickedImage, initial);
        return;
    }
    const std::optional<QString> &url = m_controller->photoUrl();
    // A pending removal, or a missing or empty URL, shows the initial.
    if (m_controller->removePhoto() || !url || url->isEmpty()) {
        m_avatar->setContent(ProfileAvatar::Shows::initial, {}, initial);
        return;
    }
    // A new URL drops the old image and starts a load, which runs up to its first await and
    // returns here. The initial shows until loadProfilePhoto comes back with the image.
    if (*url != m_photoAddress) {
        m_photoAddress = *url;
        m_photoImage.reset();
        loadProfilePhoto(*url);
    }
    if (m_photoImage && !m_photoImage->isNull())
        m_avatar->setContent(ProfileAvatar::Shows::profilePhoto, *m_photoImage, initial);
    else
        m_avatar->setContent(ProfileAvatar::Shows::initial, {}, initial);
}

QCoro::Task<> MyProfileScreen::loadProfilePhoto(QString url)
{
    // The URL is taken by value so it stays valid across the await. The QPointer detects a screen
    // destroyed in the meantime.
    QPointer self(this);
    const QSize box(ProfileAvatar::kDiameter * 3, ProfileAvatar::kDiameter * 3);
    auto loading = loadNetworkImage(QUrl(url), box);
    std::optional<QImage> image = co_await std::move(loading);
    // The screen may be gone, or a newer URL may have started loading, while this one loaded;
    // either way this result is dropped.
    if (!self || url != m_photoAddress)
        co_return;
    // A photo that cannot be loaded leaves the initial in its place.
    m_photoImage = image.value_or(QImage());
    // m_photoAddress already equals url, so this call only updates the avatar and starts no new
    // load.
    refreshAvatar();
}

QCoro::Task<> MyProfileScreen::pickPhoto()
{
    // Each of the two awaits can outlast the screen, so the QPointer is checked after both.
    QPointer self(this);
    auto asking = showPhotoSourceSheet();
    const std::optional<ImageSource> source = co_await std::move(asking);
    // No source means the sheet was dismissed, the remove row was chosen, or there was no page
    // stack.
    if (!self || !source)
        co_return;
    auto picking = ImagePicker::pickImage(this, *source);
    const ImagePickResult picked = co_await std::move(picking);
    if (!self || !isMounted(this))
        co_return;
    switch (picked.status) {
    case ImagePickResult::Status::cancelled:
        break;
    case ImagePickResult::Status::failed:
        snack(QStringLiteral("Could not open photo: ") + picked.error, true);
        break;
    case ImagePickResult::Status::picked:
        // Only the path goes to the controller; refreshAvatar decodes the file once it sees the
        // new path.
        m_controller->setPickedPhoto(picked.path);
        break;
    }
}

QCoro::Task<std::optional<ImageSource>> MyProfileScreen::showPhotoSourceSheet()
{
    PageStack *stack = PageStack::of(this);
    // Without a page stack there is nowhere to show the sheet.
    if (!stack)
        co_return std::nullopt;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("photoSourceSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    const ListRow::Look plain{AppColors::ink, Qt::transparent, AppColors::ink, false};
    auto *camera = new ListRow(OutlineIcon::camera, QStringLiteral("Take photo"), plain);
    camera->setObjectName(QStringLiteral("takePhoto"));
    auto *gallery = new ListRow(OutlineIcon::photoLibrary, QStringLiteral("Choose from gallery"), plain);
    gallery->setObjectName(QStringLiteral("chooseFromGallery"));
    column->addWidget(camera);
    column->addWidget(gallery);
    // Each row closes the sheet's route with its key string as the result.
    connect(camera, &QAbstractButton::clicked, content, [content] { Route::of(content)->close(kCamera); });
    connect(gallery, &QAbstractButton::clicked, content, [content] { Route::of(content)->close(kGallery); });
    if (m_controller->canRemovePhoto()) {
        auto *divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::divider.name()));
        column->addWidget(divider);
        const ListRow::Look red{AppColors::danger, Qt::transparent, AppColors::danger, false};
        auto *remove = new ListRow(OutlineIcon::bin, QStringLiteral("Remove current photo"), red);
        remove->setObjectName(QStringLiteral("removePhoto"));
        // The controller is held through a QPointer because the click may come after it is gone.
        QPointer<ProfileController> controller = m_controller;
        connect(remove, &QAbstractButton::clicked, content, [content, controller] {
            // Closes without a result, so the awaited answer matches neither key and pickPhoto
            // stops. The removal goes straight to the controller.
            Route::of(content)->close();
            if (controller)
                controller->requestPhotoRemoval();
        });
        column->addWidget(remove);
    }
    Route *route = stack->showModalBottomSheet(content);
    auto answer = route->resultAs<QString>();
    const std::optional<QString> chosen = co_await std::move(answer);
    // Any other answer, including dismissing the sheet, gives nullopt.
    if (chosen == kCamera)
        co_return ImageSource::camera;
    if (chosen == kGallery)
        co_return ImageSource::gallery;
    co_return std::nullopt;
}

void MyProfileScreen::snack(const QString &message, bool isError)
{
    SnackBar bar;
    bar.text = message;
    // Errors show on the danger colour; other messages use the theme's snack-bar background.
    bar.background = isError ? AppColors::danger : Theme::snackBarBackground;
    showSnackBar(this, bar);
}

void MyProfileScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A plain QWidget does not fill its own background, so the page colour is painted here.
    painter.fillRect(rect(), AppColors::pageBackground);
}

} // namespace tamsu

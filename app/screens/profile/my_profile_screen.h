#pragma once

#include "screens/profile/profile_controller.h"
#include "widgets/outline_icons.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tamsu {

class ContentButton;
class Spinner;
enum class ImageSource;

// The profile photo circle: the chosen photo, else the initial when a removal is pending, else
// the profile's photo once loaded, else the initial; a camera button on its lower right edge.
class ProfileAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 120;
    enum class Shows { pickedPhoto, profilePhoto, initial };

    explicit ProfileAvatar(QWidget *parent = nullptr);

    void setContent(Shows shows, const QImage &image, const QString &initial);
    Shows shows() const { return m_shows; }
    const QString &initial() const { return m_initial; }
    ContentButton *cameraButton() const { return m_camera; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shows m_shows = Shows::initial;
    QImage m_image;
    QString m_initial = QStringLiteral("U");
    ContentButton *m_camera;
};

// A read-only row of the profile form: an icon, the value cut with an ellipsis, a lock.
class ReadOnlyField : public QWidget {
    Q_OBJECT
public:
    ReadOnlyField(OutlineIcon icon, QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    QSize sizeHint() const override { return QSize(240, 52); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OutlineIcon m_icon;
    QString m_text;
};

// The signed-in user's profile: first and last name to edit, e-mail and mobile read-only, the
// photo to replace or remove, all sent in one save; one column below 900 wide, two cards from
// 900. The page closes with true after a successful save.
class MyProfileScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 900;
    static constexpr int kNarrowMaxWidth = 500;
    static constexpr int kWideMaxWidth = 920;

    explicit MyProfileScreen(QWidget *parent = nullptr);

    ProfileController &controller() const { return *m_controller; }
    bool isWide() const { return m_wide; }
    ProfileAvatar *avatar() const { return m_avatar; }
    QLineEdit *firstNameField() const { return m_firstName; }
    QLineEdit *lastNameField() const { return m_lastName; }
    QLabel *firstNameError() const { return m_firstNameError; }
    ReadOnlyField *emailField() const { return m_email; }
    ReadOnlyField *mobileField() const { return m_mobile; }
    ContentButton *saveButton() const { return m_save; }
    // The photo flow behind the camera button: the source sheet, then the picker.
    QCoro::Task<> pickPhoto();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildTopBar();
    QWidget *buildFields();
    QWidget *label(const QString &text) const;
    void buildLayouts();
    void applyLayout(bool wide);
    void refresh();
    void showFields();
    void refreshAvatar();
    QCoro::Task<> loadProfilePhoto(QString url);
    QCoro::Task<std::optional<ImageSource>> showPhotoSourceSheet();
    void snack(const QString &message, bool isError = false);

    ProfileController *m_controller;
    bool m_wide = false;
    QStackedWidget *m_content;
    Spinner *m_spinner;
    QScrollArea *m_narrowScroll;
    QVBoxLayout *m_narrowColumn;
    QScrollArea *m_wideScroll;
    QVBoxLayout *m_wideAvatarSlot;
    QVBoxLayout *m_wideFieldsSlot;
    QWidget *m_avatarBlock;
    ProfileAvatar *m_avatar;
    QWidget *m_fields;
    QLineEdit *m_firstName;
    QLineEdit *m_lastName;
    QLabel *m_firstNameError;
    ReadOnlyField *m_email;
    ReadOnlyField *m_mobile;
    ContentButton *m_save;
    // The last images decoded for the avatar, by file path and by address.
    QString m_pickedPath;
    QImage m_pickedImage;
    QString m_photoAddress;
    std::optional<QImage> m_photoImage;
};

} // namespace tamsu

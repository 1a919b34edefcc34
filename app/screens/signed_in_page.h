#pragma once

#include <QWidget>

namespace tamsu {

// A plain page that says who is signed in; it stands where the home screen will be.
class SignedInPage : public QWidget {
    Q_OBJECT
public:
    explicit SignedInPage(const QString &name, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
};

} // namespace tamsu

#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace tamsu::test {

// Stands in for the system's default application of one scheme while it lives: every
// address of that scheme that the process hands to the system (QDesktopServices) is
// recorded here instead of starting another program.
class SchemeCatcher : public QObject {
    Q_OBJECT
public:
    explicit SchemeCatcher(QString scheme);
    ~SchemeCatcher() override;

    QStringList opened;

public Q_SLOTS:
    void open(const QUrl &url);

private:
    QString m_scheme;
};

} // namespace tamsu::test

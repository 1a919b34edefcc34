#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <deque>
#include <optional>

class QWidget;

namespace tamsu {

// The open-file dialogs of the application, awaited rather than run in a nested event loop.
// Tests answer them in advance.
class FilePicker {
public:
    FilePicker() = delete;

    // Lets the user choose any number of existing files; an empty list when cancelled.
    static QCoro::Task<QStringList> openFiles(QWidget *parent, const QString &caption,
                                              const QString &filter = {});
    // Lets the user choose one existing file; nothing when cancelled.
    static QCoro::Task<std::optional<QString>> openFile(QWidget *parent, const QString &caption,
                                                        const QString &filter = {});

    // Test seam: the next dialog answers these files at once without being shown (an empty list
    // answers "cancelled"); answers queue up in order.
    static void setNextFiles(const QStringList &files);
    static void clearNextFiles();

private:
    static QCoro::Task<QStringList> run(QWidget *parent, const QString &caption, const QString &filter,
                                        bool many);

    static std::deque<QStringList> s_nextFiles;
};

} // namespace tamsu

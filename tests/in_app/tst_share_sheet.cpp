// The share sheet of this platform: a dialog on the page stack whose "Show in folder" and
// "Copy" answer success and whose cancel answers dismissed; tests can answer it in advance.
#include "platform/share_sheet.h"
#include "platform/url_opener.h"
#include "support/task_capture.h"
#include "ui/page_stack.h"
#include "ui/route.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace tamsu;
using namespace tamsu::test;

// Lets `ShareResult` serve as a QTest data column type.
Q_DECLARE_METATYPE(tamsu::ShareResult)

namespace {

// While it exists, this opener replaces the global URL opener. It records each address and reports
// success, and it restores no opener on destruction, only clearing the global one. Each test row
// creates its own, so records never cross rows.
class RecordingOpener : public UrlOpener {
public:
    RecordingOpener() { UrlOpener::setInstance(this); }
    ~RecordingOpener() override { UrlOpener::setInstance(nullptr); }
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

} // namespace

class TestShareSheet : public QObject {
    Q_OBJECT
private:
    // Holds the two shared files for the whole test case; the directory is removed when the test
    // object is destroyed.
    QTemporaryDir m_temp;
    std::unique_ptr<QWidget> m_window;
    // The stack is owned by `m_window`. After `cleanup` this pointer is left stale until the next
    // `init` sets it again.
    PageStack *m_stack = nullptr;
    ShareRequest m_request;

    // Returns the sheet only when the top route is a dialog route holding a `ShareSheetDialog`,
    // and null otherwise. Waiting for null therefore waits for the dialog's route to go.
    ShareSheetDialog *shownDialog() const
    {
        Route *route = m_stack->currentRoute();
        return route && route->kind() == Route::Kind::dialog
                   ? qobject_cast<ShareSheetDialog *>(route->widget())
                   : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        for (const char *name : {"a.png", "b.pdf"}) {
            QFile file(m_temp.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("bytes");
            // The type is chosen by the name's first letter: `a.png` gets `image/png` and `b.pdf`
            // gets `application/pdf`.
            m_request.files << ShareFile{file.fileName(), name[0] == 'a' ? QStringLiteral("image/png")
                                                                         : QStringLiteral("application/pdf")};
        }
        m_request.subject = QStringLiteral("Subject");
        m_request.text = QStringLiteral("Text");
    }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_stack = new PageStack(m_window.get());
        m_stack->setGeometry(m_window->rect());
        // A plain page is pushed first, so the sheet opens on top of an existing page. The window
        // is shown so that clicks reach its widgets.
        m_stack->push(new QWidget);
        m_window->show();
        // Clears the requests recorded by earlier tests, so the counts in `preAnswered` start from
        // zero.
        ShareSheet::clearRequests();
    }

    void cleanup() { m_window.reset(); }

    // Each button maps to the answer, to whether the containing folder is opened, and to whether
    // file addresses end up on the clipboard.
    void actions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<ShareResult>("result");
        QTest::addColumn<bool>("opensFolder");
        QTest::addColumn<bool>("copies");
        QTest::newRow("show in folder")
            << QStringLiteral("Show in folder") << ShareResult::success << true << false;
        QTest::newRow("copy") << QStringLiteral("Copy") << ShareResult::success << false << true;
        QTest::newRow("cancel") << QStringLiteral("Cancel") << ShareResult::dismissed << false << false;
    }

    void actions()
    {
        QFETCH(QString, button);
        QFETCH(ShareResult, result);
        QFETCH(bool, opensFolder);
        QFETCH(bool, copies);
        RecordingOpener opener;
        // Clearing the clipboard keeps an earlier row's copy from counting as this row's.
        QApplication::clipboard()->clear();

        auto answer = captureResult(ShareSheet::share(m_stack, m_request));
        // Completing the page stack's transition makes the dialog route current before the dialog
        // is inspected.
        m_stack->finishTransition();
        ShareSheetDialog *dialog = shownDialog();
        QVERIFY(dialog);
        const auto *list = dialog->findChild<QListWidget *>();
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        // The list shows the files in request order, with each entry starting with the file name.
        QVERIFY(list->item(0)->text().startsWith(QLatin1String("a.png")));
        QVERIFY(list->item(1)->text().startsWith(QLatin1String("b.pdf")));

        QPushButton *target = nullptr;
        for (QPushButton *candidate : dialog->findChildren<QPushButton *>()) {
            // Buttons are matched by exact text; if several match, the last one found is used.
            if (candidate->text() == button)
                target = candidate;
        }
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
        // The answer arrives asynchronously after the click, and the dialog's route leaves after
        // that.
        QTRY_VERIFY(answer->has_value());
        QCOMPARE(**answer, result);
        QTRY_VERIFY(!shownDialog());

        // "Show in folder" opens the temporary directory itself, as one local URL. Every other
        // button opens nothing.
        const QList<QUrl> folder = {QUrl::fromLocalFile(QDir(m_temp.path()).absolutePath())};
        QCOMPARE(opener.opened, opensFolder ? folder : QList<QUrl>());
        const QMimeData *copied = QApplication::clipboard()->mimeData();
        // No clipboard data counts as an empty list of addresses.
        const QList<QUrl> urls = copied ? copied->urls() : QList<QUrl>{};
        const QList<QUrl> files = {QUrl::fromLocalFile(m_request.files[0].path),
                                   QUrl::fromLocalFile(m_request.files[1].path)};
        // "Copy" places both file addresses on the clipboard, in request order.
        QCOMPARE(urls, copies ? files : QList<QUrl>());
    }

    void barrierDismisses()
    {
        auto answer = captureResult(ShareSheet::share(m_stack, m_request));
        m_stack->finishTransition();
        QVERIFY(shownDialog());
        // A click at (5, 5) on the dialog route's root widget answers `dismissed`, just as cancel
        // does.
        QTest::mouseClick(m_stack->currentRoute()->root(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(answer->has_value());
        QCOMPARE(**answer, ShareResult::dismissed);
    }

    void unavailableWithoutFilesOrStack_data()
    {
        QTest::addColumn<bool>("withFiles");
        QTest::addColumn<bool>("withStack");
        QTest::newRow("no files") << false << true;
        QTest::newRow("no page stack") << true << false;
    }

    void unavailableWithoutFilesOrStack()
    {
        QFETCH(bool, withFiles);
        QFETCH(bool, withStack);
        ShareRequest request = m_request;
        if (!withFiles)
            request.files.clear();
        QWidget loose;
        // A plain widget is not a page stack, so the sheet has nowhere to appear. The answer is
        // `unavailable` by the time `share` returns, and no dialog is pushed.
        auto answer =
            captureResult(ShareSheet::share(withStack ? static_cast<QWidget *>(m_stack) : &loose, request));
        QVERIFY(answer->has_value());
        QCOMPARE(**answer, ShareResult::unavailable);
        QVERIFY(!shownDialog());
    }

    // An answer given in advance shows no dialog; the request is still recorded.
    void preAnswered()
    {
        // Answers set in advance are used in the order they were set: the first share gets
        // `dismissed` and the second gets `success`. Even a share without a stack receives its
        // answer rather than `unavailable`.
        ShareSheet::setNextAnswer(ShareResult::dismissed);
        ShareSheet::setNextAnswer(ShareResult::success);
        auto first = captureResult(ShareSheet::share(m_stack, m_request));
        auto second = captureResult(ShareSheet::share(nullptr, m_request));
        QVERIFY(first->has_value() && second->has_value());
        QCOMPARE(**first, ShareResult::dismissed);
        QCOMPARE(**second, ShareResult::success);
        QVERIFY(!shownDialog());
        // Both requests are recorded in order, with their subject and files intact, even though no
        // dialog was shown.
        QCOMPARE(ShareSheet::requests().size(), 2);
        QCOMPARE(ShareSheet::requests()[0].subject, QStringLiteral("Subject"));
        QCOMPARE(ShareSheet::requests()[0].files.size(), 2);
    }
};

// The widgets and the clipboard need a full `QApplication`, which this macro creates.
QTEST_MAIN(TestShareSheet)
#include "tst_share_sheet.moc"

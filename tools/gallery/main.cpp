// The screens gallery: renders registered pages and elements with fixture data into PNG files,
// headless.
//
//   gallery --list
//   gallery --screen example/dialog --size 1440x900 --out dialog.png
//   gallery --all --size 1200x800 --out-dir shots/
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

#include <QCoro/QCoroTask>

#include "gallery_registry.h"
#include "gallery_renderer.h"
#include "platform/web/web_graphics.h"
#include "ui/theme.h"

using namespace tamsu;

namespace {

// Flattens a path-like entry name into one file name: "example/dialog" becomes
// "example-dialog.png".
QString fileNameFor(const QString &entryName)
{
    QString name = entryName;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name + QStringLiteral(".png");
}

// Renders the entries one at a time, entries[i] into outputs[i], and prints each written pair. The
// first PNG that fails to save stops the run with status 1, and later entries are left unrendered.
QCoro::Task<int> run(QList<const GalleryEntry *> entries, QSize size, QStringList outputs)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    for (int i = 0; i < entries.size(); ++i) {
        auto rendering = renderGalleryEntry(*entries[i], size);
        const QImage image = co_await rendering;
        if (!image.save(outputs[i], "PNG")) {
            err << "gallery: cannot write " << outputs[i] << "\n";
            co_return 1;
        }
        out << entries[i]->name << " -> " << outputs[i] << "\n";
    }
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Headless unless the caller picked a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // As the host starts: the web engine's OpenGL context waits for the first web view (the
    // studio screens show one).
    tamsu::deferWebGraphics();
    QApplication app(argc, argv);
    Theme::apply(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Renders pages and elements of Tamsu Studio into PNG files."));
    parser.addHelpOption();
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("List the registered screens."));
    const QCommandLineOption screen(QStringLiteral("screen"), QStringLiteral("The screen to render."),
                                    QStringLiteral("name"));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("Render every registered screen."));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size (default 1440x900)."),
                                  QStringLiteral("WxH"), QStringLiteral("1440x900"));
    const QCommandLineOption outFile(QStringLiteral("out"), QStringLiteral("PNG file for --screen."),
                                     QStringLiteral("file"));
    const QCommandLineOption outDir(QStringLiteral("out-dir"),
                                    QStringLiteral("Folder for --all (default .)."), QStringLiteral("folder"),
                                    QStringLiteral("."));
    parser.addOptions({list, screen, all, size, outFile, outDir});
    // process() prints the help or the error and exits on --help or an unknown option, before any
    // screen is built.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    // --list wins over every other option and renders nothing.
    if (parser.isSet(list)) {
        for (const GalleryEntry &entry : GalleryRegistry::entries()) {
            out << entry.name << "\t" << entry.description << "\n";
        }
        return 0;
    }

    // Without --size the default "1440x900" is parsed. Text that does not match gives an invalid
    // size and usage status 2.
    const QSize windowSize = parseGallerySize(parser.value(size));
    if (!windowSize.isValid()) {
        err << "gallery: --size takes WIDTHxHEIGHT, for example 1440x900\n";
        return 2;
    }

    QList<const GalleryEntry *> entries;
    QStringList outputs;
    // --all wins over --screen when both are given, and --out is then ignored.
    if (parser.isSet(all)) {
        const QDir dir(parser.value(outDir));
        // mkpath also creates missing parent folders.
        if (!dir.exists() && !QDir().mkpath(dir.path())) {
            err << "gallery: cannot create " << dir.path() << "\n";
            return 1;
        }
        for (const GalleryEntry &entry : GalleryRegistry::entries()) {
            // Looked up again because the vector from entries() is a temporary copy. find() points
            // into the registry's own storage, which outlives this loop.
            entries.append(GalleryRegistry::find(entry.name));
            outputs.append(dir.filePath(fileNameFor(entry.name)));
        }
    } else if (parser.isSet(screen)) {
        const GalleryEntry *entry = GalleryRegistry::find(parser.value(screen));
        if (!entry) {
            err << "gallery: no screen named " << parser.value(screen) << " (see --list)\n";
            return 2;
        }
        entries.append(entry);
        // Without --out the PNG goes to the current folder under the flattened entry name.
        outputs.append(parser.isSet(outFile) ? parser.value(outFile) : fileNameFor(entry->name));
    } else {
        // showHelp exits with status 2, so the code below only runs with at least one entry.
        parser.showHelp(2);
    }

    int status = 0;
    // The continuation records run's status and quits the event loop. The renders wait on timers,
    // so they only finish once exec() is running.
    auto done = run(entries, windowSize, outputs).then([&](int result) {
        status = result;
        app.quit();
    });
    app.exec();
    return status;
}

// SPDX-License-Identifier: MIT
// The watch loop: a symbol written anew for every text copied, from the desktop or from lines.
#include "RunSteps.h"

#include <ostream>

#include "Clipboard.h"
#include "WatchSources.h"

namespace tessmaru::cli {

int Watch(const Options& o, std::ostream& out, std::ostream& err,
          const std::function<std::optional<std::string>()>& nextCopy)
{
    return guarded(err, [&] {
        const RunSetup setup = prepare(o, err);
        const OutputType type = setup.type;
        TQRCode qr;
        configure(qr, o, setup);
        // Every text copied becomes Code through the component's own watcher; the
        // output follows it. A text that fits nothing is reported and skipped.
        qr.OnChangedCode = [&](TQRCode& self, bool watch) {
            if (!watch) return;
            guarded(err, [&] {
                makeAndWrite(self, o, type, o.output, out, err);
                return exitOk;
            });
            self.SetSymbolDebug(true); // the paint of the next copied text stays a dry run
        };
        qr.SetSymbolDebug(true);
        qr.SetSymbolEnabled(true);
        qr.SetClipWatch(true);
        while (auto text = nextCopy()) {
            // Each text is judged as a TEXT is: its bytes and the designator of its symbols.
            const DataText data = dataText(o, *text, err, "");
            qr.SetSymbolEnabled(false);
            qr.SetEci(data.eci);
            qr.SetSymbolEnabled(true);
            Clipboard().SetAsText(data.bytes);
        }
        qr.SetClipWatch(false);
        return exitOk;
    });
}

namespace {

// Each line is made as a line of a batch is, TEXT as typed, straight into a component
// of its own: the clipboard's text ends at a NUL, a line does not. A line that
// fails is reported and the next follows.
int FollowLines(const Options& o, std::ostream& out, std::ostream& err, const TCopies& lines)
{
    return guarded(err, [&] {
        const RunSetup setup = prepare(o, err);
        while (auto line = lines())
            guarded(err, [&] {
                TQRCode qr;
                configure(qr, o, setup);
                setText(qr, o, *line, err, "");
                makeAndWrite(qr, o, setup.type, o.output, out, err);
                return exitOk;
            });
        return exitOk;
    });
}

} // namespace

int RunWatch(const Options& o, std::ostream& out, std::ostream& err, std::istream& in)
{
    switch (ChooseWatchSource(o.watchStdin, HaveDisplay(), DesktopWatcherBuilt())) {
    case WatchSource::lines: return FollowLines(o, out, err, LinesOf(in, largestSeriesBytes, err));
    case WatchSource::unavailable:
        return report(err, "", exitUsage,
                      "--watch follows the desktop clipboard only where the window is built (with Qt); "
                      "this build has only --watch-stdin");
    case WatchSource::desktop: break;
    }
    TCopies copies;
    try {
        copies = DesktopCopies(largestSeriesBytes, err);
    } catch (const EFileError& e) {
        return report(err, "", exitFile, std::string(e.what()) + "; --watch-stdin follows standard input instead");
    }
    err << "tessmaru: following the desktop clipboard; Ctrl-C ends\n" << std::flush;
    return Watch(o, out, err, copies);
}

} // namespace tessmaru::cli

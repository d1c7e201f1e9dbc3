// SPDX-License-Identifier: MIT
// The tool's run: the output type, the setup every symbol shares, one run and one file of a
// batch, with the exit codes of what failed.
#include "Tool.h"

#include "RunSteps.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "CodePage.h"
#include "OptionTable.h"
#include "Outputs.h"
#include "Text.h"

namespace tessmaru::cli {

// The process settings, the output type and the comments a run needs.
RunSetup prepare(const Options& o, std::ostream& err, const Console& console)
{
    try {
        SetAnsiCodePage(processCodePage(o));
    } catch (const Exception&) {
        // Only the name given can be unknown (auto, 932 and utf-8 always are), and it
        // is the user's text: quoted, so that the message stays one line.
        throw Failure{exitUsage, "Unknown code page: " + Quoted(o.codepage) +
                                     "; --codepage takes auto, 932, utf-8 or another code page iconv knows"};
    }
    RunSetup setup;
    setup.type = OutputTypeOf(o);
    if (setup.type == OutputType::none)
        throw Failure{exitUsage, "cannot tell the output type of " + Quoted(o.output) + "; use -t"};
    if (isPicture(setup.type) && (o.output.empty() || o.output == "-") && console.outIsTerminal)
        throw Failure{exitUsage, "standard output is a terminal: give -o FILE for the " + std::string(TypeName(setup.type)) +
                                     " picture, or redirect standard output to a file or pipe"};
    // The PBM text is the component's own format, whatever the tool can draw.
    if (setup.type == OutputType::pbmtext && o.margin != 4)
        throw Failure{exitUsage, "the PBM text keeps the component's quiet zone of 4 modules: --margin " +
                                     std::to_string(o.margin) + " is for pictures and the terminal"};
    if (setup.type == OutputType::pbmtext && o.scale > 10)
        throw Failure{exitUsage, "the PBM text takes the component's scales of 1 to 10: --scale " + std::to_string(o.scale) +
                                     " is for pictures"};
    if (WritesSymbolFiles(o) && !isPicture(setup.type))
        throw Failure{exitUsage, "a file a symbol (-o " + Quoted(o.output) + " with --series) is made for pictures; the " +
                                     std::string(TypeName(setup.type)) + " output is one text"};
    WarnWithoutEffect(o, setup.type, err);
    if ((o.fgAlpha != 255 || o.bgAlpha != 255) && isPicture(setup.type) && setup.type != OutputType::pbm &&
        !KeepsAlpha(setup.type))
        err << "tessmaru: warning: the alpha of --fg and --bg is drawn in png, svg and pdf only; the "
            << TypeName(setup.type) << " output is opaque\n";
    if (!o.font.empty() && isPicture(setup.type)) {
        TFont font;
        font.Name = o.font;
        warnAboutFont(font, err);
    }
    setComments(o, setup, err);
    return setup;
}

int PrepareRun(const Options& o, std::ostream& err, RunSetup& setup)
{
    return guarded(err, [&] {
        setup = prepare(o, err);
        return exitOk;
    });
}

int MakeFile(const Options& o, const RunSetup& setup, const std::string& text, std::vector<std::uint8_t>& file,
             std::ostream& err, const std::string& where)
{
    return guarded(
        err,
        [&] {
            TQRCode qr;
            configure(qr, o, setup);
            setText(qr, o, text, err, where);
            paint(qr, o, setup.type);
            if (o.verify) verifyOutput(qr, o, setup.type);
            file = outputBytes(qr, o, setup.type);
            if (o.info) printInfo(qr, err, where);
            return exitOk;
        },
        where);
}

OutputType OutputTypeOf(const Options& o)
{
    if (o.type != OutputType::none) return o.type;
    if (o.output.empty()) return OutputType::utf8;
    if (o.output == "-") return OutputType::pbmtext;
    return TypeFromExtension(o.output);
}

Console ProcessConsole()
{
    const bool terminal = ::isatty(1) == 1;
    const char* noColor = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    const bool colours = terminal && !(noColor && *noColor) && !(term && std::string_view(term) == "dumb");
    return {&std::cin, ::isatty(0) == 1, terminal, colours};
}

int Run(const Options& options, std::ostream& out, std::ostream& err, const Console& console)
{
    return guarded(err, [&] {
        const RunSetup setup = prepare(options, err, console);
        Options o = options;
        // The default drawing on a terminal: its own colours, whatever the theme's.
        o.terminalColours = o.type == OutputType::none && o.output.empty() && console.outTakesColours;
        if (!o.text && !o.input) o.text = textFromStandardInput(o, console);
        TQRCode qr;
        configure(qr, o, setup);
        if (o.text) setText(qr, o, *o.text, err, "");
        if (o.input) loadInput(qr, o, console);
        makeAndWrite(qr, o, setup.type, o.output, out, err);
        return exitOk;
    });
}

} // namespace tessmaru::cli

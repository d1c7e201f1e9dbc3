// SPDX-License-Identifier: MIT
// tessmaru-docgen: the manual page and the shell completions of the tool, written
// at build time from the option table and the --help text made from it, so that
// neither can say something other than the tool itself.
//
//   tessmaru-docgen man OUT              tessmaru(1)
//   tessmaru-docgen gui-man HELP OUT     tessmaru-gui(1), from the window's --help text
//   tessmaru-docgen watcher-man OUT      tessmaru-clipboard-watch(1)
//   tessmaru-docgen bash|zsh|fish OUT    the completion for that shell
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "OptionTable.h"

// Where the programs and the shared files are installed, as the build says.
#ifndef TESSMARU_BINDIR
#define TESSMARU_BINDIR "/usr/bin"
#endif
#ifndef TESSMARU_DATADIR
// Has to be a string literal: GuiManPage puts the desktop entry's path together by writing the
// macro next to another literal, as ManPage does with TESSMARU_BINDIR, so a bare path from the
// build would not compile.
#define TESSMARU_DATADIR "/usr/share"
#endif

namespace tessmaru::cli {
namespace {

// Each newline becomes one space. The man pages and the shell scripts both need this: roff()
// guards just the first character of its text, and a line break inside a completion's description
// would split the generated command.
std::string oneLine(std::string_view help)
{
    std::string s(help);
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

// Strips spaces at both ends but leaves tabs and newlines alone.
std::string trim(std::string_view s)
{
    const auto b = s.find_first_not_of(' ');
    // Text that is empty or all spaces ends here with an empty string; without this test, substr
    // would be called with npos and throw.
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

// Splits s at every separator that stands outside parentheses.
std::vector<std::string> splitOutside(std::string_view s, char separator)
{
    // Starting with one empty part keeps parts.back() valid from the first character and gives
    // even empty input a part 0, which Choices reads without asking for the size.
    std::vector<std::string> parts(1);
    int depth = 0;
    for (const char c : s) {
        // Depth counts nested parentheses, which stay in the parts. Split at ',', "a (x, y), b"
        // gives "a (x, y)" and " b", with the space kept for the caller to trim. The text must
        // have balanced parentheses, as a separator counts at depth 0 alone.
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == separator && depth == 0) parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

// The values an option offers, read from its help as --help shows it: the
// alternatives of "a (note) | b | c; more text", each the one word left once its
// notes in parentheses and after a comma are gone; "1..40" stands for each number.
// Alternatives of several words ("another code page") are no fixed value.
std::vector<std::string> Choices(const OptionEntry& e)
{
    // Joined before the search, so that alternatives broken over two lines, with the '|' at the
    // end of the first, still show the " | " looked for next.
    const std::string help = oneLine(e.help);
    // An empty result tells the completions that the option takes no value or a free one. A '|'
    // without a space on both sides does not make a list.
    if (!e.value || help.find(" | ") == std::string::npos) return {};
    std::vector<std::string> values;
    // The part before the first ';' is cut at each '|': "a (note) | b, default | two words; more"
    // yields the values a and b. The inner split's temporary lives until the outer call has
    // returned, and the outer result owns its strings, so the views passed between them do not
    // dangle.
    for (const std::string& alternative : splitOutside(splitOutside(help, ';')[0], '|')) {
        std::string word;
        int depth = 0;
        for (const char c : alternative) {
            if (c == '(') ++depth;
            else if (c == ')') --depth;
            else if (depth == 0) word += c;
        }
        // Notes in parentheses are already gone, so this drops what follows a comma: " b, default
        // " becomes "b".
        word = trim(splitOutside(word, ',')[0]);
        if (word.empty() || word.find(' ') != std::string::npos) continue;
        const auto dots = word.find("..");
        // The digit test keeps a word that merely contains ".." out of the number parsing. Text
        // after the dots that is no number makes stoi throw, which main reports as a failed build.
        if (dots != std::string::npos && std::isdigit(static_cast<unsigned char>(word[0]))) {
            const int lo = std::stoi(word.substr(0, dots)), hi = std::stoi(word.substr(dots + 2));
            // "1..40" adds the 40 words 1 to 40. A range may span at most 64, so "0..64" still
            // adds its 65 numbers while "1..1000" adds none, which keeps the completion lists
            // short.
            for (int v = lo; v <= hi && hi - lo <= 64; ++v) values.push_back(std::to_string(v));
            continue;
        }
        values.push_back(word);
    }
    return values;
}

// The value's word in the table decides this, and it must be exactly FILE. The null test comes
// first because options without a value have a null pointer here, and string_view makes the
// comparison one of text instead of addresses.
bool takesFile(const OptionEntry& e) { return e.value && std::string_view(e.value) == "FILE"; }

// --- roff ---------------------------------------------------------------------------

std::string roff(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        // A backslash begins an escape in roff, so it is written as \e. A plain '-' may be set as
        // a typographic hyphen, while \- stays a minus sign that can be copied into a shell.
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // A line that begins with '.' or ' is read by roff as a request and would vanish from the
    // page; the zero-width \& in front makes it text. Just the start of the string is guarded, so
    // text of several lines goes through roffLines instead.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Escapes line by line so that each line gets roff()'s guard at its start. The result ends in a
// newline even if the text did not, so that the macro written after it begins a line of its own.
std::string roffLines(std::string_view text)
{
    std::string out;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) out += roff(line) + "\n";
    return out;
}

// The parts of the --help text around the options: the description under the usage
// line, the operand's line and the exit status line at the end.
struct HelpFrame {
    std::string description, operand;
    // Pairs of exit code and meaning, in the order in which the help text names them.
    std::vector<std::pair<std::string, std::string>> exits;
};

// Walks the help text forward once with a shared index: description, then operand, then exit
// status. The order matters: if no line starts with "  TEXT", the index stands at the end, the
// exit status is not found either, and the function throws.
HelpFrame Frame()
{
    HelpFrame f;
    std::vector<std::string> lines;
    std::istringstream in(HelpText());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::size_t i = 1;
    for (; i < lines.size() && !lines[i].empty(); ++i) f.description += lines[i] + "\n";
    for (; i < lines.size(); ++i)
        if (lines[i].starts_with("  TEXT")) {
            // 6 is the length of "  TEXT", two spaces and the word.
            f.operand = trim(lines[i].substr(6));
            break;
        }
    // The exit status ends the text, over one line or more.
    const std::string head = "Exit status: ";
    std::string tail;
    // Once the head is found, tail is no longer empty and all lines after it are joined on, with a
    // space between. Text added to the help below the exit status would therefore end up in the
    // last meaning.
    for (std::size_t k = i; k < lines.size(); ++k)
        if (lines[k].starts_with(head) || !tail.empty()) tail += (tail.empty() ? "" : " ") + lines[k];
    if (!tail.starts_with(head)) throw std::runtime_error("the help text ends without its exit status lines");
    tail = tail.substr(head.size());
    if (tail.ends_with('.')) tail.pop_back();
    // "0 done, 2 bad usage (no data, bad option)." gives ("0", "done") and ("2", "bad usage (no
    // data, bad option)"): the comma in parentheses does not split, and the first space parts code
    // from meaning.
    for (const std::string& part : splitOutside(tail, ',')) {
        const std::string p = trim(part);
        const auto space = p.find(' ');
        f.exits.emplace_back(p.substr(0, space), p.substr(space + 1));
    }
    return f;
}

// For letter o, name output and value FILE the term is "\fB\-o\fR, \fB\-\-output\fR \fIFILE\fR":
// names bold, value italic. The result is finished roff and must not go through roff() again,
// which would escape its font changes.
std::string optionTerm(const OptionEntry& e)
{
    std::string term;
    if (e.letter) term += "\\fB\\-" + std::string(1, e.letter) + "\\fR, ";
    term += "\\fB\\-\\-" + roff(e.name) + "\\fR";
    if (e.value) term += " \\fI" + roff(e.value) + "\\fR";
    return term;
}

// Command and explanation in plain text; ManPage escapes both. A command may quote with single
// quotes alone, since CheckExample knows no other shell syntax.
constexpr const char* examples[][2] = {
    {"tessmaru 'HELLO WORLD'", "Draws the symbol on the terminal."},
    {"tessmaru -l M -o hello.png 'HELLO WORLD'", "A PNG of the smallest version at level M."},
    {"tessmaru -i data.bin --series connect -n 4 -t pbmtext -o series.pbm --info",
     "Four structured-append symbols of a file's bytes as PBM text, each symbol's version, mode and mask on "
     "standard error."},
    {"tessmaru --series connect -n 6 --columns 3 --numbering head -o grid.png -i long.txt",
     "A numbered series of six symbols in a grid of three columns."},
    {"tessmaru -o symbol.emf 'vector'", "An Enhanced Metafile (also .wmf and .svg)."},
    {"tessmaru --batch urls.txt -o 'sym%05d.png'", "One file for each line of urls.txt: sym00001.png, sym00002.png, ..."},
    {"tessmaru --watch -o follow.png", "Writes follow.png anew for every text copied on the desktop."},
};

// An example's words as the shell splits them (single quotes only, which is all the
// examples use), parsed as the tool parses its command line: an example that the
// tool would refuse stops the build instead of going into the page.
void CheckExample(const std::string& command)
{
    // The first word lands where argv[0] belongs, so the program's name must open each example.
    // Several spaces in a row start just one new word.
    std::vector<std::string> words(1);
    bool quoted = false;
    for (const char c : command) {
        if (c == '\'') quoted = !quoted;
        else if (c == ' ' && !quoted) {
            if (!words.back().empty()) words.emplace_back();
        } else words.back() += c;
    }
    // The pointers lead into the strings of words, so words must not change from here on. The
    // closing null pointer stands at argv[argc], as it does for main, and is not counted in the
    // size passed.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    int code = 0;
    if (!ParseArguments(static_cast<int>(words.size()), argv.data(), out, err, code) && code != exitOk)
        throw std::runtime_error("the example \"" + command + "\" is refused: " + err.str());
}

std::string ManPage()
{
    // Read before anything is written, so a help text of an unexpected shape stops the page at
    // once.
    const HelpFrame f = Frame();
    std::ostringstream m;
    m << ".\\\" SPDX-License-Identifier: MIT\n"
      << ".\\\" Made by tessmaru-docgen from the option table; edit the table, not this page.\n"
      << ".TH TESSMARU 1 \"\" \"tessmaru " TESSMARU_VERSION "\" \"User Commands\"\n"
      << ".SH NAME\ntessmaru \\- make QR Code symbols as PBM text, pictures or terminal drawings\n"
      << ".SH SYNOPSIS\n.B tessmaru\n[\\fIOPTIONS\\fR] [\\fITEXT\\fR]\n"
      << ".SH DESCRIPTION\n"
      << roffLines(f.description)
      << ".PP\nWith neither \\fITEXT\\fR nor \\fB\\-i\\fR, the text comes from standard input when that is not a "
         "terminal, one final newline dropped.\nAn option may be shortened to any prefix of its long name that "
         "names no other; a value follows as the next argument or after \\fB=\\fR.\n"
      << ".TP\n\\fITEXT\\fR\n"
      << roff(f.operand) << "\n"
      << ".SH OPTIONS\n";
    // The page keeps the table's order. A heading stands on the first option of a group; a null or
    // empty one leaves the option in the current subsection.
    for (const OptionEntry& e : OptionTable()) {
        if (e.heading && *e.heading)
            m << ".SS " << roff(trim(std::string_view(e.heading).substr(0, std::string_view(e.heading).find(':')))) << "\n";
        // oneLine has to come before roff: a help line starting with '.' in the middle of the text
        // would otherwise reach the page without a guard.
        m << ".TP\n" << optionTerm(e) << "\n" << roff(oneLine(e.help)) << "\n";
    }
    m << ".SH EXIT STATUS\n";
    for (const auto& [code, meaning] : f.exits) m << ".TP\n.B " << code << "\n" << roff(meaning) << "\n";
    m << ".SH ENVIRONMENT\n"
      << ".TP\n.BR DISPLAY \", \" WAYLAND_DISPLAY\nWhen either is set, \\fB\\-\\-watch\\fR follows the desktop "
         "clipboard (X11, or Wayland through XWayland's \\fBDISPLAY\\fR) by starting \\fBtessmaru\\-clipboard\\-watch\\fR; "
         "otherwise it reads lines of standard input.\n"
      << ".TP\n.B PATH\nWhere \\fBtessmaru\\-clipboard\\-watch\\fR is looked for when it is not beside the tool.\n"
      << ".TP\n.B TESSMARU_PORTABLE\nSet to 1, the encoder uses its portable forms even where the processor has "
         "the 512\\-bit instructions of its wide forms; the symbols are the same.\n"
      << ".TP\n.BR FONTCONFIG_FILE \", \" FONTCONFIG_PATH\nRead by fontconfig, which finds the font of the comments.\n"
      << ".SH FILES\n"
      << ".TP\n.I " << roff(TESSMARU_BINDIR "/tessmaru-clipboard-watch")
      << "\nThe desktop clipboard watcher of \\fB\\-\\-watch\\fR, in the "
         "\\fBtessmaru\\-gui\\fR package.\n"
      << ".TP\n.I /etc/fonts/fonts.conf\nfontconfig's configuration, through which \\fB\\-\\-font\\fR is found.\n"
      << ".TP\n.I /usr/share/fonts/\nThe fonts of the comments (DejaVu Sans, and IPA Gothic for Japanese text).\n"
      << ".SH EXAMPLES\n";
    for (const auto& [command, what] : examples) {
        // Throws if the tool refuses the command, so no page is written with a broken example.
        CheckExample(command);
        m << ".TP\n.B " << roff(command) << "\n" << roff(what) << "\n";
    }
    m << ".SH SEE ALSO\n.BR tessmaru\\-gui (1),\n.BR qrencode (1),\n.BR zint (1),\n.BR zbarimg (1)\n";
    return m.str();
}

// tessmaru-gui(1) from the window's own --help (Qt's parser writes it): its options
// are the lines under "Options:", two spaces in, the help after a gap of two.
std::string GuiManPage(const std::string& help)
{
    std::ostringstream m;
    m << ".\\\" SPDX-License-Identifier: MIT\n"
      << ".\\\" Made by tessmaru-docgen from tessmaru-gui --help.\n"
      << ".TH TESSMARU\\-GUI 1 \"\" \"tessmaru " TESSMARU_VERSION "\" \"User Commands\"\n"
      << ".SH NAME\ntessmaru\\-gui \\- the smallest QR Code symbol for a line of text, in a window\n"
      << ".SH SYNOPSIS\n.B tessmaru\\-gui\n[\\fIOPTIONS\\fR]\n"
      << ".SH DESCRIPTION\n\\fBtessmaru\\-gui\\fR shows the smallest symbol for the text typed, after every keystroke, "
         "and copies its bitmap (8 pixels per module) to the desktop clipboard.\n"
      << ".SH OPTIONS\n";
    // Each option: its names, then its help, continued on lines indented further.
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream in(help);
    bool inOptions = false;
    for (std::string line; std::getline(in, line);) {
        // The line must match exactly; options are collected from here until an empty line.
        if (line == "Options:") {
            inOptions = true;
            continue;
        }
        // An empty line closes the section, while an unindented line with text is passed over and
        // leaves it open.
        if (!inOptions || !line.starts_with("  ")) {
            inOptions = inOptions && !line.empty();
            continue;
        }
        // A third space marks a continuation of the help above. Reading line[2] is valid even for
        // a line of two spaces, as a string gives a null character at its size.
        if (line[2] == ' ' && !entries.empty()) {
            entries.back().second += " " + trim(line);
            continue;
        }
        const auto gap = line.find("  ", 2);
        if (gap == std::string::npos) continue;
        std::string term;
        for (const std::string& name : splitOutside(line.substr(2, gap - 2), ',')) {
            std::string n = trim(name);
            std::string value;
            if (const auto lt = n.find(" <"); lt != std::string::npos) {
                value = n.substr(lt + 2, n.size() - lt - 3);
                n = n.substr(0, lt);
            }
            term += (term.empty() ? "" : ", ") + std::string("\\fB") + roff(n) + "\\fR" +
                    (value.empty() ? "" : " \\fI" + roff(value) + "\\fR");
        }
        // The term is already roff with its font changes, whereas the help stays plain, because
        // continuation lines may still be added to it; it is escaped when the entries are written.
        entries.emplace_back(term, trim(line.substr(gap)));
    }
    for (const auto& [term, text] : entries) m << ".TP\n" << term << "\n" << roff(text) << "\n";
    const std::size_t options = entries.size();
    // Stops the build if the window's help changes its layout, instead of writing a page with an
    // empty options section.
    if (options == 0) throw std::runtime_error("the window's help lists no options");
    // The examples below use these.
    for (const char* used : {"--watch", "--screenshot <"})
        if (help.find(std::string("  ") + used) == std::string::npos)
            throw std::runtime_error(std::string("the window's help has no ") + used + ", which the page's examples use");
    // The text from here on is fixed and does not follow the window's help, apart from the two
    // option names just checked; changes in the window's behaviour must be carried over by hand.
    m << ".PP\nThe window also takes Qt's own options, such as \\fB\\-platform\\fR \\fIname\\fR.\n"
      << ".SH EXIT STATUS\n.TP\n.B 0\nThe window was closed, or the screenshot was saved.\n"
      << ".TP\n.B 1\nThe window could not start or the screenshot could not be written.\n"
      << ".SH ENVIRONMENT\n.TP\n.BR DISPLAY \", \" WAYLAND_DISPLAY\nThe desktop the window opens on.\n"
      << ".TP\n.B QT_QPA_PLATFORM\nQt's platform plugin (xcb, wayland, offscreen).\n"
      << ".SH FILES\n.TP\n.I " << roff(TESSMARU_DATADIR "/applications/org.tessmaru.Tessmaru.desktop")
      << "\nThe desktop entry.\n"
      << ".TP\n.I /usr/share/fonts/\nThe fonts of the window's labels (DejaVu Sans, IPA Gothic).\n"
      << ".SH EXAMPLES\n.TP\n.B tessmaru\\-gui \\-\\-watch\nThe window follows every text copied on the desktop.\n"
      << ".TP\n.B tessmaru\\-gui \\-\\-screenshot window.png\nSaves a picture of the window as it opens.\n"
      << ".SH SEE ALSO\n.BR tessmaru (1)\n";
    return m.str();
}

// tessmaru-clipboard-watch(1): the helper of --watch, which people rarely start
// themselves; the page says what it writes.
std::string WatcherManPage()
{
    // Fixed text with its hyphens escaped by hand, since nothing here passes through roff(). No
    // check ties it to the watcher, so a change to the watcher's output format or exit codes has
    // to be repeated here.
    std::ostringstream m;
    m << ".\\\" SPDX-License-Identifier: MIT\n"
      << ".TH TESSMARU\\-CLIPBOARD\\-WATCH 1 \"\" \"tessmaru " TESSMARU_VERSION "\" \"User Commands\"\n"
      << ".SH NAME\ntessmaru\\-clipboard\\-watch \\- the desktop clipboard's texts for tessmaru \\-\\-watch\n"
      << ".SH SYNOPSIS\n.B tessmaru\\-clipboard\\-watch\n"
      << ".SH DESCRIPTION\n\\fBtessmaru \\-\\-watch\\fR starts this program when a display is there; the tool itself "
         "links no Qt. It follows the desktop clipboard (X11, or Wayland through XWayland) and, for every text copied "
         "after it started, writes to standard output the text's length in bytes in decimal, a newline, and the "
         "text in UTF\\-8. Its first line, \\fBtessmaru\\-clipboard\\-watch 1\\fR, says that it follows the clipboard.\n"
      << ".PP\nIt ends when its standard input reaches its end or its standard output has no reader.\n"
      << ".SH EXIT STATUS\n.TP\n.B 0\nIts input ended or its reader went away.\n"
      << ".TP\n.B 1\nThe display could not be reached.\n"
      << ".SH ENVIRONMENT\n.TP\n.B DISPLAY\nThe X display whose clipboard it follows.\n"
      << ".SH SEE ALSO\n.BR tessmaru (1),\n.BR tessmaru\\-gui (1)\n";
    return m.str();
}

// --- Completions ----------------------------------------------------------------------

std::string joined(const std::vector<std::string>& words)
{
    // Adds no quoting: the words go into a quoted list that the shell splits at spaces. Choices
    // keeps to that by dropping alternatives with a space in them.
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// Gives a pattern for bash's case, such as "-o|--output", so that either spelling before the
// cursor selects the same arm.
std::string names(const OptionEntry& e)
{
    return (e.letter ? "-" + std::string(1, e.letter) + "|" : std::string()) + "--" + e.name;
}

std::string Bash()
{
    std::vector<std::string> all;
    // The arms for fixed values are collected apart because the script places them after the arm
    // for files, which is complete only when the whole table has been read.
    std::ostringstream cases;
    std::vector<std::string> files, free;
    for (const OptionEntry& e : OptionTable()) {
        if (e.letter) all.push_back("-" + std::string(1, e.letter));
        all.push_back(std::string("--") + e.name);
        // An option without a value gets no arm, so the word after it is completed by the default
        // arm like any other.
        if (!e.value) continue;
        // Asked before Choices, so a FILE option is completed with file names even if its help
        // contains a list.
        if (takesFile(e)) files.push_back(names(e));
        else if (const auto values = Choices(e); !values.empty())
            cases << "        " << names(e) << ") words='" << joined(values) << "' ;;\n";
        else free.push_back(names(e));
    }
    std::ostringstream b;
    // For "--level=M" bash passes the words "--level", "=" and "M": cur is M, prev is "=", and
    // prev is then taken from two words back. With "=" itself under the cursor, prev is already
    // right and cur is emptied. The arms for files and free values return; those for fixed values
    // set words and go on to the compgen at the end.
    b << "# SPDX-License-Identifier: MIT\n"
      << "# bash completion for tessmaru " TESSMARU_VERSION ", made from its option table.\n"
      << "# It needs nothing of the bash-completion package.\n"
      << "_tessmaru()\n{\n"
      << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
      << "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      << "    local words=\n"
      << "    # --name=value: bash makes '=' a word of its own; without '=' among the\n"
      << "    # word breaks, the value is the part of the word after it\n"
      << "    if [[ $cur == = ]]; then\n"
      << "        cur=\n"
      << "    elif [[ $prev == = ]] && (( COMP_CWORD > 1 )); then\n"
      << "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
      << "    elif [[ $cur == --*=* ]]; then\n"
      << "        prev=${cur%%=*}\n"
      << "        cur=${cur#*=}\n"
      << "    fi\n"
      << "    case $prev in\n"
      << "        " <<
        [&] {
            // Joins the patterns into one arm, as in "-i|--input|-o|--output". The table must have
            // at least one FILE option, or the arm would be a bare ")" and bash would reject the
            // script; the list of free values below has the same need.
            std::string s;
            for (auto& f : files) s += (s.empty() ? "" : "|") + f;
            return s;
        }()
      << ")\n"
      << "            compopt -o filenames 2>/dev/null\n"
      << "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
      << "            return ;;\n"
      << cases.str() << "        " <<
        [&] {
            std::string s;
            for (auto& f : free) s += (s.empty() ? "" : "|") + f;
            return s;
        }()
      << ")\n"
      << "            COMPREPLY=()\n"
      << "            return ;;\n"
      << "        *)\n"
      << "            if [[ $cur == -* ]]; then\n"
      << "                words='" << joined(all) << "'\n"
      << "            else\n"
      << "                COMPREPLY=()\n"
      << "                return\n"
      << "            fi ;;\n"
      << "    esac\n"
      << "    mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$cur\")\n"
      << "}\n"
      << "complete -F _tessmaru tessmaru\n";
    return b.str();
}

// The text inside zsh's [...] and fish's '...': its quotes and brackets escaped.
std::string zshDescription(const OptionEntry& e)
{
    std::string out;
    for (const char c : oneLine(e.help)) {
        // Inside single quotes a shell cannot escape a quote, so the string is closed, a quote
        // added with a backslash, and the string opened again: don't becomes don'\''t.
        if (c == '\'') out += "'\\''";
        else if (c == '[' || c == ']' || c == ':' || c == '\\') out += std::string("\\") + c;
        else out += c;
    }
    return out;
}

std::string Zsh()
{
    std::ostringstream z;
    // The #compdef tag must be on the first line, where zsh's completion system looks for it, so
    // the licence comes second.
    z << "#compdef tessmaru\n"
      << "# SPDX-License-Identifier: MIT\n"
      << "# zsh completion for tessmaru " TESSMARU_VERSION ", made from its option table.\n"
      << "_arguments -s -S \\\n";
    for (const OptionEntry& e : OptionTable()) {
        // Names both spellings as excluding each other, so that zsh stops offering the long one
        // once the short one is typed, and the reverse.
        const std::string exclusive = e.letter ? "(-" + std::string(1, e.letter) + " --" + e.name + ")" : "";
        // For letter o, name output and value FILE the finished line is '(-o
        // --output)'{-o+,--output=}'[help]:FILE:_files'. The braces stand outside the quotes so
        // that zsh expands them into two specifications; the last quote opened here stays open
        // until the line is written.
        std::string argument;
        if (e.letter)
            argument = "'" + exclusive + "'{-" + std::string(1, e.letter) + (e.value ? "+" : "") + ",--" + e.name +
                       (e.value ? "=" : "") + "}'";
        else argument = "'--" + std::string(e.name) + (e.value ? "=" : "");
        argument += "[" + zshDescription(e) + "]";
        if (e.value) {
            // A lone space as action makes zsh expect a value but offer no matches, which suits
            // free text.
            std::string action;
            if (takesFile(e)) action = "_files";
            else if (const auto values = Choices(e); !values.empty()) action = "(" + joined(values) + ")";
            else action = " ";
            argument += ":" + std::string(e.value) + ":" + action;
        }
        z << "  " << argument << "' \\\n";
    }
    // The text operand, again without matches. This line has no backslash at its end and so
    // finishes the command that the option lines continue.
    z << "  '1:TEXT: '\n";
    return z.str();
}

std::string fishQuoted(std::string_view s)
{
    std::string out = "'";
    for (const char c : s) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string Fish()
{
    std::ostringstream f;
    // The plain -f switches file names off for the whole command; options that take a file switch
    // them on again with -F.
    f << "# SPDX-License-Identifier: MIT\n"
      << "# fish completion for tessmaru " TESSMARU_VERSION ", made from its option table.\n"
      << "complete -c tessmaru -f\n";
    for (const OptionEntry& e : OptionTable()) {
        f << "complete -c tessmaru";
        if (e.letter) f << " -s " << e.letter;
        f << " -l " << e.name;
        if (takesFile(e)) f << " -r -F";
        else if (const auto values = Choices(e); !values.empty()) f << " -x -a " << fishQuoted(joined(values));
        else if (e.value) f << " -x";
        // Needs no test for a value: an option without one has received none of the flags above,
        // since Choices returns nothing for it.
        f << " -d " << fishQuoted(oneLine(e.help)) << "\n";
    }
    return f.str();
}

// Binary mode keeps the bytes as they are. An empty file gives an empty string, which GuiManPage
// then refuses for listing no options.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace
} // namespace tessmaru::cli

// Returns 0 when the file is written, 1 when making or writing it failed and 2 for a wrong command
// line, so a build step can stop on either.
int main(int argc, char** argv)
{
    using namespace tessmaru::cli;
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        std::string text;
        if (args.size() == 2 && args[0] == "man") text = ManPage();
        else if (args.size() == 3 && args[0] == "gui-man") text = GuiManPage(slurp(args[1]));
        else if (args.size() == 2 && args[0] == "watcher-man") text = WatcherManPage();
        else if (args.size() == 2 && args[0] == "bash") text = Bash();
        else if (args.size() == 2 && args[0] == "zsh") text = Zsh();
        else if (args.size() == 2 && args[0] == "fish") text = Fish();
        else {
            std::cerr << "usage: tessmaru-docgen man|watcher-man|bash|zsh|fish OUT, or gui-man HELP OUT\n";
            return 2;
        }
        // Opened after the text is complete, so a refused example or a changed help text leaves an
        // existing output file untouched.
        std::ofstream out(args.back(), std::ios::binary);
        out << text;
        // Closed before the test because buffered data may reach the disk only now; a full disk
        // would otherwise go unnoticed.
        out.close();
        if (!out) throw std::runtime_error("cannot write " + args.back());
    } catch (const std::exception& e) {
        std::cerr << "tessmaru-docgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

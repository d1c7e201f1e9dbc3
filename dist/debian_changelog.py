#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Debian changelog of a package, gzipped as Debian ships it, from CHANGELOG.md.

    debian_changelog.py CHANGELOG.md PACKAGE VERSION MAINTAINER OUT.gz

VERSION is the project's; the newest section must be of it, so that a package
never ships a changelog that stops a version short.

Each "## [VERSION] - DATE" section becomes an entry; its "### Kind" headings
prefix the items. A section dated "Unreleased" takes SOURCE_DATE_EPOCH's time (make
package sets it to the last commit's), or the time of the run. The file is the same on every run for the same input (gzip keeps
no name and no time)."""
import datetime
import gzip
import os
import re
import sys
import textwrap


def entries(markdown):
    version = date = kind = None
    items = []
    for line in markdown.splitlines():
        heading = re.match(r"^## \[([^\]]+)\](?: - (\S+))?", line)
        if heading:
            if version and version.lower() != "unreleased":
                yield version, date, items
            version, date, kind, items = heading.group(1), heading.group(2), None, []
            continue
        if version is None:
            continue
        sub = re.match(r"^### (.+)", line)
        if sub:
            kind = sub.group(1).strip()
        elif line.startswith("- "):
            items.append(f"{kind}: {line[2:].strip()}" if kind else line[2:].strip())
        elif line.startswith("  ") and items:
            items[-1] += " " + line.strip()
    if version and version.lower() != "unreleased":
        yield version, date, items


def when(date):
    if date and re.fullmatch(r"\d{4}-\d{2}-\d{2}", date):
        day = datetime.datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
    else:
        epoch = os.environ.get("SOURCE_DATE_EPOCH")
        # The time of day too: a release dated the same day stands at its midnight,
        # and the entry on top must be the newer.
        day = (datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch
               else datetime.datetime.now(datetime.timezone.utc))
        day = day.replace(microsecond=0)
    return day.strftime("%a, %d %b %Y %H:%M:%S +0000")


def main():
    source, package, version, maintainer, out = sys.argv[1:6]
    with open(source, encoding="utf-8") as f:
        markdown = f.read()
    text = []
    found = list(entries(markdown))
    if not found or found[0][0] != version:
        sys.exit(f"{source}: the newest section is {found[0][0] if found else 'missing'}, "
                 f"not the project's version {version}")
    for version, date, items in found:
        # Markdown's code marks and links mean nothing in a text file.
        lines = []
        for item in items or ["No change a user sees."]:
            item = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", item).replace("`", "")
            lines += textwrap.wrap(item, 76, initial_indent="  * ", subsequent_indent="    ",
                                   break_on_hyphens=False, break_long_words=False)
        text.append(f"{package} ({version}) unstable; urgency=medium\n\n" + "\n".join(lines) +
                    f"\n\n -- {maintainer}  {when(date)}\n")
    if not text:
        sys.exit(f"{source}: no version section")
    with open(out, "wb") as f:
        with gzip.GzipFile(filename="", mode="wb", fileobj=f, compresslevel=9, mtime=0) as z:
            z.write("\n".join(text).encode("utf-8"))


if __name__ == "__main__":
    main()

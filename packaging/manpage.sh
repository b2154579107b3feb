#!/bin/sh
# Writes a gzip-compressed manual page from a program's --help text:
#   manpage.sh PROGRAM NAME "SUMMARY" VERSION OUT.1.gz
# The usage line becomes the synopsis, the text before the first heading the
# description, each "heading:" line a section, and indented lines keep their
# columns.
set -eu
program=$1 name=$2 summary=$3 version=$4 out=$5

"$program" --help | awk -v name="$name" -v summary="$summary" -v version="$version" '
function roff(text) {
    gsub(/\\/, "\\e", text)
    gsub(/-/, "\\-", text)
    sub(/^[.'"'"']/, "\\\\\\&&", text)
    return text
}
function emit(line) { body = body line "\n" }
function endblock() { if (nofill) { emit(".fi"); nofill = 0 } }
/^[Uu]sage: / {
    sub(/^[Uu]sage: +/, "")
    synopsis = roff($0)
    next
}
/^$/ { endblock(); paragraph = 1; next }
/^[^ ].*:$/ {
    endblock()
    sub(/:$/, "")
    heading = $0
    note = ""
    if (match(heading, / \(.*\)$/)) {
        note = substr(heading, RSTART + 1)
        heading = substr(heading, 1, RSTART - 1)
    }
    emit(".SH " toupper(roff(heading)))
    if (note != "")
        emit(roff(note))
    described = 1
    paragraph = 0
    next
}
/^ / {
    if (!described) { emit(".SH DESCRIPTION"); described = 1 }
    if (!nofill) { emit(".nf"); nofill = 1 }
    emit(roff($0))
    next
}
{
    if (!described) { emit(".SH DESCRIPTION"); described = 1; paragraph = 0 }
    if (paragraph) { emit(".PP"); paragraph = 0 }
    emit(roff($0))
}
END {
    endblock()
    printf ".TH %s 1 \"\" \"xqj-program %s\" \"User Commands\"\n", toupper(name), version
    print ".SH NAME"
    printf "%s \\- %s\n", roff(name), roff(summary)
    print ".SH SYNOPSIS"
    print synopsis
    printf "%s", body
    print ".SH SEE ALSO"
    print "\\fBxqj\\-program\\fR(1), \\fBxqj\\-ctl\\fR(1), \\fBxqj\\-sim\\fR(1)"
}' | gzip -9n >"$out"

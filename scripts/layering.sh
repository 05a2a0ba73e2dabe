#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks that the tree's includes keep its layering: the dependency order of
# the folders, and no component reaching into another's internal headers
# except through a declared internal interface.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if camdev34_help_requested "$@"; then
    cat <<'HELP'
Usage: scripts/layering.sh [--quiet]
Checks that the tree's includes keep its layering, then prints the layering
as it checked it. It reads every C and C++ source and header
(and .def table) outside build*/ and hidden folders, and follows each
#include "..." (and each #include <...> that names a file of the tree) from
the repository root, or from the including file's folder when the file is
there. An include fails when

  - it goes down the dependency order, which is, from the top:
    platform/*.h (Export.h, Version.h), platform/camera_metadata/, the rest
    of platform/, helper/vendortags/, helper/metadata/, helper/module/,
    inherited/, device/, hal/virtual/ (which uses only platform/ and
    helper/module/legacy_camera_hal.h), tools/ (which reaches the device
    layer only through device/CameraDevice.h), support/, and last tests/,
    bench/, fuzz/ and examples/. So nothing outside tests/ includes tests/,
    and the libraries never include support/. examples/ and tests/consumer/
    are built against an install: they include installed headers only.

  - it reaches another component's internal header. A header is public when
    cmake/Camdev34Install.cmake installs it (the headers it names, and every
    header they include); support/ and tests/support/ are there for the
    tests, benchmarks and fuzz targets; any other header is internal to its
    component: its top-level folder, where platform/camera_metadata/ and the
    rest of platform/ are two, and a test folder belongs to the folder it
    mirrors (tests/device/ to device/). Another component may include an
    internal header only when the header declares itself an internal
    interface for it, on one line among its first 20:

        Internal interface for PATH[, PATH...]: why they may use it

    where each PATH is a folder or a file from the root (helper/metadata,
    fuzz/session_ops.cpp) and covers its test folder as well. A declaration
    fails when a PATH is not in the tree, when it gives no reason, or when
    the header is installed (and so public anyway).

Each failure is one line, FILE:LINE: includes HEADER: RULE, and the exit
status is 1. The printout then gives each folder of the order with what it
may include and how many include lines of it were checked, the declared
internal interfaces with their users, and the last line
"layering: N files, M includes, no violation" (or "K violations").
--quiet prints the failures and the last line only (the test command uses
it). Anything else is refused with one line and status 2. To check a copy of
the tree, run the copy's own scripts/layering.sh.
HELP
    exit 0
fi
quiet=0
for arg in "$@"; do
    case "$arg" in
        --quiet) quiet=1 ;;
        *) camdev34_usage_error "unknown argument '$arg'" ;;
    esac
done

cd "$CAMDEV34_ROOT"

# The dependency order, from the top: the files of a folder (or of a glob)
# may include what the patterns after its bar name. A pattern ending in / is
# a folder, one with * a glob within a folder, @installed every installed
# header, anything else one file. A file belongs to the first row that holds it.
layers='
platform/*.h             | platform/*.h
platform/camera_metadata | platform/camera_metadata/ platform/*.h
platform                 | platform/
helper/vendortags        | helper/vendortags/ platform/
helper/metadata          | helper/metadata/ helper/vendortags/ platform/
helper/module            | helper/module/ helper/metadata/ helper/vendortags/ platform/
inherited                | inherited/ helper/ platform/
device                   | device/ inherited/ helper/ platform/
hal/virtual              | hal/virtual/ helper/module/legacy_camera_hal.h platform/
tools                    | tools/ hal/ device/CameraDevice.h helper/ platform/
support                  | support/ tools/ hal/ device/ inherited/ helper/ platform/
tests/consumer           | tests/consumer/ @installed
tests                    | tests/ support/ tools/ hal/ device/ inherited/ helper/ platform/
bench                    | bench/ support/ tools/ hal/ device/ inherited/ helper/ platform/
fuzz                     | fuzz/ support/ tools/ hal/ device/ inherited/ helper/ platform/
examples                 | examples/ @installed
'

# The public headers, as the install rules name them: the list
# CAMDEV34_PUBLIC_HEADERS, the globs appended to it, and the generated
# headers installed beside them. Everything they include is installed too
# (followed below, as the install rules follow it).
rules=cmake/Camdev34Install.cmake
rules_text=$(sed 's/#.*//' "$rules" | tr '\n' ' ')
public=()
if [[ $rules_text =~ set\(CAMDEV34_PUBLIC_HEADERS([^\)]*)\) ]]; then
    read -r -a public <<<"${BASH_REMATCH[1]}"
fi
if [ ${#public[@]} -eq 0 ]; then
    echo "layering: no set(CAMDEV34_PUBLIC_HEADERS ...) in $rules: cannot tell public headers" >&2
    exit 1
fi
while read -r glob_call; do
    [ -n "$glob_call" ] || continue
    var=$(sed -E 's/^file\(GLOB_RECURSE ([A-Za-z0-9_]+).*/\1/' <<<"$glob_call")
    pattern=$(grep -oE '\$\{PROJECT_SOURCE_DIR\}/[^ )]+' <<<"$glob_call" | tail -n 1 |
              sed 's|^${PROJECT_SOURCE_DIR}/||')
    if [[ -n $pattern && $rules_text =~ list\(APPEND\ CAMDEV34_PUBLIC_HEADERS\ \$\{$var\}\) ]]; then
        dir=$(dirname "$pattern")
        if [ -d "$dir" ]; then
            mapfile -t -O ${#public[@]} public < \
                <(find "$dir" -type f -name "$(basename "$pattern")")
        fi
    fi
done < <(grep -oE 'file\(GLOB_RECURSE [^)]*\)' <<<"$rules_text" || true)
generated=$(grep -oE 'install\(FILES \$\{CAMDEV34_GENERATED_DIR\}/[^ )]+' <<<"$rules_text" |
            sed 's|^install(FILES ${CAMDEV34_GENERATED_DIR}/||' | tr '\n' ' ' || true)

mapfile -t files < <(find . -mindepth 1 \( -type d \( -name 'build*' -o -name '.*' \) -prune \) -o \
    -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' -o -name '*.h' \
    -o -name '*.hh' -o -name '*.hpp' -o -name '*.hxx' -o -name '*.def' -o -name '*.inc' \) \
    -print | sed 's|^\./||' | LC_ALL=C sort)
if [ ${#files[@]} -eq 0 ]; then
    echo "layering: no sources found under $CAMDEV34_ROOT" >&2
    exit 1
fi

# The check itself, over the files in their sorted order (so that its output
# is the same from run to run); mawk runs it as well as gawk does.
program=$(cat <<'AWK'
# ---- Paths ------------------------------------------------------------------

# p with "." and ".." segments resolved; "" when it leaves the tree.
function normalize(p,    n, part, i, k, kept, out) {
    n = split(p, part, "/")
    k = 0
    for (i = 1; i <= n; i++) {
        if (part[i] == "" || part[i] == ".") continue
        if (part[i] == "..") {
            if (k == 0) return ""
            k--
            continue
        }
        kept[++k] = part[i]
    }
    out = ""
    for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") kept[i]
    return out
}

function dirOf(p) {
    if (index(p, "/") == 0) return ""
    sub(/\/[^\/]*$/, "", p)
    return p
}

function topOf(p) {
    sub(/\/.*$/, "", p)
    return p
}

# The header an include of file f names: from the folder of f when it is
# there, else from the root; "" for a header outside the tree.
function resolve(f, name,    local, d) {
    d = dirOf(f)
    local = normalize((d == "" ? "" : d "/") name)
    if (local in inTree) return local
    name = normalize(name)
    if (name in inTree || topOf(name) in topFolder) return name
    return ""
}

# The path a file of a test folder mirrors (tests/device/X for device/X).
function mirrored(p) {
    return p ~ /^tests\// ? substr(p, 7) : p
}

# The component a file belongs to for the internal-header rule.
function componentOf(p,    q, c) {
    q = mirrored(p)
    if (q ~ /^platform\/camera_metadata\//) c = "platform/camera_metadata"
    else if (q ~ /^(platform|helper|inherited|device|hal|tools|support)\//) c = topOf(q)
    else c = ""
    if (c != "") return c
    if (p ~ /^tests\//) return "tests/" topOf(q)
    return topOf(p)
}

# Headers that are there for others without being installed: the helpers the
# tests, benchmarks and fuzz targets share.
function sharedHelper(h) {
    return h ~ /^support\// || h ~ /^tests\/support\//
}

# ---- The order ---------------------------------------------------------------

function matches(p, pattern,    re) {
    if (pattern == "@installed") return p in installed
    if (index(pattern, "*") != 0) {
        re = pattern
        gsub(/\./, "\\.", re)
        gsub(/\*/, "[^/]*", re)
        return p ~ ("^" re "$")
    }
    if (pattern ~ /\/$/) return index(p, pattern) == 1
    return p == pattern
}

function layerOf(p,    r) {
    for (r = 1; r <= layerCount; r++) if (matches(p, members[r])) return r
    return 0
}

function allowedBy(r, h,    i, n, part) {
    n = split(allowed[r], part, " ")
    for (i = 1; i <= n; i++) if (matches(h, part[i])) return 1
    return 0
}

function shown(list,    out) {
    out = list
    gsub(/ /, ", ", out)
    gsub(/@installed/, "installed headers", out)
    return out
}

function counted(n) {
    n += 0
    return n " include" (n == 1 ? "" : "s")
}

# Why an include that the order refuses is refused, in the words of the
# project's own rules where they have them.
function orderRule(r, f, h) {
    if (h ~ /^tests\// && f !~ /^tests\//) return "nothing outside tests/ includes tests/"
    if (h ~ /^support\// && r <= lastLibrary) return "the libraries never include support/"
    if (name[r] == "tools" && h ~ /^(device|inherited)\//)
        return "tools/ reaches the device layer only through device/CameraDevice.h"
    if (name[r] == "hal/virtual")
        return "hal/virtual/ uses only platform/ and helper/module/legacy_camera_hal.h"
    if (index(allowed[r], "@installed") != 0)
        return name[r] "/ is built against an install: it includes installed headers only"
    return name[r] " includes only " shown(allowed[r])
}

# ---- Declared internal interfaces -----------------------------------------------

function declares(h, f,    n, part, i, u, g) {
    if (!(h in users)) return 0
    g = mirrored(f)
    n = split(users[h], part, " ")
    for (i = 1; i <= n; i++) {
        u = part[i]
        if (f == u || index(f, u "/") == 1 || g == u || index(g, u "/") == 1) return 1
    }
    return 0
}

function fail(text) {
    print text
    failures++
}

BEGIN {
    n = split(ENVIRON["LAYERS"], line, "\n")
    for (i = 1; i <= n; i++) {
        if (line[i] !~ /\|/) continue
        split(line[i], half, "|")
        split(half[1], word, " ")
        name[++layerCount] = word[1]
        members[layerCount] = index(word[1], "*") != 0 ? word[1] : word[1] "/"
        k = split(half[2], word, " ")
        allowed[layerCount] = ""
        for (j = 1; j <= k; j++)
            allowed[layerCount] = allowed[layerCount] (j > 1 ? " " : "") word[j]
        # The rows down to hal/virtual are the libraries.
        if (name[layerCount] == "hal/virtual") lastLibrary = layerCount
    }
    files = ARGC - 1
    for (i = 1; i < ARGC; i++) {
        inTree[ARGV[i]] = 1
        topFolder[topOf(ARGV[i])] = 1
        for (d = dirOf(ARGV[i]); d != "" && !(d in folder); d = dirOf(d)) folder[d] = 1
    }
    publicCount = split(ENVIRON["PUBLIC"], publicHeader, " ")
    generatedCount = split(ENVIRON["GENERATED"], generatedHeader, " ")
    for (i = 1; i <= generatedCount; i++) topFolder[topOf(generatedHeader[i])] = 1
    edges = 0
}

# The includes of every file, in file and line order.
/^[ \t]*#[ \t]*include[ \t]*"/ || /^[ \t]*#[ \t]*include[ \t]*</ {
    text = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", text)
    quoted = substr(text, 1, 1) == "\""
    text = substr(text, 2)
    end = index(text, quoted ? "\"" : ">")
    if (end > 0) {
        h = resolve(FILENAME, substr(text, 1, end - 1))
        # An angle-bracket include is one of the tree only when it names a file of it.
        if (h != "" && (quoted || h in inTree)) {
            edges++
            from[edges] = FILENAME
            at[edges] = FNR
            to[edges] = h
            includes[FILENAME] = includes[FILENAME] " " h
        }
    }
}
# A declaration of an internal interface, among the first lines of a header.
FNR <= 20 && FILENAME ~ /\.(h|hh|hpp|hxx|def|inc)$/ && /Internal interface for / &&
    !(FILENAME in users) {
    text = $0
    sub(/^.*Internal interface for /, "", text)
    colon = index(text, ":")
    list = colon > 0 ? substr(text, 1, colon - 1) : text
    why = colon > 0 ? substr(text, colon + 1) : ""
    sub(/\*\/.*$/, "", why)
    gsub(/[ \t]/, "", why)
    gsub(/,/, " ", list)
    k = split(list, word, " ")
    users[FILENAME] = ""
    for (j = 1; j <= k; j++) {
        sub(/\/$/, "", word[j])
        users[FILENAME] = users[FILENAME] (j > 1 ? " " : "") word[j]
    }
    declaredAt[FILENAME] = FNR
    declaredWhy[FILENAME] = colon > 0 && why != ""
    declaredOrder[++declarations] = FILENAME
}

END {
    # What is installed: the public headers and all they include.
    queued = 0
    for (i = 1; i <= publicCount; i++) queue[++queued] = normalize(publicHeader[i])
    for (q = 1; q <= queued; q++) {
        h = queue[q]
        if (h in installed || !(h in inTree)) continue
        installed[h] = 1
        installedCount++
        k = split(includes[h], word, " ")
        for (j = 1; j <= k; j++) queue[++queued] = word[j]
    }
    for (i = 1; i <= generatedCount; i++) {
        if (!(generatedHeader[i] in installed)) installedCount++
        installed[generatedHeader[i]] = 1
    }

    for (e = 1; e <= edges; e++) {
        f = from[e]
        h = to[e]
        where = f ":" at[e] ": includes " h ": "
        r = layerOf(f)
        checked[r]++
        if (r == 0) {
            fail(where f " is in no folder of the order (the table in scripts/layering.sh)")
            continue
        }
        if (!allowedBy(r, h)) {
            fail(where orderRule(r, f, h))
            continue
        }
        owner = componentOf(h)
        user = componentOf(f)
        userName = (f ~ /^tests\// && user !~ /^tests\//) ? "the tests of " user "/" : user "/"
        if (owner == user || h in installed || sharedHelper(h)) continue
        if (declares(h, f)) {
            used[h]++
            continue
        }
        if (h ~ /^tests\//)
            fail(where "a helper of the tests of " owner "/; helpers the tests of several " \
                 "folders share live in tests/support/")
        else if (h in users)
            fail(where "internal to " owner "/; its internal interface is for " \
                 shown(users[h]) " only")
        else
            fail(where "internal to " owner "/ (not installed), and it declares no internal " \
                 "interface for " userName)
    }

    for (d = 1; d <= declarations; d++) {
        h = declaredOrder[d]
        where = h ":" declaredAt[h] ": "
        if (h in installed) fail(where "declares an internal interface, but it is installed (public)")
        if (!declaredWhy[h]) fail(where "declares an internal interface without saying why")
        k = split(users[h], word, " ")
        if (k == 0) fail(where "declares an internal interface for nobody")
        for (j = 1; j <= k; j++)
            if (!(word[j] in inTree) && !(word[j] in folder))
                fail(where "declares an internal interface for " word[j] ", which is not in the tree")
    }

    if (ENVIRON["QUIET"] != "1") {
        width = 0
        for (r = 1; r <= layerCount; r++) if (length(name[r]) > width) width = length(name[r])
        print "layering: each folder, what it may include, the include lines checked"
        for (r = 1; r <= layerCount; r++)
            printf "  %-" width "s -> %s (%s)\n", name[r], shown(allowed[r]), counted(checked[r])
        if (checked[0] > 0) printf "  %-" width "s -> nothing (%s)\n", "(other)", counted(checked[0])
        print "public: the " installedCount " headers " ENVIRON["RULES"] " installs; support/ " \
              "and tests/support/ for the tests, benchmarks and fuzz targets"
        if (declarations == 0) print "internal interfaces: none declared"
        else print "internal interfaces (each declared in its header):"
        for (d = 1; d <= declarations; d++) {
            h = declaredOrder[d]
            printf "  %s -> %s (%s)\n", h, shown(users[h]), counted(used[h])
        }
    }
    if (failures == 0) printf "layering: %d files, %d includes, no violation\n", files, edges
    else printf "layering: %d violation%s\n", failures, failures == 1 ? "" : "s"
    exit (failures == 0 ? 0 : 1)
}
AWK
)
LAYERS="$layers" PUBLIC="${public[*]}" GENERATED="$generated" QUIET="$quiet" RULES="$rules" \
    awk "$program" "${files[@]}"

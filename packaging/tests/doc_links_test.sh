#!/usr/bin/env bash
# The README and the pages under docs/ as a reader follows them:
#   doc_links_test.sh ROOT        every link and picture of every .md file in
#                                 ROOT leads to a file in the tree (and, where
#                                 it names a heading, to that heading), and the
#                                 README leads to every page under docs/
#   doc_links_test.sh --self-test the check itself, against small trees with
#                                 one fault each
# The package installs the README and docs/ side by side, so a link that holds
# here holds in /usr/share/doc/velmar-tools/ too.
set -euo pipefail
export LC_ALL=C.UTF-8  # headings' anchors are lower-cased letter by letter, Cyrillic too

# The text a reader sees as prose: fenced blocks and code spans left out, so
# that a sample showing "[x](y)" is not taken for a link.
prose() {
    awk '/^[ \t]*(```|~~~)/ { fenced = !fenced; next } !fenced' "$1" | sed 's/`[^`]*`//g'
}

# The anchors of a page's headings, as the hosting site and most viewers make
# them: lower case, punctuation dropped, blanks to '-', a repeated one with -1, -2 ...
anchors() {
    prose "$1" | sed -n 's/^#\{1,6\}[ \t]\{1,\}//p' |
        sed -e 's/[ \t]*#*[ \t]*$//' -e 's/.*/\L&/' -e 's/[^[:alnum:] _-]//g' -e 's/ /-/g' |
        awk '{ n = seen[$0]++; print (n ? $0 "-" n : $0) }'
}

# Each link target of a page, one a line: [text](target "title"), ![alt](target)
# and [name]: target definitions. Link texts may run over a line end.
targets() {
    prose "$1" | tr '\n' ' ' | grep -oE '\]\([^)[:space:]]*' | sed 's/^](//' || true
    prose "$1" | sed -n 's/^ \{0,3\}\[[^]]*\]:[ \t]*<\{0,1\}\([^ \t>]*\).*/\1/p'
}

# Checks the tree at ROOT; prints one line per fault, returns non-zero if any.
check() {
    local root faults=0 links=0 file dir target path anchor dest
    root=$(cd "$1" && pwd -P)
    local files=()
    if git -C "$root" rev-parse --show-toplevel >/dev/null 2>&1 &&
       [ "$(git -C "$root" rev-parse --show-toplevel)" = "$root" ]; then
        mapfile -t files < <(git -C "$root" ls-files -co --exclude-standard -- '*.md')
    else
        mapfile -t files < <(cd "$root" && find . -name '*.md' -not -path './build*' -not -path './out/*' \
                             -not -path './.git/*' | sed 's|^\./||' | sort)
    fi
    for file in "${files[@]}"; do
        [ -f "$root/$file" ] || continue  # deleted in the working tree
        dir=$(dirname "$root/$file")
        while IFS= read -r target; do
            [ -n "$target" ] || continue
            links=$((links + 1))
            case "$target" in
                [a-zA-Z]*:*) case "${target%%:*}" in *[!a-zA-Z0-9+.-]*) ;; *) continue ;; esac ;;  # a URL
            esac
            path=${target%%#*}
            anchor=
            [ "$path" = "$target" ] || anchor=${target#*#}
            if [ -z "$path" ]; then
                dest=$root/$file
            else
                dest=$(realpath -m "$dir/$path")
            fi
            case "$dest/" in
                "$root"/*) ;;
                *) echo "$file: $target leads out of the tree"; faults=$((faults + 1)); continue ;;
            esac
            if [ ! -e "$dest" ]; then
                echo "$file: $target: no such file"; faults=$((faults + 1)); continue
            fi
            if [ -n "$anchor" ] && [ -f "$dest" ] && [[ $dest == *.md ]] &&
               ! anchors "$dest" | grep -qxF -- "$anchor"; then
                echo "$file: $target: no heading with that anchor in ${dest#"$root"/}"; faults=$((faults + 1))
            fi
        done < <(targets "$root/$file")
    done
    # The README is the way in: every page under docs/ is one of its links.
    if [ -f "$root/README.md" ]; then
        local linked page
        linked=$(targets "$root/README.md" | sed 's/#.*//')
        for page in "$root"/docs/*.md; do
            [ -f "$page" ] || continue
            grep -qxF "docs/$(basename "$page")" <<<"$linked" ||
                { echo "README.md: no link to docs/$(basename "$page")"; faults=$((faults + 1)); }
        done
    fi
    [ "$faults" -eq 0 ] || return 1
    echo "${links} links in ${#files[@]} pages lead to files in the tree"
}

# --- the check against small trees ------------------------------------------------
self_test() {
    local status=0
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    fixture() {  # a tree that passes: README -> docs/a.md -> a picture, a heading, back
        rm -rf "$work/t" && mkdir -p "$work/t/docs"
        cat >"$work/t/README.md" <<'MD'
# Tools

![The window](docs/shot.png) and [the manual](docs/a.md), [its
options](docs/a.md#options-and-more), the [web](https://example.org/x(y)).

```
a sample, not a link: [x](docs/missing.md)
```
and `[y](docs/missing.md)` in code.

[ref]: docs/a.md#поиск-и-чтение
MD
        cat >"$work/t/docs/a.md" <<'MD'
# A page

## Options and more

## Поиск и чтение

Back to the [README](../README.md#tools), [above](#a-page), the
[same heading again](#options-and-more-1).

## Options and more
MD
        : >"$work/t/docs/shot.png"
    }
    # case name | what is changed | a word the complaint must carry ("" = the tree passes)
    local cases=(
        "good tree|true|"
        "missing page|sed -i 's,docs/a.md),docs/b.md),' README.md|docs/b.md: no such file"
        "missing picture|rm docs/shot.png|docs/shot.png: no such file"
        "missing heading|sed -i 's,#a-page,#no-page,' docs/a.md|no heading"
        "repeated heading counted|sed -i '\$d' docs/a.md|no heading"
        "reference to a missing heading|sed -i 's,#поиск-и-чтение,#поиск,' README.md|no heading"
        "page the README does not lead to|touch docs/lost.md|no link to docs/lost.md"
        "link out of the tree|echo '[etc](../../etc/passwd)' >>docs/a.md|leads out of the tree"
    )
    local row name change want out st
    for row in "${cases[@]}"; do
        IFS='|' read -r name change want <<<"$row"
        fixture
        (cd "$work/t" && eval "$change")
        st=0
        out=$(check "$work/t") || st=$?
        if [ -z "$want" ]; then
            if [ "$st" -eq 0 ]; then echo "ok   $name"; else echo "FAIL $name: the check complained: $out"; status=1; fi
        elif [ "$st" -eq 0 ] || ! grep -qF -- "$want" <<<"$out"; then
            echo "FAIL $name: wanted a complaint with \"$want\", got: ${out:-nothing}"; status=1
        else
            echo "ok   $name: $out"
        fi
    done
    return $status
}

case "${1:-}" in
    --self-test) self_test ;;
    "" | -*) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
    *) check "$1" ;;
esac

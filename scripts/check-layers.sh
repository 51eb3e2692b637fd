#!/usr/bin/env bash
# The layer rule, for includes and for calls: the folders of a tree are
# layers, lowest first, and a file includes, and calls, only its own folder
# and the layers below its own, never one above it (what two layers share
# goes down to the lower; where a lower layer must ask a higher one, it is
# given the routine's address, which the higher fills in: it never calls a
# higher layer's routine by name). Folders joined by "+" are one layer and
# include or call none of each other. Only the tables of every entry and
# service (`tables` below) call up.
#
#   check-layers.sh [TOP]               the includes (TOP: the checkout, by
#                                       default this script's)
#   check-layers.sh --calls OBJECT...   the calls, in the object files of
#                                       the trees' libraries (an argument
#                                       may hold several, split on ";")
#
# The includes: prints each include that breaks the rule (FILE:LINE:#include
# ... and the layers it joins) and each folder of a tree that no layer
# names. A directive is read as the compiler reads it: its lines joined
# where they end in a backslash, its comments taken out, introduced by "#"
# or "%:", `include`, `include_next` or `import`, its name "..." or <...>,
# or a macro the file itself defines as one. A name is then resolved as the
# compiler finds it: one with ".." or "." or an absolute one as a path
# (from the including file's folder first); then a name names a folder by
# its first part ("writer/svg_dcb.h"), or a file of the tree by its last
# part, whatever the path before it leads through (the build's folder of
# links to the host's headers, "zolpdsvg/host_files.h"), no two files of a
# tree sharing a name; an include of anything else (include/host/, the
# system's headers, a macro of theirs) is not checked.
#
# The calls: an object file belongs to the folder of its source
# (.../TREE/FOLDER/NAME.o, as the build names it), and each symbol it uses
# but does not define is matched to the lowest folder of its tree whose
# objects define it; prints each use of a folder above (or beside) its own
# (the object, the symbol and the layers it joins). The tables of every
# entry or service (`tables` below), which name a routine of every layer by
# design, are let be.
#
# Either way it exits 1 after printing what it found, and prints nothing
# and exits 0 when there is nothing.
# Run by sh, it runs itself again under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

# Each tree and its layers, lowest first.
trees=(
  "driver: binding registry output writer fonts draw+text+images+interactive document"
  "host: core text registry files images pictures tasks"
)
# The tables whose calls reach every layer: the driver's entry vectors and
# the host's service vector.
tables=(driver/binding/entry_vectors.cpp host/core/service_table.cpp)

found=0
say() {
  printf '%s\n' "$1"
  found=1
}

# layer_of[FOLDER] and folders for the tree of row $1.
read_layers() {
  layer_of=()
  folders=()
  local n=0 layer folder
  for layer in ${1#*:}; do
    for folder in ${layer//+/ }; do
      layer_of[$folder]=$n
      folders+=("$folder")
    done
    n=$((n + 1))
  done
}

# How a use from layer $1 of layer $2 breaks the rule.
where() {
  [ "$1" -eq "$2" ] && printf 'a folder of its own layer' || printf 'a layer above it'
}

if [ "${1:-}" = "--calls" ]; then
  shift
  objects=()
  for argument in "$@"; do
    IFS=';' read -r -a some <<<"$argument"
    objects+=("${some[@]}")
  done
  for row in "${trees[@]}"; do
    tree=${row%%:*}
    declare -A layer_of=()
    read_layers "$row"
    mine=()
    for object in "${objects[@]}"; do
      [[ $object =~ .*/$tree/([^/]+)/([^/]+)\.o$ ]] || continue
      if [ -z "${layer_of[${BASH_REMATCH[1]}]+set}" ]; then
        say "$tree/${BASH_REMATCH[1]}/${BASH_REMATCH[2]}: in no layer of $tree (scripts/check-layers.sh lists them)"
      elif [ ! -f "$object" ]; then
        say "$object: no such object file"
      else
        mine+=("$object")
      fi
    done
    if [ "${#mine[@]}" -eq 0 ]; then
      say "$tree: no object file of its folders was given"
      continue
    fi
    layers=$(for folder in "${folders[@]}"; do printf '%s=%s ' "$folder" "${layer_of[$folder]}"; done)
    while IFS= read -r line; do
      say "$line"
    done < <(nm -A -g "${mine[@]}" | awk -v tree="$tree" -v layers="$layers" -v tables="${tables[*]}" '
      BEGIN {
        n = split(layers, pairs, " ")
        for (i = 1; i <= n; i++) { split(pairs[i], kv, "="); layer[kv[1]] = kv[2] + 0 }
        n = split(tables, list, " ")
        for (i = 1; i <= n; i++) table[list[i]] = 1
      }
      # "OBJECT:VALUE TYPE SYMBOL", or "OBJECT: TYPE SYMBOL" for a symbol
      # the object uses: the object named by its source, TREE/FOLDER/NAME.
      {
        at_colon = index($0, ".o:")
        object = substr($0, 1, at_colon + 1)
        $0 = substr($0, at_colon + 3)
        match(object, "/" tree "/[^/]+/[^/]+[.]o$")
        source = substr(object, RSTART + 1, RLENGTH - 3)
        split(source, part, "/")
        folder = part[2]
      }
      # The lowest folder whose objects define a symbol (an inline routine
      # is defined in every object that uses it).
      NF == 3 && $2 != "U" && $2 != "w" {
        if (!($3 in at) || layer[folder] < layer[at[$3]]) at[$3] = folder
        defined++
        next
      }
      NF == 2 && $1 == "U" { uses[++u] = folder " " source " " $2 }
      END {
        if (defined == 0) print tree ": nm read no symbol its objects define"
        for (i = 1; i <= u; i++) {
          split(uses[i], f, " ")
          if (!(f[3] in at) || at[f[3]] == f[1] || layer[at[f[3]]] < layer[f[1]] || (f[2] in table)) continue
          how = layer[at[f[3]]] == layer[f[1]] ? "a folder of its own layer" : "a layer above it"
          print f[2] ": " f[3] " (" f[1] " calls " at[f[3]] ", " how ")"
        }
      }' | LC_ALL=C sort | c++filt)
    unset layer_of
  done
  exit "$found"
fi

# Prints each include directive of the files it reads as FILE:LINE:NAME
# TAB TEXT: the line it begins on, the header's name ("" where a macro the
# file does not define names it) and the directive as the compiler reads it
# (continued lines joined, comments taken out).
directives='
FNR == 1 { in_comment = 0; pending = ""; delete macro }
{
  if (pending != "") { line = pending $0; at = start } else { line = $0; at = FNR }
  if (line ~ /\\$/) { pending = substr(line, 1, length(line) - 1); start = at; next }
  pending = ""
  # The line without its comments, string and character literals kept
  # whole (a comment marker inside one is no comment).
  out = ""; n = length(line); i = 1
  while (i <= n) {
    if (in_comment) {
      j = index(substr(line, i), "*/")
      if (j == 0) { i = n + 1; continue }
      i += j + 1; in_comment = 0; out = out " "; continue
    }
    c = substr(line, i, 1); c2 = substr(line, i, 2)
    if (c2 == "/*") { in_comment = 1; i += 2; continue }
    if (c2 == "//") break
    if (c == "\"" || c == "\047") {
      j = i + 1
      while (j <= n && substr(line, j, 1) != c) j += substr(line, j, 1) == "\\" ? 2 : 1
      out = out substr(line, i, j - i + 1); i = j + 1; continue
    }
    out = out c; i++
  }
  if (out !~ /^[ \t]*(#|%:)[ \t]*(include|include_next|import|define)[ \t<"]/) next
  rest = out; sub(/^[ \t]*(#|%:)[ \t]*/, "", rest)
  word = rest; sub(/[ \t<"].*/, "", word)
  rest = substr(rest, length(word) + 1); sub(/^[ \t]+/, "", rest)
  if (word == "define") {
    if (match(rest, /^[A-Za-z_][A-Za-z0-9_]*[ \t]+("[^"]*"|<[^>]*>)/)) {
      name = rest; sub(/[ \t].*/, "", name)
      value = substr(rest, length(name) + 1); sub(/^[ \t]+/, "", value); sub(/[ \t].*$/, "", value)
      macro[name] = value
    }
    next
  }
  what = rest; sub(/[ \t]+$/, "", what)
  if (what in macro) what = macro[what]
  header = ""
  if (match(what, /^"[^"]*"/) || match(what, /^<[^>]*>/)) header = substr(what, 2, RLENGTH - 2)
  text = out; sub(/^[ \t]+/, "", text); sub(/[ \t]+$/, "", text)
  print FILENAME ":" at ":" header "\t" text
}'

top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
# The checkout as a path with no "." or ".." (an include resolved to a
# path is judged by where under it it lands).
whole_top=$(realpath -ms "$top")

for row in "${trees[@]}"; do
  tree=${row%%:*}
  declare -A layer_of=() folder_of=()
  read_layers "$row"
  if [ ! -d "$top/$tree" ]; then
    say "$tree: no such folder under $top"
    continue
  fi
  for path in "$top/$tree"/*/; do
    folder=${path%/}; folder=${folder##*/}
    if [ -z "${layer_of[$folder]+set}" ]; then
      say "$tree/$folder: in no layer of $tree (scripts/check-layers.sh lists them)"
      continue
    fi
    while IFS= read -r -d '' file; do folder_of[${file##*/}]=$folder; done \
      < <(find "$path" -type f -print0)
  done
  for folder in "${folders[@]}"; do
    [ -d "$top/$tree/$folder" ] || continue
    own=${layer_of[$folder]}
    while IFS= read -r hit; do
      file=${hit%%:*}
      rest=${hit#*:}
      rest=${rest#*:}
      name=${rest%%$'\t'*}
      text=${rest#*$'\t'}
      rest=${hit#*:}
      [ -n "$name" ] || continue
      to=
      if [[ $name == /* || /$name/ == */../* || /$name/ == */./* ]]; then
        # Where the compiler finds it from the file's own folder, else the
        # name with its "." and ".." taken away.
        resolved=$(realpath -ms "${file%/*}/$name")
        if [ -e "$resolved" ]; then
          if [[ $resolved == "$whole_top/$tree"/*/* ]]; then
            inside=${resolved#"$whole_top/$tree"/}
            to=${inside%%/*}
          fi
          name=
        else
          name=$(realpath -ms --relative-to=/ "/$name")
        fi
      fi
      if [ -z "$name" ]; then
        :
      elif [[ $name == */* ]]; then
        to=${name%%/*}
        if [ -z "${layer_of[$to]+set}" ]; then
          to=
          [ -e "$top/include/$name" ] || to=${folder_of[${name##*/}]:-}
        fi
      elif [ -e "${file%/*}/$name" ]; then
        to=$folder
      else
        to=${folder_of[$name]:-}
      fi
      [ -n "$to" ] && [ -n "${layer_of[$to]+set}" ] && [ "$to" != "$folder" ] || continue
      if [ "${layer_of[$to]}" -ge "$own" ]; then
        say "${file#"$top"/}:${rest%%:*}:$text ($folder includes $to, $(where "$own" "${layer_of[$to]}"))"
      fi
    done < <(find "$top/$tree/$folder" -type f -print0 | LC_ALL=C sort -z | xargs -0 -r awk "$directives")
  done
  unset layer_of folder_of
done
exit "$found"

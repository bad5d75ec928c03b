#!/usr/bin/env bash
# Fails when a folder of the core reaches above its layer: a source file that
# includes a header of a folder it may not depend on, or a library whose
# CMake link line names a library of such a folder; and when Qt is used
# outside the two places for it. The layers, each on top of those listed
# for it:
#
#   plugin_api  angmom  base
#   numerics    (base)
#   host        (plugin_api, base, numerics)
#   document    (host and below)
#   fit   io    (document and below; neither uses the other)
#   app         (fit, io and below)
#   render      (app and below): the picture of a document in a view window
#   cli   ui   python  (render and below; none uses another)
#   models      (plugin_api, angmom)
#
# Qt headers are included only in ui/ (Widgets) and in render/qt/ (Gui: the
# painter surface and the picture files that ui/ and cli/ share); the rest
# of render/, and everything below it, builds without Qt.
#
# tests/, bench/ and fuzz/ may use anything.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [plugin_api]=""
  [angmom]=""
  [base]=""
  [numerics]="base"
  [host]="plugin_api base numerics"
  [document]="plugin_api base numerics host"
  [fit]="plugin_api base numerics host document"
  [io]="plugin_api base numerics host document"
  [app]="plugin_api base numerics host document fit io"
  [render]="plugin_api base numerics host document fit io app"
  [cli]="plugin_api base numerics host document fit io app render"
  [ui]="plugin_api base numerics host document fit io app render"
  [python]="plugin_api base numerics host document fit io app render"
  [models]="plugin_api angmom"
)
# The folder of each library target.
declare -A folder_of=(
  [kestrel_plugin_api]=plugin_api
  [angmom]=angmom
  [kestrel_base]=base
  [kestrel_numerics]=numerics
  [kestrel_host]=host
  [kestrel_document]=document
  [kestrel_fit]=fit
  [kestrel_project_format]=io
  [kestrel_io]=io
  [kestrel_app]=app
  [kestrel_render]=render
  [kestrel_render_qt]=render
  [kestrel_cli_lib]=cli
  [kestrel_cli_plot_delegate]=cli
  [kestrel_cli_plot_draw]=cli
  [kestrel_ui]=ui
  [kestrel_ui_dialogs]=ui
  [kestrel_ui_levels]=ui
  [kestrel_python_module]=python
)
known_folders=" ${!allowed[*]} tests bench fuzz "

may_use() {  # may_use <folder> <used folder>
  [ "$1" = "$2" ] && return 0
  case " ${allowed[$1]} " in *" $2 "*) return 0 ;; esac
  return 1
}

# Whether a source file of the folder may include Qt headers.
may_use_qt() {  # may_use_qt <file>
  case "$1" in ui/* | render/qt/*) return 0 ;; esac
  return 1
}

failures=0
for layer in "${!allowed[@]}"; do
  [ -d "$layer" ] || continue
  while IFS= read -r -d '' file; do
    line_no=0
    while IFS= read -r line; do
      line_no=$((line_no + 1))
      if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]*) ]] &&
        ! may_use_qt "$file"; then
        echo "$file:$line_no: $layer/ includes the Qt header ${BASH_REMATCH[1]}" >&2
        failures=$((failures + 1))
      fi
      [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([A-Za-z0-9_]+)/ ]] || continue
      used=${BASH_REMATCH[1]}
      # A folder of one's own (models/common, a plug-in's own headers).
      case "$known_folders" in *" $used "*) ;; *) continue ;; esac
      if ! may_use "$layer" "$used"; then
        echo "$file:$line_no: $layer/ includes a header of $used/, which is not below it" >&2
        failures=$((failures + 1))
      fi
    done <"$file"
  done < <(find "$layer" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) -print0)

  while IFS= read -r -d '' cmake; do
    # Every library named in a target_link_libraries call of the folder,
    # calls that span several lines included.
    for target in $(tr '\n' ' ' <"$cmake" | grep -o 'target_link_libraries([^)]*)' |
      sed 's/^target_link_libraries(//; s/)$//'); do
      used=${folder_of[$target]:-}
      [ -n "$used" ] || continue
      if ! may_use "$layer" "$used"; then
        echo "$cmake: $layer/ links $target of $used/, which is not below it" >&2
        failures=$((failures + 1))
      fi
    done
  done < <(find "$layer" -name CMakeLists.txt -print0)
done

if [ "$failures" -gt 0 ]; then
  echo "check_layers: $failures dependencies point the wrong way" >&2
  exit 1
fi
echo "check_layers: every dependency points down"

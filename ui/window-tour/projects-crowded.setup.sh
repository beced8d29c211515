# A crowded list: eighteen projects with long names and deep paths, every
# kind of last run, shared targets, a missing source and a source that is
# not a Unity project, so that cut names, cut paths and stacked badges can be
# seen in both themes.
set -eu
root="$TOUR_FOLDERS/Studio projects with a rather long folder name/Client work 2026"
unity() {
  mkdir -p "$1/Assets" "$1/Packages" "$1/ProjectSettings"
  printf 'm_EditorVersion: %s\n' "$2" >"$1/ProjectSettings/ProjectVersion.txt"
}
unity "$root/Hero" 2022.3.10f1
unity "$root/A very long project folder name that keeps going and going" 6000.0.23f1
mkdir -p "$root/Plain folder/notes"
now=$(date +%s)
last_run() { # outcome, hours ago, errors
  printf '{ "finishedAt": %d, "outcome": "%s", "durationMs": 61000, "bytesWritten": 52428800, "filesWritten": 420, "deleted": 12, "errorCount": %d }' \
    $((($now - $2 * 3600) * 1000)) "$1" "$3"
}
names=(
  "Hero Game"
  "The Extraordinarily Long-Named Open World Adventure Project With Everything In It (Director's Cut)"
  "Level Editor"
  "Mobile Port"
  "Multiplayer Prototype — Networking, Matchmaking and Lobby Experiments"
  "Art Sandbox"
  "VR Museum"
  "Shader Playground"
  "Tools"
  "Jam 2026"
  "Racing Prototype"
  "Localisation Test Bed"
  "Audio Lab"
  "UI Kit"
  "Puzzle"
  "Archive 2019"
  "Tutorial Series"
  "Physics Experiments"
)
outcomes=(success warnings partial cancelled failed)
{
  printf '{\n  "projects": [\n'
  for i in "${!names[@]}"; do
    source="$root/Hero"
    [ $((i % 4)) -eq 1 ] && source="$root/A very long project folder name that keeps going and going"
    [ "$i" -eq 4 ] && source="$root/Gone missing"
    [ "$i" -eq 5 ] && source="$root/Plain folder"
    target="$TOUR_FOLDERS/Backups/Target number $i for a project whose backup folder name is long"
    # Two projects mirror into the same folder.
    [ "$i" -eq 1 ] || [ "$i" -eq 3 ] && target="$TOUR_FOLDERS/Backups/Shared"
    mkdir -p "$target"
    run=null
    [ $((i % 3)) -ne 2 ] && run=$(last_run "${outcomes[$((i % 5))]}" $((i * 7)) $((i % 5 == 4 ? 3 : 0)))
    [ "$i" -gt 0 ] && printf ',\n'
    printf '    { "id": "crowd-%d", "name": "%s", "source": "%s", "target": "%s",\n' "$i" "${names[$i]}" "$source" "$target"
    printf '      "scope": { "includeRootFiles": true, "folders": ["Assets", "Packages", "ProjectSettings"] },\n'
    printf '      "targetAck": false, "lastRun": %s }' "$run"
  done
  printf '\n  ]\n}\n'
} >"$XDG_CONFIG_HOME/de.corvatek.vellamir/settings.json"

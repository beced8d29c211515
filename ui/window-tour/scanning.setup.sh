# Four projects for the checking and scanning screens: two that scan (one
# with a long name), and two that share a backup folder, which the batch's
# checks skip.
set -eu
make_project() {  # folder, number of assets
  mkdir -p "$1/Assets/Art" "$1/ProjectSettings"
  printf 'm_EditorVersion: 2022.3.10f1\n' >"$1/ProjectSettings/ProjectVersion.txt"
  printf 'fileFormatVersion: 2\n' >"$1/Assets/Art.meta"
  for i in $(seq 1 "$2"); do
    printf 'asset %s\n' "$i" >"$1/Assets/Art/item_$i.txt"
    printf 'fileFormatVersion: 2\n' >"$1/Assets/Art/item_$i.txt.meta"
  done
}
make_project "$TOUR_FOLDERS/Hero" 30
make_project "$TOUR_FOLDERS/Campaign" 10
make_project "$TOUR_FOLDERS/Menus" 5
make_project "$TOUR_FOLDERS/Audio" 5
mkdir -p "$TOUR_FOLDERS/Backups/Hero" "$TOUR_FOLDERS/Backups/Campaign" "$TOUR_FOLDERS/Backups/Shared"
entry() {  # id, name, source, target
  printf '{ "id": "%s", "name": "%s", "source": "%s", "target": "%s", "scope": { "includeRootFiles": true, "folders": ["Assets", "Packages", "ProjectSettings"] }, "targetAck": false, "lastRun": null }' "$@"
}
cat >"$XDG_CONFIG_HOME/de.corvatek.vellamir/settings.json" <<JSON
{
  "projects": [
    $(entry tour-hero "Hero Game" "$TOUR_FOLDERS/Hero" "$TOUR_FOLDERS/Backups/Hero"),
    $(entry tour-campaign "The Long Campaign of the Northern Kingdoms — Definitive Edition (2026 remaster)" "$TOUR_FOLDERS/Campaign" "$TOUR_FOLDERS/Backups/Campaign"),
    $(entry tour-menus "Menus" "$TOUR_FOLDERS/Menus" "$TOUR_FOLDERS/Backups/Shared"),
    $(entry tour-audio "Audio Lab" "$TOUR_FOLDERS/Audio" "$TOUR_FOLDERS/Backups/Shared")
  ]
}
JSON

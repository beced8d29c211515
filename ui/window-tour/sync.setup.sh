# Two projects synced in one batch: "Tools" (small) first, then "Hero Game —
# main branch", large enough (6 GB of sparse files, made at once, and 2,000
# scripts for a disk that clones files instantly) that the progress view is
# seen while it runs. The tour cancels it before it ends.
set -eu
tools=$TOUR_FOLDERS/Tools
mkdir -p "$tools/Assets/Editor" "$tools/ProjectSettings"
printf 'm_EditorVersion: 2022.3.10f1\n' >"$tools/ProjectSettings/ProjectVersion.txt"
for i in $(seq 1 40); do printf 'class Tool%s {}\n' "$i" >"$tools/Assets/Editor/Tool$i.cs"; done
hero="$TOUR_FOLDERS/Hero Game"
mkdir -p "$hero/Assets/Art/Textures" "$hero/Assets/Scripts" "$hero/Packages" "$hero/ProjectSettings"
printf 'm_EditorVersion: 2022.3.10f1\n' >"$hero/ProjectSettings/ProjectVersion.txt"
printf '{ "dependencies": {} }\n' >"$hero/Packages/manifest.json"
for i in $(seq 1 12); do truncate -s 512M "$hero/Assets/Art/Textures/terrain_albedo_${i}_8k.raw"; done
for i in $(seq 1 2000); do printf 'public class Behaviour%s {}\n' "$i" >"$hero/Assets/Scripts/Behaviour$i.cs"; done
mkdir -p "$TOUR_FOLDERS/Backups"
scope='{ "includeRootFiles": true, "folders": ["Assets", "Packages", "ProjectSettings"] }'
cat >"$XDG_CONFIG_HOME/de.corvatek.vellamir/settings.json" <<JSON
{
  "projects": [
    { "id": "tour-tools", "name": "Tools", "source": "$tools", "target": "$TOUR_FOLDERS/Backups/Tools",
      "scope": $scope, "targetAck": false, "lastRun": null },
    { "id": "tour-hero", "name": "Hero Game — main branch", "source": "$hero", "target": "$TOUR_FOLDERS/Backups/Hero Game",
      "scope": $scope, "targetAck": false, "lastRun": null }
  ]
}
JSON

# Two projects: "Hero Game" is ready (a Unity project into an empty folder,
# synced before), "Level Editor" needs attention (its target holds other
# files and is not confirmed yet).
set -eu
hero=$TOUR_FOLDERS/Hero
mkdir -p "$hero/Assets/Art" "$hero/Packages" "$hero/ProjectSettings" "$hero/Library"
printf 'm_EditorVersion: 2022.3.10f1\n' >"$hero/ProjectSettings/ProjectVersion.txt"
mkdir -p "$TOUR_FOLDERS/Backups/Hero" "$TOUR_FOLDERS/Shared drive/Level editor/Docs"
printf 'notes\n' >"$TOUR_FOLDERS/Shared drive/Level editor/readme.txt"
finished=$((($(date +%s) - 3 * 3600) * 1000))
cat >"$XDG_CONFIG_HOME/de.corvatek.vellamir/settings.json" <<JSON
{
  "projects": [
    {
      "id": "tour-hero",
      "name": "Hero Game",
      "source": "$hero",
      "target": "$TOUR_FOLDERS/Backups/Hero",
      "scope": { "includeRootFiles": true, "folders": ["Assets", "Packages", "ProjectSettings"] },
      "targetAck": false,
      "lastRun": { "finishedAt": $finished, "outcome": "success", "durationMs": 42000, "bytesWritten": 734003200, "filesWritten": 1284, "deleted": 3, "errorCount": 0 }
    },
    {
      "id": "tour-level",
      "name": "Level Editor",
      "source": "$hero",
      "target": "$TOUR_FOLDERS/Shared drive/Level editor",
      "scope": { "includeRootFiles": true, "folders": ["Assets", "ProjectSettings"] },
      "targetAck": false,
      "lastRun": null
    }
  ]
}
JSON

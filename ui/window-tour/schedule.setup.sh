# Two projects: "Hero Game" synced by its nightly schedule two hours ago, and
# "Level Editor", whose scheduled sync was held (the record a run outside
# the window leaves), so its row needs attention.
set -eu
app=$XDG_CONFIG_HOME/de.corvatek.vellamir
for name in Hero Editor; do
  mkdir -p "$TOUR_FOLDERS/$name/Assets" "$TOUR_FOLDERS/$name/ProjectSettings" "$TOUR_FOLDERS/Backups/$name"
  printf 'm_EditorVersion: 2022.3.10f1\n' >"$TOUR_FOLDERS/$name/ProjectSettings/ProjectVersion.txt"
done
mkdir -p "$app/runs"
finished=$((($(date +%s) - 7200) * 1000))
cat >"$app/runs/tour-hero.jsonl" <<JSON
{"finishedAt": $finished, "startedAt": $((finished - 42000)), "trigger": "scheduled", "outcome": "synced", "reason": null, "message": null, "filesWritten": 12, "bytesWritten": 5242880, "deleted": 1, "errorCount": 0, "durationMs": 42000}
JSON
cat >"$app/runs/tour-editor.jsonl" <<JSON
{"finishedAt": $finished, "startedAt": $((finished - 3000)), "trigger": "scheduled", "outcome": "held", "reason": "massDeletion", "message": "The sync would delete 240 of the target's 250 files; it was held and nothing changed.", "filesWritten": 0, "bytesWritten": 0, "deleted": 0, "errorCount": 0, "durationMs": 3000}
JSON
cat >"$app/settings.json" <<JSON
{
  "projects": [
    {
      "id": "tour-hero",
      "name": "Hero Game",
      "source": "$TOUR_FOLDERS/Hero",
      "target": "$TOUR_FOLDERS/Backups/Hero",
      "scope": { "includeRootFiles": true, "folders": ["Assets", "Packages", "ProjectSettings"] },
      "targetAck": false,
      "lastRun": null,
      "schedule": { "kind": "daily", "time": "02:30", "onlyWhenTargetPresent": true }
    },
    {
      "id": "tour-editor",
      "name": "Level Editor",
      "source": "$TOUR_FOLDERS/Editor",
      "target": "$TOUR_FOLDERS/Backups/Editor",
      "scope": { "includeRootFiles": true, "folders": ["Assets", "Packages", "ProjectSettings"] },
      "targetAck": false,
      "lastRun": null
    }
  ]
}
JSON

# Two projects with changes for the review: "Hero Game" copies, updates and
# deletes (its backup holds a stale folder and an older script), "Level
# Editor" copies into an empty folder.
set -eu
hero=$TOUR_FOLDERS/Hero
mkdir -p "$hero/Assets/Art/Characters" "$hero/Assets/Scripts" "$hero/ProjectSettings" "$hero/Packages"
printf 'm_EditorVersion: 2022.3.10f1\n' >"$hero/ProjectSettings/ProjectVersion.txt"
printf '{ "dependencies": {} }\n' >"$hero/Packages/manifest.json"
for i in $(seq 1 40); do head -c $((i * 4096)) /dev/zero >"$hero/Assets/Art/Characters/hero_pose_$i.png"; done
for i in $(seq 1 12); do printf 'public class Player%s { int speed = %s; }\n' "$i" "$i" >"$hero/Assets/Scripts/Player$i.cs"; done
backup=$TOUR_FOLDERS/Backups/Hero
mkdir -p "$backup/Assets/Scripts" "$backup/Assets/Old prototypes" "$backup/ProjectSettings"
cp -p "$hero/ProjectSettings/ProjectVersion.txt" "$backup/ProjectSettings/"
for i in $(seq 1 12); do printf 'public class Player%s { }\n' "$i" >"$backup/Assets/Scripts/Player$i.cs"; done
for i in $(seq 1 5); do printf 'old\n' >"$backup/Assets/Old prototypes/level_$i.unity"; done
level=$TOUR_FOLDERS/Level
mkdir -p "$level/Assets/Levels" "$level/ProjectSettings"
printf 'm_EditorVersion: 6000.0.23f1\n' >"$level/ProjectSettings/ProjectVersion.txt"
for i in $(seq 1 8); do head -c $((i * 65536)) /dev/zero >"$level/Assets/Levels/world_$i.unity"; done
mkdir -p "$TOUR_FOLDERS/Backups/Level"
cat >"$XDG_CONFIG_HOME/de.corvatek.vellamir/settings.json" <<JSON
{
  "projects": [
    {
      "id": "tour-hero",
      "name": "Hero Game",
      "source": "$hero",
      "target": "$backup",
      "scope": { "includeRootFiles": true, "folders": ["Assets", "Packages", "ProjectSettings"] },
      "targetAck": false,
      "lastRun": null
    },
    {
      "id": "tour-level",
      "name": "Level Editor",
      "source": "$level",
      "target": "$TOUR_FOLDERS/Backups/Level",
      "scope": { "includeRootFiles": true, "folders": ["Assets", "Packages", "ProjectSettings"] },
      "targetAck": false,
      "lastRun": null
    }
  ]
}
JSON

# Three projects with changes for the review: "Hero Game" copies, updates and
# deletes (its backup holds a stale folder and an older script), moves (its
# music folder went from Assets/Music to Assets/Audio/Music) and two of
# its newest assets lost their .meta files; "Level Editor" copies into an
# empty folder; "Archive (old laptop)" has the wrong, nearly empty source
# picked, so its plan would delete most of a good backup.
set -eu
# A .meta file beside every file and folder below Assets, as Unity keeps them.
add_metas() {  # project folder
  find "$1/Assets" -mindepth 1 ! -name '*.meta' -print0 | while IFS= read -r -d '' asset; do
    printf 'fileFormatVersion: 2\n' >"$asset.meta"
  done
}
hero=$TOUR_FOLDERS/Hero
mkdir -p "$hero/Assets/Art/Characters" "$hero/Assets/Scripts" "$hero/Assets/Audio/Music" "$hero/ProjectSettings" "$hero/Packages"
printf 'm_EditorVersion: 2022.3.10f1\n' >"$hero/ProjectSettings/ProjectVersion.txt"
printf '{ "dependencies": {} }\n' >"$hero/Packages/manifest.json"
for i in $(seq 1 40); do head -c $((i * 4096)) /dev/zero >"$hero/Assets/Art/Characters/hero_pose_$i.png"; done
for i in $(seq 1 12); do printf 'public class Player%s { int speed = %s; }\n' "$i" "$i" >"$hero/Assets/Scripts/Player$i.cs"; done
for i in $(seq 1 6); do head -c $((i * 700000)) /dev/zero >"$hero/Assets/Audio/Music/theme_$i.ogg"; done
add_metas "$hero"
rm "$hero/Assets/Art/Characters/hero_pose_39.png.meta" "$hero/Assets/Art/Characters/hero_pose_40.png.meta"
printf 'fileFormatVersion: 2\n' >"$hero/Assets/Scripts/EnemyAI.cs.meta"
backup=$TOUR_FOLDERS/Backups/Hero
mkdir -p "$backup/Assets/Scripts" "$backup/Assets/Old prototypes" "$backup/ProjectSettings"
cp -p "$hero/ProjectSettings/ProjectVersion.txt" "$backup/ProjectSettings/"
# The music where it was before the move, times kept: renamed, not copied.
mkdir -p "$backup/Assets/Music"
cp -p "$hero/Assets/Audio/Music/"* "$backup/Assets/Music/"
cp -p "$hero/Assets/Audio/Music.meta" "$backup/Assets/Music.meta"
for i in $(seq 1 12); do printf 'public class Player%s { }\n' "$i" >"$backup/Assets/Scripts/Player$i.cs"; done
for i in $(seq 1 5); do printf 'old\n' >"$backup/Assets/Old prototypes/level_$i.unity"; done
level=$TOUR_FOLDERS/Level
mkdir -p "$level/Assets/Levels" "$level/ProjectSettings"
printf 'm_EditorVersion: 6000.0.23f1\n' >"$level/ProjectSettings/ProjectVersion.txt"
for i in $(seq 1 8); do head -c $((i * 65536)) /dev/zero >"$level/Assets/Levels/world_$i.unity"; done
add_metas "$level"
mkdir -p "$TOUR_FOLDERS/Backups/Level"
archive=$TOUR_FOLDERS/Archive
mkdir -p "$archive/Assets" "$archive/ProjectSettings"
printf 'm_EditorVersion: 2021.3.5f1\n' >"$archive/ProjectSettings/ProjectVersion.txt"
archive_backup=$TOUR_FOLDERS/Backups/Archive
mkdir -p "$archive_backup/Assets/Textures" "$archive_backup/Assets/Audio" "$archive_backup/ProjectSettings"
cp -p "$archive/ProjectSettings/ProjectVersion.txt" "$archive_backup/ProjectSettings/"
for i in $(seq 1 90); do head -c 2048 /dev/zero >"$archive_backup/Assets/Textures/tile_$i.png"; done
for i in $(seq 1 30); do head -c 4096 /dev/zero >"$archive_backup/Assets/Audio/step_$i.wav"; done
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
    },
    {
      "id": "tour-archive",
      "name": "Archive (old laptop)",
      "source": "$archive",
      "target": "$archive_backup",
      "scope": { "includeRootFiles": true, "folders": ["Assets", "Packages", "ProjectSettings"] },
      "targetAck": false,
      "lastRun": null
    }
  ]
}
JSON

# One project, "Hero Game", whose target holds two files the source does not
# have and one older copy: its sync deletes and replaces them, keeping them.
set -eu
hero=$TOUR_FOLDERS/Hero
backup=$TOUR_FOLDERS/Backups/Hero
mkdir -p "$hero/Assets/Art" "$hero/ProjectSettings" "$backup/Assets/Art" "$backup/ProjectSettings"
printf 'm_EditorVersion: 2022.3.10f1\n' >"$hero/ProjectSettings/ProjectVersion.txt"
printf 'm_EditorVersion: 2022.3.10f1\n' >"$backup/ProjectSettings/ProjectVersion.txt"
printf 'hero, final\n' >"$hero/Assets/Art/hero.txt"
printf 'hero, first draft\n' >"$backup/Assets/Art/hero.txt"
printf 'old level\n' >"$backup/Assets/Art/level-old.txt"
printf 'old boss with a long name that fills the line\n' >"$backup/Assets/Art/boss-with-a-rather-long-file-name-from-an-old-branch.txt"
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
    }
  ]
}
JSON

#!/usr/bin/env python3
"""Writes a deterministic Unity-like project for the benchmarks.

The same arguments always give the same tree: names, sizes, contents and
modification times all come from one seeded generator. Layout:

  Assets/           FOLDERS folders, ASSETS assets, each asset and each folder
                    with its .meta sibling; mostly small files, LARGE big ones
  Packages/         manifest, lock file and two embedded packages
  ProjectSettings/  the usual *.asset files and ProjectVersion.txt
  Library/          many small files that a scan must never read
  root files        .gitignore, .sln and .csproj files

With --total-size 0 every asset is empty, which makes a tree of many entries
quickly (for the memory figure).
"""

import argparse
import json
import os
import random
import sys

TOP_FOLDERS = ["Art", "Audio", "Materials", "Prefabs", "Scenes", "Scripts", "Textures",
               "Models", "Animations", "Shaders", "Plugins", "Resources", "StreamingAssets",
               "UI", "Fonts", "ThirdParty", "Editor", "Settings"]
WORDS = ["Characters", "Environment", "Props", "Weapons", "Vehicles", "Effects", "Terrain",
         "Buildings", "Interior", "Exterior", "Common", "Shared", "Enemies", "Player", "Levels",
         "Forest", "Desert", "City", "Dungeon", "Water", "Sky", "Lighting", "Particles",
         "Icons", "Menus", "HUD", "Dialogs", "Voices", "Music", "Ambience", "Footsteps",
         "Rigs", "LOD", "Variants", "Legacy", "Generated", "Source", "Final", "WIP"]
# A few names outside ASCII, as real projects have them.
WORDS_UNICODE = ["Ünterordner", "Текстуры", "日本語", "Café", "Straße", "Ελληνικά"]
EXTENSIONS = {
    "Art": [".png", ".psd", ".tga"], "Audio": [".wav", ".ogg", ".mp3"],
    "Materials": [".mat"], "Prefabs": [".prefab"], "Scenes": [".unity"],
    "Scripts": [".cs", ".asmdef"], "Textures": [".png", ".jpg", ".exr"],
    "Models": [".fbx", ".obj", ".blend"], "Animations": [".anim", ".controller"],
    "Shaders": [".shader", ".shadergraph", ".hlsl"], "UI": [".png", ".uxml", ".uss"],
    "Fonts": [".ttf", ".asset"],
}
DEFAULT_EXTENSIONS = [".asset", ".png", ".prefab", ".cs", ".mat", ".json"]
LARGE_EXTENSIONS = [".psd", ".fbx", ".wav", ".exr", ".unity", ".bytes"]
PROJECT_SETTINGS = ["AudioManager", "ClusterInputManager", "DynamicsManager", "EditorBuildSettings",
                    "EditorSettings", "GraphicsSettings", "InputManager", "MemorySettings",
                    "NavMeshAreas", "PackageManagerSettings", "Physics2DSettings", "PresetManager",
                    "ProjectSettings", "QualitySettings", "TagManager", "TimeManager",
                    "UnityConnectSettings", "VFXManager", "VersionControlSettings", "XRSettings"]
# 2023-11-14, so every time lies well in the past.
BASE_TIME_NS = 1_700_000_000 * 1_000_000_000
POOL_BYTES = 16 << 20


def parse_size(text):
    units = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30, "T": 1 << 40}
    text = text.strip().upper().rstrip("B")
    unit = text[-1] if text and text[-1] in units else ""
    number = text[:-1] if unit else text
    return int(float(number) * units[unit])


class Writer:
    """Writes files from a seeded pool of random bytes and counts them."""

    def __init__(self, rng):
        self.pool = rng.randbytes(POOL_BYTES)
        self.rng = rng
        self.files = 0
        self.folders = 0
        self.bytes = 0

        self.folder_paths = []

    def folder(self, path):
        os.makedirs(path, exist_ok=True)
        self.folders += 1
        self.folder_paths.append(path)

    def set_folder_times(self):
        """Last, since every new child changes its folder's time."""
        for path in reversed(self.folder_paths):
            mtime = BASE_TIME_NS - self.rng.randrange(3 * 365 * 86400 * 1_000_000_000)
            os.utime(path, ns=(mtime, mtime))

    def file(self, path, size=None, text=None):
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            if text is not None:
                data = text.encode()
                os.write(fd, data)
                size = len(data)
            else:
                offset = self.rng.randrange(POOL_BYTES)
                left = size
                while left > 0:
                    chunk = self.pool[offset:offset + min(left, 4 << 20)]
                    written = os.write(fd, chunk)
                    left -= written
                    offset = (offset + written) % POOL_BYTES
        finally:
            os.close(fd)
        mtime = BASE_TIME_NS - self.rng.randrange(3 * 365 * 86400 * 1_000_000_000)
        os.utime(path, ns=(mtime, mtime))
        self.files += 1
        self.bytes += size


def guid(rng):
    return "%032x" % rng.getrandbits(128)


def meta_text(rng):
    return ("fileFormatVersion: 2\nguid: %s\nDefaultImporter:\n  externalObjects: {}\n"
            "  userData: \n  assetBundleName: \n  assetBundleVariant: \n" % guid(rng))


def make_folders(rng, count):
    """Relative folder paths below Assets: a random tree, names unique per
    parent regardless of letter case."""
    folders = list(TOP_FOLDERS[:count])
    children = {f: set() for f in folders}
    depth = {f: 1 for f in folders}
    while len(folders) < count:
        parent = rng.choice(folders)
        if depth[parent] >= 9:
            continue
        word = rng.choice(WORDS_UNICODE) if rng.random() < 0.01 else rng.choice(WORDS)
        name = word if rng.random() < 0.5 else "%s_%d" % (word, rng.randrange(1000))
        if name.lower() in children[parent]:
            continue
        children[parent].add(name.lower())
        path = parent + "/" + name
        folders.append(path)
        children[path] = set()
        depth[path] = depth[parent] + 1
    return folders


def small_sizes(rng, count, budget):
    raw = [min(max(rng.lognormvariate(8.5, 1.3), 64), 4 << 20) for _ in range(count)]
    scale = budget / sum(raw) if raw and budget else 0
    return [int(r * scale) for r in raw]


def large_sizes(rng, count, budget):
    raw = [rng.uniform(2, 16) for _ in range(count)]
    scale = budget / sum(raw) if raw and budget else 0
    return [int(r * scale) for r in raw]


def write_assets(root, args, rng, w):
    folders = make_folders(rng, args.folders)
    assets = os.path.join(root, "Assets")
    w.folder(assets)
    for rel in folders:
        w.folder(os.path.join(assets, rel))
        w.file(os.path.join(assets, rel) + ".meta", text=meta_text(rng))
    large_budget = int(args.total_size * args.large_share) if args.large else 0
    sizes = small_sizes(rng, args.assets - args.large, args.total_size - large_budget)
    sizes += large_sizes(rng, args.large, large_budget)
    order = list(range(args.assets))
    rng.shuffle(order)
    for index in order:
        size = sizes[index]
        is_large = index >= args.assets - args.large
        folder = rng.choice(folders)
        top = folder.split("/", 1)[0]
        ext = rng.choice(LARGE_EXTENSIONS if is_large else EXTENSIONS.get(top, DEFAULT_EXTENSIONS))
        name = "%s_%06d%s" % (rng.choice(WORDS), index, ext)
        path = os.path.join(assets, folder, name)
        w.file(path, size=size)
        w.file(path + ".meta", text=meta_text(rng))


def write_packages(root, rng, w):
    packages = os.path.join(root, "Packages")
    w.folder(packages)
    deps = {"com.unity.render-pipelines.universal": "14.0.9", "com.unity.textmeshpro": "3.0.6",
            "com.unity.inputsystem": "1.7.0", "com.unity.cinemachine": "2.9.7"}
    w.file(os.path.join(packages, "manifest.json"), text=json.dumps({"dependencies": deps}, indent=2))
    lock = {name: {"version": v, "depth": 0, "source": "registry"} for name, v in deps.items()}
    w.file(os.path.join(packages, "packages-lock.json"), text=json.dumps({"dependencies": lock}, indent=2))
    for package in ("com.studio.tools", "com.studio.shaders"):
        base = os.path.join(packages, package)
        for sub in ("", "Runtime", "Editor", "Tests"):
            w.folder(os.path.join(base, sub))
        w.file(os.path.join(base, "package.json"), text='{"name": "%s", "version": "1.0.0"}\n' % package)
        for i in range(150):
            sub = ("Runtime", "Editor", "Tests")[i % 3]
            path = os.path.join(base, sub, "Source%03d.cs" % i)
            w.file(path, size=rng.randrange(500, 20000))
            w.file(path + ".meta", text=meta_text(rng))


def write_project_settings(root, rng, w):
    settings = os.path.join(root, "ProjectSettings")
    w.folder(settings)
    for name in PROJECT_SETTINGS:
        w.file(os.path.join(settings, name + ".asset"), size=rng.randrange(400, 60000))
    w.file(os.path.join(settings, "ProjectVersion.txt"),
           text="m_EditorVersion: 2022.3.10f1\nm_EditorVersionWithRevision: 2022.3.10f1 (ff3792e53c62)\n")


def write_root_files(root, rng, w):
    w.file(os.path.join(root, ".gitignore"), text="/[Ll]ibrary/\n/[Tt]emp/\n/[Ll]ogs/\n/[Oo]bj/\n")
    w.file(os.path.join(root, ".vsconfig"), text='{"version": "1.0"}\n')
    for name in ("BenchGame.sln", "Assembly-CSharp.csproj", "Assembly-CSharp-Editor.csproj"):
        w.file(os.path.join(root, name), size=rng.randrange(2000, 90000))


def write_library(root, args, rng, w):
    """Regenerated by the editor: in the tree, never to be read by a scan."""
    if args.library_files == 0:
        return
    library = os.path.join(root, "Library")
    w.folder(library)
    artifacts = os.path.join(library, "Artifacts")
    w.folder(artifacts)
    buckets = ["%02x" % i for i in range(256)]
    for b in buckets:
        w.folder(os.path.join(artifacts, b))
    for i in range(args.library_files):
        path = os.path.join(artifacts, rng.choice(buckets), "%032x" % rng.getrandbits(128))
        w.file(path, size=rng.randrange(0, args.library_file_max + 1))
    for name in ("Temp", "Logs"):
        w.folder(os.path.join(root, name))
        w.file(os.path.join(root, name, "Editor.log"), size=rng.randrange(1000, 50000))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out", help="project folder to create (must not exist)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--folders", type=int, default=5000, help="folders below Assets")
    p.add_argument("--assets", type=int, default=50000, help="assets below Assets (each with a .meta)")
    p.add_argument("--large", type=int, default=300, help="how many of the assets are large")
    p.add_argument("--total-size", type=parse_size, default=parse_size("2.5G"),
                   help="bytes of asset content, e.g. 2.5G, 300M, 0 for empty assets")
    p.add_argument("--large-share", type=float, default=0.6, help="share of --total-size in large assets")
    p.add_argument("--library-files", type=int, default=60000)
    p.add_argument("--library-file-max", type=int, default=4096)
    p.add_argument("--bare", action="store_true",
                   help="only Assets: no Packages, ProjectSettings or root files")
    args = p.parse_args()
    if args.large > args.assets or args.folders < 1:
        p.error("--large must not exceed --assets, and --folders must be at least 1")
    if os.path.exists(args.out):
        p.error("%s already exists" % args.out)

    rng = random.Random(args.seed)
    w = Writer(rng)
    os.makedirs(args.out)
    w.folder_paths.append(args.out)
    write_assets(args.out, args, rng, w)
    if not args.bare:
        write_packages(args.out, rng, w)
        write_project_settings(args.out, rng, w)
        write_root_files(args.out, rng, w)
    in_scope = (w.files, w.folders, w.bytes)
    write_library(args.out, args, rng, w)
    w.set_folder_times()
    print("%s: %d files, %d folders, %.2f GB in scope; %d files outside it (Library, Temp, Logs)"
          % (args.out, in_scope[0], in_scope[1], in_scope[2] / 1e9, w.files - in_scope[0]))


if __name__ == "__main__":
    sys.exit(main())

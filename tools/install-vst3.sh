#!/usr/bin/env bash
# Installs a VST3 bundle into ~/.vst3, the per-user folder that Linux hosts
# scan, and prints the installed path. The copy is made beside the installed
# bundle and then renamed into its place: a host scanning meanwhile sees the
# old bundle or the new one, never half a copy, and a host running the old one
# keeps the library it has loaded.
#   bash tools/install-vst3.sh build/Solvar_artefacts/Release/VST3/Solvar.vst3
set -euo pipefail

bundle=${1:?usage: install-vst3.sh <bundle.vst3>}
bundle=${bundle%/}
[[ -d $bundle ]] || { echo "No VST3 bundle at $bundle" >&2; exit 1; }
dest_dir="${HOME:?HOME is not set}/.vst3"
dest="$dest_dir/$(basename "$bundle")"

mkdir -p "$dest_dir"
# Hosts look for names ending in .vst3; the staging name does not.
staging=$(mktemp -d "$dest_dir/.$(basename "$bundle").new-XXXXXX")
trap 'rm -rf "$staging"' EXIT
chmod "$(umask -S)" "$staging"
cp -R "$bundle/." "$staging/"

if [[ -e $dest || -L $dest ]]; then
    # Swap the two names in one step (renameat2 with RENAME_EXCHANGE; 316 is
    # its x86-64 system call number, -100 the current directory). Where the
    # machine or file system cannot swap, two renames leave a moment with no
    # bundle, but never a partial one.
    if ! { [[ $(uname -m) == x86_64 ]] \
        && perl -e 'exit (syscall (316, -100, $ARGV[0], -100, $ARGV[1], 2) == 0 ? 0 : 1)' "$staging" "$dest"; }; then
        previous=$(mktemp -u "$dest_dir/.$(basename "$bundle").old-XXXXXX")
        mv -T "$dest" "$previous"
        mv -T "$staging" "$dest"
        staging=$previous
    fi
else
    mv -T "$staging" "$dest"
fi

echo "Installed: $dest"

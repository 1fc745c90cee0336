#!/usr/bin/env bash
# Checks that every .exe and .dll in a folder imports only DLLs that ship with Windows,
# so that each file runs on its own (no MinGW runtime DLLs such as libstdc++-6.dll,
# libgcc_s_*.dll or libwinpthread-1.dll beside it).
#
#   check-imports.sh OBJDUMP FOLDER
set -euo pipefail
objdump=$1 dir=$2
# Lower case. Extend when a program needs another system DLL.
windows_dlls='^(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|msvcrt|ucrtbase|ntdll|comctl32|comdlg32|ws2_32|setupapi|cfgmgr32|version|winmm|rpcrt4|bcrypt|crypt32|secur32|userenv|propsys|api-ms-win-[a-z0-9-]+)\.dll$'

shopt -s nullglob nocaseglob
files=("$dir"/*.exe "$dir"/*.dll)
if [ ${#files[@]} = 0 ]; then echo "no .exe or .dll in $dir"; exit 1; fi
bad=0
for f in "${files[@]}"; do
    dlls=$("$objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
    while IFS= read -r dll; do
        [ -z "$dll" ] && continue
        if ! printf '%s\n' "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$windows_dlls"; then
            echo "$(basename "$f") imports $dll, which Windows does not ship"
            bad=1
        fi
    done <<<"$dlls"
done
[ "$bad" = 0 ] && echo "${#files[@]} files import only Windows' own DLLs"
exit "$bad"

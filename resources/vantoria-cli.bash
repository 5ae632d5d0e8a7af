# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# bash completion for vantoria-cli: its verbs, each verb's options (asked of the program itself,
# so they never fall behind it), the values some options take, and image files by the types
# vantoria-cli reads.

# The extensions of the types it reads, and of those it writes (for --convert). A test keeps
# these two lists equal to the program's file-type table.
_vantoria_cli_read_exts='tif tiff fax g3n g3f xif gif jpg jpeg jpe jif pcx bmp dib rle ico png tga targa vda icb vst pix pxm ppm pgm pbm wbmp jp2 j2k jpc j2c dcx psd webp avif jxl cur heic heif hif dng cr2 cr3 crw nef nrw arw srf sr2 orf rw2 raf pef srw x3f 3fr erf kdc dcr mrw mos iiq rwl'
_vantoria_cli_write_exts='tif tiff fax g3n g3f xif gif jpg jpeg jpe jif pcx bmp dib rle ico png tga targa vda icb vst pix pxm ppm pgm pbm wbmp jp2 j2k jpc j2c dcx psd webp avif jxl'

_vantoria_cli_images() {
  local ext pattern=""
  for ext in $_vantoria_cli_read_exts; do
    # Either case, as cameras write .JPG and .NEF.
    pattern+="${pattern:+|}*.$ext|*.${ext^^}"
  done
  local IFS=$'\n'
  COMPREPLY+=($(compgen -f -X "!@($pattern)" -- "$1"))
  compopt -o filenames 2>/dev/null
  # Folders, to go on into them.
  COMPREPLY+=($(compgen -d -- "$1"))
}

_vantoria_cli() {
  local cur prev verb
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W 'info convert mark hidden detect profile batch --help --version' -- "$cur"))
    return
  fi
  verb=${COMP_WORDS[1]}

  case $prev in
    --profile)
      local IFS=$'\n'
      COMPREPLY=($(compgen -f -X '!*.@(prw|PRW)' -- "$cur") $(compgen -d -- "$cur"))
      compopt -o filenames 2>/dev/null
      return ;;
    --to)
      local IFS=$'\n'
      COMPREPLY=($(compgen -d -- "$cur"))
      compopt -o filenames 2>/dev/null
      return ;;
    --manifest)
      local IFS=$'\n'
      COMPREPLY=($(compgen -f -- "$cur"))
      compopt -o filenames 2>/dev/null
      return ;;
    --convert)
      COMPREPLY=($(compgen -W "$_vantoria_cli_write_exts" -- "$cur"))
      return ;;
    --if-exists)
      COMPREPLY=($(compgen -W 'overwrite skip' -- "$cur"))
      return ;;
    --on-collision)
      COMPREPLY=($(compgen -W 'refuse number' -- "$cur"))
      return ;;
    --quality|--resize|--jobs|--shard)
      return ;;
  esac

  if [[ $cur == -* ]]; then
    local options
    options=$("${COMP_WORDS[0]}" "$verb" --help 2>/dev/null | grep -oE -- '(^|[[:space:]])--?[A-Za-z0-9][A-Za-z0-9-]*' | tr -d ' ')
    COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
    return
  fi
  case $verb in
    profile)
      local IFS=$'\n'
      COMPREPLY=($(compgen -f -X '!*.@(prw|PRW)' -- "$cur") $(compgen -d -- "$cur"))
      compopt -o filenames 2>/dev/null ;;
    convert)
      # The output's name is free; its extension picks the type.
      if [ "$COMP_CWORD" -ge 3 ]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
      else
        _vantoria_cli_images "$cur"
      fi ;;
    mark)
      if [ "$COMP_CWORD" -ge 3 ]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
      else
        _vantoria_cli_images "$cur"
      fi ;;
    *)
      _vantoria_cli_images "$cur" ;;
  esac
}

complete -F _vantoria_cli vantoria-cli

#!/usr/bin/env python3
"""Writes the WiX fragment that lists the MSI package's files: every file of the folder the zip
is made from, under INSTALLDIR in the same layout, each in a component of its own, and the two
Start-menu shortcuts on motion-export.exe: "motion-export" (the file dialog) and
"motion-export (archive)" (the archive window, with --archive).

    msi-files.py PACKAGE_FOLDER OUTPUT.wxs

The components' GUIDs are derived from the files' paths, so that a file keeps its component from
one version to the next, as Windows Installer expects. Every component is 64-bit (Win64), or
Windows would put its registry view and system folders in their 32-bit places."""
import os
import sys
import uuid
from xml.sax.saxutils import quoteattr

# A namespace of this package's own for the components' name-based GUIDs.
COMPONENT_NAMESPACE = uuid.UUID("9f3c2a51-7d0e-4b8a-b6c4-2e51d0a8f7e3")
DESKTOP_PROGRAM = "motion-export.exe"


def identifier(kind, relative):
    """A MSI identifier (letters, digits, '_' and '.', at most 72 characters) for a path."""
    return kind + uuid.uuid5(COMPONENT_NAMESPACE, kind + relative.lower()).hex


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    folder, output = sys.argv[1:]
    if not os.path.isfile(os.path.join(folder, DESKTOP_PROGRAM)):
        sys.exit(f"msi-files: {folder} holds no {DESKTOP_PROGRAM}")
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
             "  <Fragment>"]
    components = []

    def list_folder(path, relative, depth):
        indent = "  " * depth
        entries = sorted(os.listdir(path), key=str.lower)
        for name in entries:
            full = os.path.join(path, name)
            inner = f"{relative}/{name}" if relative else name
            if os.path.isdir(full):
                lines.append(f"{indent}<Directory Id={quoteattr(identifier('d', inner))} "
                             f"Name={quoteattr(name)}>")
                list_folder(full, inner, depth + 1)
                lines.append(f"{indent}</Directory>")
            elif os.path.isfile(full):
                component = identifier("c", inner)
                guid = str(uuid.uuid5(COMPONENT_NAMESPACE, inner.lower())).upper()
                components.append(component)
                lines.append(f'{indent}<Component Id="{component}" Guid="{{{guid}}}" Win64="yes">')
                file_id = identifier("f", inner)
                lines.append(f'{indent}  <File Id="{file_id}" Name={quoteattr(name)} '
                             f'Source={quoteattr("$(var.SourceDir)/" + inner)} KeyPath="yes"/>')
                if inner == DESKTOP_PROGRAM:
                    # A real shortcut whose target is the file, not an advertised one (whose
                    # target would be the feature): it starts the program as a double-click in
                    # Explorer does, in the installation folder. (wixl makes it so from the
                    # Target; it answers Advertise="no" with "unimplemented", and the same row.)
                    # Windows Installer adds .lnk to the name for the shortcut's file.
                    lines.append(
                        f'{indent}  <Shortcut Id="start_menu_shortcut" Directory="ProgramMenuFolder" '
                        f'Name="motion-export" Target="[#{file_id}]" '
                        'Description="Motion traces of DICOM waveform files" '
                        'Icon="motion_export.ico" IconIndex="0" WorkingDirectory="INSTALLDIR"/>')
                    # The way into the archive window without a command line: --archive without
                    # a name offers the archives the machine's file configures.
                    lines.append(
                        f'{indent}  <Shortcut Id="start_menu_archive_shortcut" '
                        'Directory="ProgramMenuFolder" Name="motion-export (archive)" '
                        f'Target="[#{file_id}]" Arguments="--archive" '
                        'Description="Motion traces of waveform recordings from the archive" '
                        'Icon="motion_export.ico" IconIndex="0" WorkingDirectory="INSTALLDIR"/>')
                lines.append(f"{indent}</Component>")
            else:
                sys.exit(f"msi-files: {full} is neither a file nor a folder")

    lines.append('    <DirectoryRef Id="INSTALLDIR">')
    list_folder(folder, "", 3)
    lines += ["    </DirectoryRef>",
              '    <ComponentGroup Id="package_files">']
    lines += [f'      <ComponentRef Id="{component}"/>' for component in components]
    lines += ["    </ComponentGroup>", "  </Fragment>", "</Wix>"]
    with open(output, "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")


main()
